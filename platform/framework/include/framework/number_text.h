#pragma once
// Numbers typed into dialog fields, read the way the dialog exchange reads
// them: surrounding blanks are ignored, the rest must be one whole C
// decimal number (no trailing text); out of range, NaN and infinity fail
// (a real too small for full precision reads as that small value).
// Pure functions; any thread.
#include <string_view>

bool ParseIntegerText(std::string_view utf8, long long& value);
bool ParseRealText(std::string_view utf8, double& value);
