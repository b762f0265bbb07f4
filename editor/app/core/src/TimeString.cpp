#include "appcore/TimeString.h"

#include <cstdio>
#include <limits>

namespace {

using Int64 = std::int64_t;
constexpr Int64 kMax = std::numeric_limits<Int64>::max();
constexpr Int64 kMin = std::numeric_limits<Int64>::min();

Int64 SaturatingMul(Int64 a, Int64 b)
{
    Int64 r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kMin : kMax;
    return r;
}

Int64 SaturatingAdd(Int64 a, Int64 b)
{
    Int64 r;
    if (__builtin_add_overflow(a, b, &r)) return b < 0 ? kMin : kMax;
    return r;
}

// a * k / d with truncation toward zero, d > 0, without overflowing in the
// product: a = q*d + m gives a*k/d = q*k + m*k/d exactly, because q*k and
// m*k/d carry the same sign. Saturates when the quotient itself is too big.
Int64 MulDiv(Int64 a, Int64 k, Int64 d)
{
    return SaturatingAdd(SaturatingMul(a / d, k), SaturatingMul(a % d, k) / d);
}

// Decimal with a blank between groups of three digits; the sign stays
// attached to the first group ("-1 234").
std::string GroupThousands(Int64 value)
{
    std::string text = std::to_string(value);
    const std::size_t firstDigit = (value < 0) ? 1 : 0;
    for (std::size_t i = text.size(); i > firstDigit + 3;) {
        i -= 3;
        text.insert(i, 1, ' ');
    }
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A field as a 32-bit decimal: blanks, a sign, digits up to the first
// non-digit; no digits reads as 0, values beyond 32 bits saturate.
Int64 ReadField(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    constexpr Int64 kLimit = Int64{std::numeric_limits<std::int32_t>::max()} + 1;
    Int64 value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        if (value < kLimit) value = value * 10 + (field[i] - '0');
    if (negative) return value > kLimit ? -kLimit : -value;
    return value >= kLimit ? kLimit - 1 : value;
}

} // namespace

void CTimeString::SetParameters(int mode, std::int64_t sampleRate, std::int64_t beatsPerBar,
                                std::int64_t samplesPerBeat)
{
    m_nMode = mode;
    m_nSampleRate = sampleRate > 0 ? sampleRate : 1;
    m_nBeatsPerBar = beatsPerBar > 0 ? beatsPerBar : 1;
    m_nSamplesPerBeat = samplesPerBeat > 0 ? samplesPerBeat : 1;
}

void CTimeString::CopyParameters(const CTimeString& other)
{
    m_nMode = other.m_nMode;
    m_nSampleRate = other.m_nSampleRate;
    m_nBeatsPerBar = other.m_nBeatsPerBar;
    m_nSamplesPerBeat = other.m_nSamplesPerBeat;
}

void CTimeString::Format(std::int64_t position)
{
    const Int64 p = position;
    const Int64 r = m_nSampleRate;
    const Int64 seconds = p / r;
    const auto ll = [](Int64 v) { return static_cast<long long>(v); };
    char buffer[128];
    switch (m_nMode) {
    case ModeHmsMs:
        std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld:%.3lld", ll(seconds / 3600),
                      ll(seconds / 60 % 60), ll(seconds % 60), ll(MulDiv(p % r, 1000, r)));
        break;
    case ModeMinutes:
        std::snprintf(buffer, sizeof buffer, "%lldm %.2llds:%.3lld", ll(seconds / 60), ll(seconds % 60),
                      ll(MulDiv(p % r, 1000, r)));
        break;
    case ModeBarBeat: {
        const Int64 s = m_nSamplesPerBeat;
        const Int64 b = m_nBeatsPerBar;
        const Int64 beats = p / s;
        std::snprintf(buffer, sizeof buffer, "%lld:%.1lld:%.3lld", ll(SaturatingAdd(beats / b, 1)),
                      ll(beats % b + 1), ll(MulDiv(p % s, 1000, s)));
        break;
    }
    case ModeSmpte:
        std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld:%.2lld", ll(seconds / 3600),
                      ll(seconds / 60 % 60), ll(seconds % 60), ll(MulDiv(p % r, 25, r)));
        break;
    case ModeSampleIndex:
        m_strText = GroupThousands(p);
        return;
    case ModeMilliseconds:
        std::snprintf(buffer, sizeof buffer, "%lld ms", ll(MulDiv(p, 1000, r)));
        break;
    default:
        return;
    }
    m_strText = buffer;
}

std::int64_t CTimeString::Parse() const
{
    if (m_nMode != ModeHmsMs) return 0;
    const std::string_view text = m_strText;
    std::size_t colons[3];
    std::size_t from = 0;
    for (std::size_t& colon : colons) {
        colon = text.find(':', from);
        if (colon == std::string_view::npos) return 0;
        from = colon + 1;
    }
    const Int64 hours = ReadField(text.substr(0, colons[0]));
    const Int64 minutes = ReadField(text.substr(colons[0] + 1, colons[1] - colons[0] - 1));
    const Int64 seconds = ReadField(text.substr(colons[1] + 1, colons[2] - colons[1] - 1));
    // The last field is a fraction of a second: "5" is 500 ms, "05" 50 ms.
    std::string fraction(text.substr(colons[2] + 1));
    if (fraction.size() < 3) fraction.append(3 - fraction.size(), '0');
    const Int64 milliseconds = ReadField(fraction);

    // Fields are 32-bit, so the whole seconds fit in 64 bits.
    const Int64 totalSeconds = (hours * 60 + minutes) * 60 + seconds;
    return SaturatingAdd(SaturatingMul(totalSeconds, m_nSampleRate), MulDiv(m_nSampleRate, milliseconds, 1000));
}
