/*
 * Loads a resource string by id and fills its %s and %d marks from the arguments in order, leaving
 * marks beyond the last argument as they stand.
 */
#include "cdproject/CDProjectStrings.h"

#include "resources/string_table.h"

wxString FormatCDString(UINT id, std::initializer_list<std::string> args)
{
    const std::string text = LoadResStringApp(id);
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return wxString::FromUTF8(out);
}
