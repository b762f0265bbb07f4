# Writes a C++ source holding every icon (resources/icons/<name>.svg) as text,
# found by its name without ".svg".
# -DLIST=<file with the ;-separated paths> -DOUT=<source to write>
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/embed_bytes.cmake)
sv_embed_arrays(${LIST} "const unsigned char kIcon" arrays files)
set(table "")
set(n 0)
foreach(f IN LISTS files)
  get_filename_component(name ${f} NAME_WE)
  string(APPEND table "    {\"${name}\", reinterpret_cast<const char*>(kIcon${n})},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(body "// Generated from resources/icons; do not edit.\n#include <cstring>\n\n#include \"resources/icon_table.h\"\n\nnamespace {\n${arrays}")
string(APPEND body "struct IconEntry {\n    const char* name;\n    const char* svg;\n};\nconst IconEntry kIcons[] = {\n${table}    {nullptr, nullptr},\n};\n} // namespace\n\n")
string(APPEND body "const char* LoadResIcon(const char* name)\n{\n    for (const IconEntry* e = kIcons; name && e->name; ++e)\n        if (std::strcmp(e->name, name) == 0)\n            return e->svg;\n    return nullptr;\n}\n")
sv_write_if_changed(${OUT} "${body}")
