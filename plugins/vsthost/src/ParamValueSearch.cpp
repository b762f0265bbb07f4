/*
 * Finds the parameter position between 0 and 1 whose displayed text matches what a user typed,
 * using only a probe that answers the text for a position. Typed numbers on a display that
 * strictly rises or falls are bisected; other input is compared as text over ever finer grids. A
 * probe may change the parameter it asks about, so the caller sets the final value itself, found
 * or not.
 */
#include "vsthost/ParamValueSearch.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

double Number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// Bisection over a monotonic parameter; pass g widens the tolerance.
std::optional<float> Bisect(double typed, bool increasing, const std::function<std::string(float)>& probe)
{
    // Pass 0 wants the exact number; for positive targets, passes 1 to 3 compare in millionths and
    // allow a difference of 0, 1000 and 2000. Typed 440 against a shown 440.4 gives 1000909, which
    // pass 2 accepts.
    for (int pass = 0; pass < 4; ++pass) {
        double lo = 0.0, hi = 1.0;
        bool clamped = false;
        // Each step halves the interval; the guard only bounds a probe that
        // answers nonsense.
        for (int guard = 0; lo <= hi && guard < 200; ++guard) {
            const double x = (lo + hi) * 0.5;
            const double shown = Number(probe(static_cast<float>(x)));
            bool match = false;
            if (pass == 0) {
                match = shown == typed;
            } else if (typed > 0) {
                const auto ratio = static_cast<long long>(std::trunc(shown * 1000000.0 / typed));
                match = ratio > 0 && std::llabs(ratio - 1000000) <= (pass - 1) * 1000;
            }
            if (match) return static_cast<float>(x);
            if ((increasing && shown > typed) || (!increasing && shown < typed)) {
                hi = x - 0.0000001;
                // Near the end the bound is moved onto 0 once, so that 0 itself is probed; the
                // flag then lets the next step end the loop.
                if (hi < 0.0000001 && !clamped) {
                    hi = 0.0;
                    clamped = true;
                }
            } else {
                lo = x + 0.0000001;
                if (lo > 0.99999988 && !clamped) {
                    lo = 1.0;
                    clamped = true;
                }
            }
        }
    }
    return std::nullopt;
}

// Pass 0 compares the whole text, pass 1 only its first typed.size() characters, so "sin" can find
// "Sine". A position past 1 is pulled back to exactly 1.0, the last probe of each grid.
std::optional<float> Scan(const std::string& typed, const std::function<std::string(float)>& probe)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (const double step : {0.1, 0.004, 0.00016}) {
            for (long n = 0;; ++n) {
                double x = static_cast<double>(n) * step;
                const bool last = x > 1.0;
                if (last) x = 1.0;
                std::string text = Trimmed(probe(static_cast<float>(x)));
                if (pass == 1) text = text.substr(0, typed.size());
                if (EqualNoCase(text, typed)) return static_cast<float>(x);
                if (last) break;
            }
        }
    }
    return std::nullopt;
}

} // namespace

bool IsTypedNumber(const std::string& typed)
{
    if (typed.empty()) return false;
    const double value = Number(typed);
    // The number is printed back in the typed layout and must reproduce it: "440" gives "440.000",
    // which begins alike, but "1e3" gives "1000.000" and is refused.
    if (value != 0.0) {
        const auto dot = typed.rfind('.');
        const int width = dot == std::string::npos ? -1 : static_cast<int>(dot);
        const int precision =
            std::min(dot == std::string::npos ? static_cast<int>(typed.size()) : static_cast<int>(typed.size() - dot - 1), 60);
        char printed[512];
        std::snprintf(printed, sizeof printed, "%*.*f", width, precision, value);
        return std::strncmp(printed, typed.c_str(), typed.size()) == 0;
    }
    // strtod answers 0 for plain words too, so zeros are judged by their characters: "0" and
    // "0.00" pass, "0." does not.
    if (typed.front() != '0' || typed.back() != '0') return false;
    if (std::count(typed.begin(), typed.end(), '.') > 1) return false;
    return typed.find_first_not_of("0.") == std::string::npos;
}

std::optional<float> SearchParameterValue(const std::string& typed, const std::function<std::string(float)>& probe)
{
    if (IsTypedNumber(typed)) {
        const double wanted = Number(typed);
        double shown[5];
        const float at[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        for (int i = 0; i < 5; ++i) {
            const std::string text = probe(at[i]);
            // "-oo" would parse as 0 and could spoil the rising test, so at position 0 it counts
            // as -1000.
            shown[i] = i == 0 && Trimmed(text) == "-oo" ? -1000.0 : Number(text);
        }
        bool rising = true, falling = true;
        for (int i = 1; i < 5; ++i) {
            rising = rising && shown[i - 1] < shown[i];
            falling = falling && shown[i - 1] > shown[i];
        }
        // Texts without digits parse as 0 at all five positions, which neither rises nor falls,
        // and go on to Scan.
        if (rising || falling) {
            if (auto found = Bisect(wanted, rising, probe)) return found;
            return std::nullopt;
        }
    }
    return Scan(typed, probe);
}
