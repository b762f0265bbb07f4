/*
 * Prints a cover page by having PrintCoverToPdf write a temporary PDF and passing its path to the
 * lp command. The temporary file is removed on success and on failure, and a false result comes
 * with a message in error.
 */
#include "coverdraw/cover_spool.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "coverdraw/cover_render.h"
#include "win32/paths.h"
#include "win32/run_program.h"

namespace {

// A destination name of the print service: printable characters only.
bool IsPlainPrinterName(const std::string& name)
{
    // The unsigned type keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative
    // and being refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

bool SpoolCoverPage(CPlakoraDoc* doc, const PRINTLAYOUT& layout, const std::string& printer,
                    const std::string& title, std::string& error)
{
    if (!IsPlainPrinterName(printer) || !IsPlainPrinterName(title)) {
        error = "The printer name is not valid.";
        return false;
    }
    ExclusiveTempFile temp = CreateExclusiveTempFile({}, "plakora-job-", "pdf");
    if (!temp) {
        error = "No temporary file could be made for the page.";
        return false;
    }
    ::close(temp.fd);
    if (!PrintCoverToPdf(doc, layout, temp.path)) {
        std::remove(temp.path.c_str());
        error = "The page could not be made.";
        return false;
    }
    std::vector<std::string> argv{"lp"};
    // An empty printer name leaves out -d, so lp picks its default destination.
    if (!printer.empty()) {
        argv.push_back("-d");
        argv.push_back(printer);
    }
    if (!title.empty()) {
        argv.push_back("-t");
        argv.push_back(title);
    }
    // Ends lp's options, so what follows is read as a file name.
    argv.push_back("--");
    argv.push_back(temp.path);
    const int status = RunProgram(argv);
    std::remove(temp.path.c_str());
    if (status != 0) {
        error = status < 0 ? "The print service's lp command could not be run."
                           : "The print service refused the job (lp ended with status " + std::to_string(status) + ").";
        return false;
    }
    return true;
}
