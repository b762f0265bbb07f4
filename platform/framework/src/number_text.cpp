#include "framework/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string Trimmed(std::string_view s)
{
    const char* blanks = " \t\n\r\f\v";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(blanks);
    return std::string(s.substr(first, last - first + 1));
}

} // namespace

bool ParseIntegerText(std::string_view utf8, long long& value)
{
    const std::string s = Trimmed(utf8);
    if (s.empty() || s.find('\0') != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool ParseRealText(std::string_view utf8, double& value)
{
    const std::string s = Trimmed(utf8);
    if (s.empty() || s.find('\0') != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // An underflow (a value too small for full precision) is still that
    // small value, and must read back as the program writes it; an overflow
    // is refused.
    const bool overflow = errno == ERANGE && std::fabs(value) > 1.0;
    return !overflow && end && *end == '\0' && std::isfinite(value);
}
