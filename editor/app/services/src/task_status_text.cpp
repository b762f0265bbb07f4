#include "appservices/task_status_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "resources/string_table.h"

namespace {
std::string FillOne(std::string format, const std::string& value, const char* spec)
{
    auto at = format.find(spec);
    if (at != std::string::npos)
        format.replace(at, std::string(spec).size(), value);
    return format;
}
} // namespace

std::string FormatTimeRemaining(DWORD elapsedMs, double progress)
{
    if (!(progress > 0))
        return LoadResString(308);
    // Progress past its end (a task's rounding, a damaged value) means
    // nothing remains; a tiny one means more time than a DWORD counts.
    const double total = std::floor(double(elapsedMs) / std::min(progress, 1.0));
    const DWORD remaining = DWORD(std::clamp(total - double(elapsedMs), 0.0, double(UINT32_MAX)));
    DWORD minutes = remaining / 60000;
    DWORD seconds = (remaining / 1000) % 60;
    // Built by appending only: a literal put in front of a string makes
    // some compilers warn falsely at high optimisation.
    std::string text;
    if (minutes != 0) {
        text.append(std::to_string(minutes)).append(" ").append(LoadResString(minutes == 1 ? 300 : 277));
        text.append(" ").append(LoadResString(302)).append(" ");
    }
    text.append(std::to_string(seconds)).append(" ").append(LoadResString(seconds == 1 ? 274 : 271));
    text.append(" ").append(LoadResString(306));
    return text;
}

std::string FormatProgressDone(double progress)
{
    // The string table's text is a printf format of one double.
    std::string format = LoadResString(237);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.1f", progress * 100.0);
    return FillOne(FillOne(format, buf, "%.1f"), "%", "%%");
}

std::string FormatTaskName(const std::string& description) { return FillOne(LoadResString(259), description, "%s"); }
