// Build-time generator of the resource tables.
//
//   sv_resgen strings <output.cpp> <file.txt>...
//       String files hold lines "<id><TAB><text>" (UTF-8; escapes \n \t \\;
//       lines starting with '#' and empty lines are skipped). An id defined
//       twice, in one file or across files, is an error.
//   sv_resgen images <output.cpp> <id>.png...
//       Embeds each file's bytes under the id its name gives.
//
// Errors name the file and line and end with exit status 1; the output is
// written only when everything was read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Location {
    std::string file;
    int line = 0;
};

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Fail(const Location& where, const std::string& message)
{
    std::cerr << where.file << ":" << where.line << ": error: " << message << "\n";
    std::exit(1);
}

// Strict UTF-8 check (no overlong forms, surrogates or values above U+10FFFF).
bool IsValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        else return false;
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i >= text.size()) return false;
            const auto d = static_cast<unsigned char>(text[i]);
            if (d < (k == 0 ? lo : 0x80) || d > (k == 0 ? hi : 0xBF)) return false;
        }
    }
    return true;
}

bool ParseId(const std::string& text, std::uint32_t& id)
{
    if (text.empty() || text.size() > 5)
        return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v > 65535)
        return false;
    id = v;
    return true;
}

std::string Unescape(const std::string& text, const Location& where)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            Fail(where, "line ends with a lone backslash");
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: Fail(where, std::string("unknown escape \\") + text[i] + " (use \\n, \\t or \\\\)");
        }
    }
    return out;
}

// Bytes as a C++ string literal body: printable ASCII stays, the rest is octal.
std::string Literal(const std::string& bytes)
{
    std::string out;
    char buffer[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        }
    }
    return out;
}

void WriteOutput(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        Fail({path, 0}, "cannot write the output");
}

int Strings(const std::string& output, const std::vector<std::string>& inputs)
{
    struct Entry {
        std::string text;
        Location where;
    };
    std::map<std::uint32_t, Entry> table;
    for (const std::string& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in)
            Fail({input, 0}, "cannot read the file");
        std::string line;
        Location where{input, 0};
        while (std::getline(in, line)) {
            ++where.line;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (where.line == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
                line.erase(0, 3);
            if (line.empty() || line[0] == '#')
                continue;
            const auto tab = line.find('\t');
            std::uint32_t id = 0;
            if (tab == std::string::npos || !ParseId(line.substr(0, tab), id))
                Fail(where, "expected \"<id 0..65535><TAB><text>\"");
            if (!IsValidUtf8(line))
                Fail(where, "text is not valid UTF-8");
            const std::string text = Unescape(line.substr(tab + 1), where);
            const auto found = table.find(id);
            if (found != table.end())
                Fail(where, "duplicate string id " + std::to_string(id) + " (first defined at "
                                + found->second.where.file + ":" + std::to_string(found->second.where.line) + ")");
            table.emplace(id, Entry{text, where});
        }
    }
    std::ostringstream out;
    out << "// Generated by sv_resgen from resources/strings/*.txt. Do not edit.\n"
        << "#include \"tables.h\"\n\nnamespace svres {\n\n";
    out << "const StringEntry kStrings[] = {\n";
    for (const auto& [id, entry] : table)
        out << "    {" << id << "u, \"" << Literal(entry.text) << "\", " << entry.text.size() << "u},\n";
    if (table.empty())
        out << "    {0u, \"\", 0u},\n";
    out << "};\nconst std::size_t kStringCount = " << table.size() << ";\n\n} // namespace svres\n";
    WriteOutput(output, out.str());
    return 0;
}

int Images(const std::string& output, const std::vector<std::string>& inputs)
{
    std::map<std::uint32_t, std::pair<std::string, std::string>> images; // id -> (file, bytes)
    for (const std::string& input : inputs) {
        const std::string name = BaseName(input);
        std::uint32_t id = 0;
        const auto dot = name.rfind(".png");
        if (dot == std::string::npos || dot + 4 != name.size() || !ParseId(name.substr(0, dot), id))
            Fail({input, 0}, "image files are named <id>.png with id 0..65535");
        std::ifstream in(input, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && !in)
            Fail({input, 0}, "cannot read the file");
        if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
            Fail({input, 0}, "not a PNG file");
        const auto found = images.find(id);
        if (found != images.end())
            Fail({input, 0}, "duplicate image id " + std::to_string(id) + " (also " + found->second.first + ")");
        images.emplace(id, std::make_pair(input, std::move(bytes)));
    }
    std::ostringstream out;
    out << "// Generated by sv_resgen from resources/images/*.png. Do not edit.\n"
        << "#include \"tables.h\"\n\nnamespace svres {\nnamespace {\n\n";
    for (const auto& [id, image] : images) {
        out << "const unsigned char kImage" << id << "[] = {";
        for (std::size_t i = 0; i < image.second.size(); ++i) {
            if (i % 16 == 0)
                out << "\n    ";
            out << static_cast<unsigned>(static_cast<unsigned char>(image.second[i])) << ",";
        }
        out << "\n};\n";
    }
    out << "\n} // namespace\n\nconst ImageEntry kImages[] = {\n";
    for (const auto& [id, image] : images)
        out << "    {" << id << "u, kImage" << id << ", sizeof kImage" << id << "},\n";
    if (images.empty())
        out << "    {0u, nullptr, 0u},\n";
    out << "};\nconst std::size_t kImageCount = " << images.size() << ";\n\n} // namespace svres\n";
    WriteOutput(output, out.str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: sv_resgen strings|images <output.cpp> <input>...\n";
        return 2;
    }
    const std::string mode = argv[1];
    const std::vector<std::string> inputs(argv + 3, argv + argc);
    if (mode == "strings")
        return Strings(argv[2], inputs);
    if (mode == "images")
        return Images(argv[2], inputs);
    std::cerr << "sv_resgen: unknown table kind \"" << mode << "\"\n";
    return 2;
}
