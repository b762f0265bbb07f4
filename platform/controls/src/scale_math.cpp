/*
 * Turns positions and values into label text, and works out where ruler and axis ticks go.
 * ComputeRulerTicks asks StepsFor for an ascending list of round steps in the current time format,
 * takes the first one wide enough for a label, and has FormatTime label the major ticks.
 * ComputeAxisTicks does the same job for value axes, with its own placement rule for each
 * AxisKind, and labels linear and logarithmic ticks through FormatAxisValue. Everything works from
 * the arguments alone and keeps no state between calls.
 */
#include "scale_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sv::controls {

// All fields come from integer division, so they are cut off and not rounded. The modulo on each
// smaller unit keeps it below the next larger one.
std::string FormatTime(std::int64_t p, const TimeScale& s)
{
    const std::int64_t r = std::max<std::int64_t>(1, s.sampleRate);
    char buf[96];
    switch (s.format) {
    case 0:
        // At 44100 frames per second, position 161472150 is 3661.5 seconds and reads
        // "01:01:01:500".
        std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld:%.3lld", static_cast<long long>(p / (r * 3600)),
                      static_cast<long long>((p / (r * 60)) % 60), static_cast<long long>((p / r) % 60),
                      static_cast<long long>((p * 1000 / r) % 1000));
        return buf;
    case 1:
        std::snprintf(buf, sizeof buf, "%lldm %.2llds:%.3lld", static_cast<long long>(p / (r * 60)),
                      static_cast<long long>((p / r) % 60), static_cast<long long>((p * 1000 / r) % 1000));
        return buf;
    case 2: {
        // Bars and beats count from 1, the thousandths of a beat from 0. With 22050 samples per
        // beat and 4 beats per bar, position 99225 is 4.5 beats in: bar 99225 / 88200 + 1 = 2,
        // beat 4 % 4 + 1 = 1, so it reads "2:1:500".
        const std::int64_t spb = std::max<std::int64_t>(1, s.samplesPerBeat);
        const std::int64_t bpb = std::max<std::int64_t>(1, s.beatsPerBar);
        std::snprintf(buf, sizeof buf, "%lld:%.1lld:%.3lld", static_cast<long long>(p / (bpb * spb) + 1),
                      static_cast<long long>((p / spb) % bpb + 1), static_cast<long long>((p * 1000 / spb) % 1000));
        return buf;
    }
    case 3:
        // The last field counts 25ths of a second from 0 to 24: half a second at 44100 gives 22050
        // * 25 / 44100 = 12.
        std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld:%.2lld", static_cast<long long>(p / (r * 3600)),
                      static_cast<long long>((p / (r * 60)) % 60), static_cast<long long>((p / r) % 60),
                      static_cast<long long>((p * 25 / r) % 25));
        return buf;
    case 4: {
        std::string text = std::to_string(p);
        // Spaces go in from the right, so the places still to be visited do not shift: "1234567"
        // becomes "1234 567", then "1 234 567".
        for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(text.size()) - 3; i > 0; i -= 3) {
            // Stops a space from landing between the sign and the first digit: "-123456" becomes
            // "-123 456".
            if (i == 1 && text[0] == '-')
                break;
            text.insert(static_cast<std::size_t>(i), 1, ' ');
        }
        return text;
    }
    case 5:
        return std::to_string(p * 1000 / r) + " ms";
    default:
        return {};
    }
}

