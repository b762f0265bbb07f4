#pragma once
// Printing a cover without a window (the program's print and print-to
// commands): the page the print layout describes is written to a private
// temporary PDF file, which the system's print service takes through its
// `lp` command, then the file is removed. Blocks until `lp` has queued the
// job (it copies the file to the spooler); UI thread or any other.
#include <string>

#include "coverdraw/print_layout.h"

class CPlakoraDoc;

// printer: a destination of the print service; empty means its default one.
// title: the job's name. False with the reason in error when the page could
// not be made, the printer name is not a plain name, or `lp` failed (its own
// message went to this process's standard error).
bool SpoolCoverPage(CPlakoraDoc* doc, const PRINTLAYOUT& layout, const std::string& printer,
                    const std::string& title, std::string& error);
