#include "vsthost/MorvaneModule.h"

#include <string_view>

namespace {

struct StringEntry {
    UINT id;
    std::string_view text;
};

// The server's own table: its ids collide with those of other modules.
constexpr StringEntry kStrings[] = {
    {100, "Morvane"},
    {101, "Editor"},
    {102, "Parameters"},
    {103, "Title"},
    {104, "Help File Name"},
    {105, "Your Help String"},
    {119, "Title"},
    {120, "Help File Name"},
    {121, "Your Help String"},
};

} // namespace

std::string MorvaneString(UINT id)
{
    for (const auto& entry : kStrings)
        if (entry.id == id) return std::string(entry.text);
    return {};
}