namespace {

// Candidate major steps in frames for a format, smallest first.
std::vector<double> StepsFor(const TimeScale& s)
{
    // The list must stay in ascending order, because ComputeRulerTicks takes the first step that
    // is large enough.
    std::vector<double> steps;
    const double r = double(std::max<std::int64_t>(1, s.sampleRate));
    auto decades = [&](double unit, double upTo) {
        for (double d = unit; d <= upTo; d *= 10)
            for (double m : {1.0, 2.0, 5.0})
                steps.push_back(d * m);
    };
    // Whole seconds, minutes and hours, the steps of a clock reading.
    auto clockSteps = [&] {
        for (double sec : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
            steps.push_back(r * sec);
        // Beyond an hour the steps double, so even a very long range finds one.
        for (double h = 2; h < 1e7; h *= 2)
            steps.push_back(r * 3600 * h);
    };
    switch (s.format) {
    case 2: {
        const double beat = double(std::max<std::int64_t>(1, s.samplesPerBeat));
        const double bar = beat * double(std::max<std::int64_t>(1, s.beatsPerBar));
        for (double f : {1.0 / 1000, 1.0 / 500, 1.0 / 200, 1.0 / 100, 1.0 / 50, 1.0 / 20, 1.0 / 10, 1.0 / 4, 1.0 / 2})
            steps.push_back(beat * f);
        steps.push_back(beat);
        // With one beat per bar the two steps are equal, and adding both would only repeat the
        // entry.
        if (bar > beat)
            steps.push_back(bar);
        for (double k = 2; k < 1e12; k *= 2)
            steps.push_back(bar * k);
        break;
    }
    case 3:
        for (double f : {1.0, 2.0, 5.0, 10.0})
            steps.push_back(r * f / 25);
        clockSteps();
        break;
    case 4:
        decades(1, 1e15);
        break;
    default: // milliseconds and seconds
        for (double ms : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
            steps.push_back(r * ms / 1000);
        clockSteps();
        break;
    }
    // Never a step below one frame.
    std::erase_if(steps, [](double st) { return st < 1.0; });
    return steps;
}

} // namespace

std::vector<RulerTick> ComputeRulerTicks(std::int64_t start, std::int64_t end, int width, const TimeScale& scale,
                                         int minLabelPx)
{
    std::vector<RulerTick> ticks;
    if (width <= 0 || end <= start)
        return ticks;
    // Frames per pixel. For 441000 frames over 1000 pixels it is 441, so labels 80 pixels apart
    // need a step of at least 35280 frames. In the millisecond format 500 ms (22050) is too small
    // and one second (44100) is taken.
    const double fpp = double(end - start) / double(width);
    const double need = fpp * std::max(minLabelPx, 1);
    std::vector<double> steps = StepsFor(scale);
    double step = 0;
    for (double st : steps)
        if (st >= need) {
            step = st;
            break;
        }
    // No round step was large enough, so the needed distance itself is used, but never less than
    // one frame.
    if (step <= 0)
        step = std::max(need, 1.0);
    // Minor ticks: five per step when there is room, else two.
    int minors = step / 5 >= 1 && (step / 5) / fpp >= 4 ? 5 : (step / 2 >= 1 && (step / 2) / fpp >= 4 ? 2 : 1);
    const double minorStep = step / minors;
    // Ticks are whole multiples of the minor step counted from frame 0, not from start, so they
    // stay on the same frames when the view scrolls. Multiplying k also avoids the error that
    // repeated adding would build up.
    auto first = static_cast<std::int64_t>(std::floor(double(start) / minorStep));
    auto last = static_cast<std::int64_t>(std::ceil(double(end) / minorStep));
    for (std::int64_t k = first; k <= last && ticks.size() < 10000; ++k) {
        double exact = double(k) * minorStep;
        // The first frame at or after the exact place, so the label never
        // reads one unit short.
        auto frame = static_cast<std::int64_t>(std::ceil(exact - 1e-6));
        // Rounding first down and last up can reach outside the range, so those ticks are dropped
        // here. A tick exactly on end is kept.
        if (frame < start || frame > end || frame < 0)
            continue;
        RulerTick t;
        t.frame = frame;
        t.x = (double(frame) - double(start)) / fpp;
        t.major = k % minors == 0;
        if (t.major)
            t.label = FormatTime(frame, scale);
        ticks.push_back(std::move(t));
    }
    return ticks;
}

std::string FormatAxisValue(double value, bool compact)
{
    char buf[64];
    double a = std::fabs(value);
    if (compact && a >= 1000) {
        double k = value / 1000;
        std::snprintf(buf, sizeof buf, "%.3f", k);
        std::string s = buf;
        // The three decimals guarantee a point, which stops this loop before it can eat zeros of
        // the whole part: "20.000" becomes "20." and then "20k".
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s + "k";
    }
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative value such as -0.0001 prints as "-0.000" and would otherwise be labelled
    // "-0".
    if (s == "-0")
        s = "0";
    return s;
}

std::vector<AxisTick> ComputeAxisTicks(double minimum, double maximum, int lengthPx, AxisKind kind, int minSpacingPx)
{
    std::vector<AxisTick> ticks;
    // Written as a negated comparison so that a NaN bound is also turned away.
    if (lengthPx <= 0 || !(maximum > minimum))
        return ticks;
    const double span = maximum - minimum;
    const double pxPerUnit = lengthPx / span;
    auto fractionOf = [&](double v) { return (v - minimum) / span; };
    switch (kind) {
    case AxisKind::Linear: {
        double need = minSpacingPx / pxPerUnit;
        // Starts at the power of ten at or below the needed distance, then tries 1, 2, 5 and 10
        // times that. For 0 to 100 over 200 pixels with 30 between labels, need is 15: 10 is too
        // small, so the step is 20. The lower bound keeps the logarithm away from zero.
        double step = std::pow(10.0, std::floor(std::log10(std::max(need, 1e-12))));
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (step * m >= need) {
                step *= m;
                break;
            }
        // The tolerances here and in the loop keep ticks that lie on either bound when division or
        // repeated adding is slightly off.
        double first = std::ceil(minimum / step - 1e-9) * step;
        for (double v = first; v <= maximum + step * 1e-9 && ticks.size() < 1000; v += step) {
            // Adding steps up from a negative start may miss zero by a tiny amount; such a value
            // is set to exactly 0.
            double clean = std::fabs(v) < step * 1e-6 ? 0.0 : v;
            ticks.push_back({fractionOf(clean), true, FormatAxisValue(clean, false)});
        }
        break;
    }
    case AxisKind::Decibel: {
        // Mirror pairs of labels around the zero line; a label is kept only
        // when it is far enough from the ones already placed.
        const double full = std::max(std::fabs(minimum), std::fabs(maximum));
        std::vector<double> taken;
        auto place = [&](double v, const std::string& label) {
            if (v < minimum - 1e-9 || v > maximum + 1e-9)
                return;
            double px = fractionOf(v) * lengthPx;
            for (double t : taken)
                if (std::fabs(t - px) < minSpacingPx)
                    return;
            taken.push_back(px);
            ticks.push_back({fractionOf(v), true, label});
        };
        // Earlier labels win the space: the zero line comes first, then the levels from loud to
        // quiet. On a scale of -100 to 100 over 200 pixels with 20 between labels, 0 dB sits at
        // pixel 200, -1 at 189 is dropped and -2 at 179 is kept.
        place(0.0, "-inf");
        for (int db : {0, -1, -2, -3, -4, -5, -6, -8, -10, -12, -15, -18, -21, -24, -30, -36, -42, -48, -60, -72, -84, -96}) {
            double v = 100.0 * std::pow(10.0, db / 20.0);
            if (v > full * (1 + 1e-9))
                continue;
            std::string label = std::to_string(db);
            // Both halves get the label, or neither.
            double pxHi = fractionOf(v) * lengthPx, pxLo = fractionOf(-v) * lengthPx;
            bool free = true;
            for (double t : taken)
                if (std::fabs(t - pxHi) < minSpacingPx || std::fabs(t - pxLo) < minSpacingPx)
                    free = false;
            if (!free)
                continue;
            place(v, label);
            place(-v, label);
        }
        // Ticks were added in order of priority, so they are put back in order along the axis.
        std::sort(ticks.begin(), ticks.end(), [](const AxisTick& a, const AxisTick& b) { return a.fraction < b.fraction; });
        break;
    }
    case AxisKind::Logarithmic: {
        // Keeps hi above lo, so logSpan is never zero when frac divides by it.
        double lo = std::max(minimum, 1.0), hi = std::max(maximum, lo * 1.0001);
        double logSpan = std::log10(hi) - std::log10(lo);
        auto frac = [&](double v) { return (std::log10(v) - std::log10(lo)) / logSpan; };
        double lastPx = -1e9;
        // Starts at the decade at or below lo, so a scale from 20 still gets its ticks at 20 and
        // 50; the 10 is skipped as out of range.
        for (double d = std::pow(10.0, std::floor(std::log10(lo))); d <= hi; d *= 10) {
            for (double m : {1.0, 2.0, 5.0}) {
                double v = d * m;
                if (v < lo - 1e-9 || v > hi + 1e-9)
                    continue;
                double px = frac(v) * lengthPx;
                bool major = m == 1.0;
                // A tick without room for its label is still drawn, only unlabelled. For 20 to
                // 20000 over 300 pixels with 40 between labels, 50 lies at 39.8 and stays bare,
                // and 100 at 69.9 is labelled.
                bool labelled = px - lastPx >= minSpacingPx;
                if (labelled)
                    lastPx = px;
                ticks.push_back({frac(v), major, labelled ? FormatAxisValue(v, true) : std::string()});
            }
        }
        break;
    }
    }
    return ticks;
}

} // namespace sv::controls
