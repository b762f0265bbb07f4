/*
 * Cuts a path to its last component without the final extension: "/a/b.so" gives "b", ".so" stays
 * whole.
 */
#include "common/PlugInName.h"

std::string PlugInDisplayName(std::string_view path)
{
    const auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}
