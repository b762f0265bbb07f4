// The click filter on music nobody on the project made: MIDI files of two
// Debian packages (openttd-openmsx, planetblupi-music-midi) rendered at run time by a software
// synthesizer (fluidsynth with the TimGM6mb soundfont), mixed to mono, 44.1 kHz.
// A small program: fluidsynth is a separate process (argv only), its float
// WAV in a private temporary folder.
//
//   bench_declick [seconds-per-piece] [clean|shapes|speed|fixture OUT.wav [CLEAN.wav]]
//
// clean:  the pieces as they are (drums, plucked strings, piano) through the
//         Click Filter at its defaults and at the cleaning wizard's levels
//         (declicker 0.3, decrackler 0.2): places changed by more than -60 dBFS
//         (changes closer than 10 ms count once), per minute.
// shapes: clicks of known shape, length (0.1 to 2 ms) and amplitude (0.1 to
//         0.6, either sign) added every ~150 ms: share detected (the filter
//         changed the click's frames), the error left over the click's whole
//         span against its energy (median, worst, share above -10 dB), and
//         the same clicks repaired where they are known to be (Interpolate over
//         the exact span: what the repair can reach when the detection is
//         perfect), and the places changed away from any click.
// speed:  the filter's real-time factor on each clean piece.
// fixture: writes the first piece with the shapes' clicks (float WAV,
//         stereo: the same mono mix on both channels), and without them to
//         CLEAN.wav when given, and prints the clicks (second, frames, shape).
// SV_BENCH_PIECES=a,b,... takes other pieces of the packages (names without
// ".mid"), to check a change on music it was not tuned on.
// SV_BENCH_CLICK_DUMP=1 lists each changed place and each click missed or
// left above -10 dB (with its peak and the music's RMS around it); =2 lists
// every click.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <sndfile.h>

#include "benchsupport/wav_write.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "engineeffects/effect_base.h"
#include "engineeffects/effect_params.h"
#include "engineeffects/restoration.h"
#include "mono_run.h"
#include "benchsupport/bench_process.h"

extern char** environ;

namespace {

namespace fx = sv::fx;
constexpr int kRate = 44100;
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Two packages' MIDI folders (openttd-openmsx, planetblupi-music-midi); a
// piece is looked for in each in turn.
constexpr std::array<const char*, 2> kMidiFolders = {"/usr/share/games/openttd/baseset/openmsx/", "/usr/share/planetblupi/music/"};
// Pieces with drums, a plucked bass and piano; the first four are those the
// detector was tuned on, the others were looked at only after.
constexpr std::array<const char*, 8> kPieces = {"careless_perc_redfarn", "boogi_marabi_redfarn", "chuggachugga", "busy_schedule",
                                                "modern_motion", "run_for_your_life", "music003", "music007"};

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The piece rendered and mixed to mono: at most `seconds`, from its first
// sound on.
std::vector<float> Render(const std::string& dir, const char* piece, int seconds)
{
    const std::string out = dir + "/" + piece + ".wav";
    std::string midi;
    for (const char* folder : kMidiFolders)
        if (std::filesystem::exists(std::string(folder) + piece + ".mid")) {
            midi = std::string(folder) + piece + ".mid";
            break;
        }
    if (midi.empty() || !RunQuietly({"fluidsynth", "-ni", "-g", "0.5", "-r", "44100", "-O", "float", "-T", "wav", "-F", out, kSoundFont, midi}))
        return {};
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    if (!f || info.samplerate != kRate) {
        if (f) sf_close(f);
        return {};
    }
    std::vector<float> in(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, in.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        double s = 0.0;
        for (int c = 0; c < info.channels; ++c) s += in[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
        mono[i] = static_cast<float>(s / info.channels);
    }
    std::size_t first = 0;
    while (first < mono.size() && std::abs(mono[first]) < 1e-3f) ++first;
    const std::size_t n = std::min(mono.size() - first, static_cast<std::size_t>(seconds) * kRate);
    return {mono.begin() + static_cast<std::ptrdiff_t>(first), mono.begin() + static_cast<std::ptrdiff_t>(first + n)};
}

bool WriteWav(const std::string& path, const std::vector<float>& x, int channels)
{
    SNDFILE* f = CreateWav(path, kRate, channels, SF_FORMAT_FLOAT);
    if (!f) return false;
    std::vector<float> frames(x.size() * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < x.size(); ++i)
        for (int c = 0; c < channels; ++c) frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = x[i];
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
    return true;
}

std::vector<float> Run(IAudioTransform* e, const std::vector<float>& in) { return RunMono(e, in); }

struct Levels {
    const char* name;
    float declicker, decrackler;
};
constexpr Levels kDefaults{"defaults", 0.5f, 0.3f};
constexpr Levels kWizard{"wizard", 0.3f, 0.2f};

CComPtr<IAudioTransform> MakeClickFilter(const Levels& l)
{
    CComPtr<IAudioTransform> e;
    CoCreateInstance(CLSID_ClickFilter, e);
    e->SetFormat(kRate, 1);
    CComPtr<IEffectParameters> p = e.As<IEffectParameters>();
    p->SetParameter(fx::declick::kDeclickerLevel, l.declicker);
    p->SetParameter(fx::declick::kDecracklerLevel, l.decrackler);
    return e;
}

// Places where y differs from x by more than -60 dBFS; differences closer
// than 10 ms belong to one place. `skip` marks frames not to count.
std::vector<std::size_t> ChangedPlaces(const std::vector<float>& x, const std::vector<float>& y, const std::vector<bool>* skip = nullptr)
{
    std::vector<std::size_t> places;
    const std::size_t n = std::min(x.size(), y.size());
    std::size_t last = 0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs(y[i] - x[i]) <= 1e-3f || (skip && (*skip)[i])) continue;
        if (!any || i > last + kRate / 100) places.push_back(i);
        last = i;
        any = true;
    }
    return places;
}

// --- clicks of known shape ---------------------------------------------------

enum class Shape { kSpikeTail, kRectangle, kHann, kDoublet, kDampedSine, kCount };
constexpr const char* kShapeNames[] = {"spike + tail", "rectangle", "Hann bump", "doublet", "damped sine"};

struct Click {
    std::size_t at;
    int length;
    Shape shape;
    std::vector<float> wave;
};

std::vector<float> ClickWave(Shape shape, int length, double amp, double hz)
{
    std::vector<float> w(static_cast<std::size_t>(length));
    const double pi = std::numbers::pi;
    for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / length;
        double v = 0.0;
        switch (shape) {
        case Shape::kSpikeTail: v = std::exp(-4.0 * t); break;
        case Shape::kRectangle: v = 1.0; break;
        case Shape::kHann: v = 0.5 - 0.5 * std::cos(2.0 * pi * (i + 0.5) / length); break;
        case Shape::kDoublet: v = length < 2 ? 1.0 : (i < length / 2 ? 1.0 : -1.0) * std::sin(pi * (i % std::max(1, length / 2) + 0.5) / std::max(1, length / 2)); break;
        case Shape::kDampedSine: v = std::exp(-4.0 * t) * std::cos(2.0 * pi * hz * i / kRate); break;
        case Shape::kCount: break;
        }
        w[static_cast<std::size_t>(i)] = static_cast<float>(amp * v);
    }
    return w;
}

// Clicks every ~150 ms (random place within +-50 ms), shapes in turn,
// lengths 0.1..2 ms (the spike's tail 0.5..2 ms), amplitudes 0.1..0.6 with
// random sign.
std::vector<Click> AddClicks(std::vector<float>& x, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ms(0.1, 2.0), tailMs(0.5, 2.0), amp(0.1, 0.6), hz(1000.0, 8000.0);
    std::uniform_int_distribution<int> jitter(-kRate / 20, kRate / 20);
    std::vector<Click> clicks;
    int k = 0;
    for (std::size_t at = kRate / 2; at + kRate / 2 < x.size(); at = static_cast<std::size_t>(static_cast<long>(at) + kRate * 3 / 20 + jitter(rng) / 2)) {
        const Shape shape = static_cast<Shape>(k++ % static_cast<int>(Shape::kCount));
        const double lengthMs = shape == Shape::kSpikeTail ? tailMs(rng) : ms(rng);
        const int length = std::max(1, static_cast<int>(std::lround(lengthMs * kRate / 1000.0)));
        const double a = amp(rng) * (rng() & 1 ? 1.0 : -1.0);
        Click c{at, length, shape, ClickWave(shape, length, a, hz(rng))};
        for (int i = 0; i < length; ++i) x[at + static_cast<std::size_t>(i)] += c.wave[static_cast<std::size_t>(i)];
        clicks.push_back(std::move(c));
    }
    return clicks;
}

// Error left over the click's span against the click's energy, in dB.
double ClickErrorDb(const Click& c, const float* y, const std::vector<float>& clean)
{
    double err = 0.0, energy = 1e-30;
    for (int i = 0; i < c.length; ++i) {
        const std::size_t k = c.at + static_cast<std::size_t>(i);
        err += std::pow(static_cast<double>(y[i]) - clean[k], 2);
        energy += std::pow(static_cast<double>(c.wave[static_cast<std::size_t>(i)]), 2);
    }
    return 10.0 * std::log10(std::max(err, 1e-30) / energy);
}

// The click repaired over its exact span (Interpolate) with 12,000 frames each side.
double KnownRepairDb(IInterpolator* interp, const Click& c, const std::vector<float>& x, const std::vector<float>& clean)
{
    const std::size_t from = c.at > 12000 ? c.at - 12000 : 0, to = std::min(x.size(), c.at + 12000 + static_cast<std::size_t>(c.length));
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(to - from));
    void* d = nullptr;
    SafeArrayAccessData(a, &d);
    std::copy(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to), static_cast<float*>(d));
    SafeArrayUnaccessData(a);
    interp->Interpolate(a, static_cast<LONG>(c.at - from), static_cast<LONG>(c.at - from + static_cast<std::size_t>(c.length)), 1);
    SafeArrayAccessData(a, &d);
    const double db = ClickErrorDb(c, static_cast<const float*>(d) + (c.at - from), clean);
    SafeArrayUnaccessData(a);
    SafeArrayDestroy(a);
    return db;
}

struct Tally {
    int clicks = 0, detected = 0, above10 = 0;
    std::vector<double> db, knownDb;
    void Add(bool touched, double e, double known)
    {
        ++clicks;
        detected += touched;
        above10 += e > -10.0;
        db.push_back(e);
        knownDb.push_back(known);
    }
    static double Median(std::vector<double> v)
    {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static double Worst(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
    void Print(const char* name) const
    {
        std::printf("  %-16s %6d %8.1f%% %9.1f dB %8.1f dB %6d | %9.1f dB %8.1f dB\n", name, clicks, 100.0 * detected / std::max(1, clicks),
                    Median(db), Worst(db), above10, Median(knownDb), Worst(knownDb));
    }
};

// One changed place: how long the change runs, how large it is, and the
// music's RMS over the 10 ms before it and after it, its peak within.
void DescribePlace(const char* piece, const char* levels, const std::vector<float>& x, const std::vector<float>& y, std::size_t at)
{
    std::size_t last = at;
    double change = 0.0, peakChange = 0.0, peak = 0.0;
    for (std::size_t i = at; i < x.size() && i < last + kRate / 100; ++i) {
        const double d = static_cast<double>(y[i]) - x[i];
        if (d == 0.0) continue;
        last = i;
        change += d * d;
        peakChange = std::max(peakChange, std::abs(d));
        peak = std::max(peak, static_cast<double>(std::abs(x[i])));
    }
    std::size_t first = at;
    while (first > 0 && y[first - 1] != x[first - 1]) --first;
    const auto rms = [&](std::size_t from, std::size_t to) {
        double p = 0.0;
        for (std::size_t i = from; i < to; ++i) p += static_cast<double>(x[i]) * x[i];
        return std::sqrt(p / static_cast<double>(std::max<std::size_t>(1, to - from)));
    };
    const std::size_t w = kRate / 100;
    std::printf("    %s %s: changed at %.4f s, %zu frames, change peak %.3f RMS %.3f; music peak %.3f, RMS 10 ms before %.3f after %.3f\n",
                piece, levels, static_cast<double>(first) / kRate, last - first + 1, peakChange,
                std::sqrt(change / static_cast<double>(last - first + 1)), peak, rms(first > w ? first - w : 0, first),
                rms(last + 1, std::min(x.size(), last + 1 + w)));
}

void CleanTable(const std::vector<std::pair<const char*, std::vector<float>>>& pieces)
{
    std::printf("\nClean music through the Click Filter (places changed by more than -60 dBFS, per minute)\n");
    std::printf("%-24s %8s | %10s %8s | %10s %8s\n", "piece", "seconds", "defaults", "/min", "wizard", "/min");
    for (const auto& [name, x] : pieces) {
        const double minutes = static_cast<double>(x.size()) / kRate / 60.0;
        std::size_t counts[2];
        int k = 0;
        for (const Levels& l : {kDefaults, kWizard}) {
            auto e = MakeClickFilter(l);
            const auto y = Run(e, x);
            const auto places = ChangedPlaces(x, y);
            if (const char* save = std::getenv("SV_BENCH_CLICK_SAVE")) {
                WriteWav(std::string(save) + "/" + name + ".wav", x, 1);
                WriteWav(std::string(save) + "/" + name + "-" + l.name + ".wav", y, 1);
            }
            counts[k++] = places.size();
            if (std::getenv("SV_BENCH_CLICK_DUMP"))
                for (std::size_t p : places) DescribePlace(name, l.name, x, y, p);
        }
        std::printf("%-24s %8.1f | %10zu %8.2f | %10zu %8.2f\n", name, minutes * 60.0, counts[0], counts[0] / minutes, counts[1], counts[1] / minutes);
        std::fflush(stdout);
    }
}

void ShapesTable(const std::vector<std::pair<const char*, std::vector<float>>>& pieces)
{
    std::printf("\nClicks of known shape on the pieces (0.1..2 ms, amplitude 0.1..0.6, every ~150 ms): detected, error over the\n"
                "click's span against its energy (median, worst, clicks above -10 dB); repaired at their exact span (Interpolate)\n");
    for (const Levels& l : {kDefaults, kWizard}) {
        std::array<Tally, static_cast<std::size_t>(Shape::kCount)> byShape;
        Tally all;
        double falses = 0.0, minutes = 0.0;
        for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
            const auto& clean = pieces[piece].second;
            auto x = clean;
            const auto clicks = AddClicks(x, 47u + static_cast<unsigned>(piece));
            auto e = MakeClickFilter(l);
            const auto y = Run(e, x);
            CComPtr<IInterpolator> interp = e.As<IInterpolator>();
            std::vector<bool> near(x.size(), false);
            for (const Click& c : clicks) {
                bool touched = false;
                for (int i = 0; i < c.length; ++i) touched = touched || y[c.at + static_cast<std::size_t>(i)] != x[c.at + static_cast<std::size_t>(i)];
                const double db = ClickErrorDb(c, y.data() + c.at, clean);
                const double known = KnownRepairDb(interp, c, x, clean);
                byShape[static_cast<std::size_t>(c.shape)].Add(touched, db, known);
                all.Add(touched, db, known);
                if (std::getenv("SV_BENCH_CLICK_DUMP") && (db > -10.0 || !touched || std::getenv("SV_BENCH_CLICK_DUMP")[0] == '2')) {
                    // The click's peak against the music's RMS over the 20 ms around it.
                    double peak = 0.0, power = 0.0;
                    for (float v : c.wave) peak = std::max(peak, static_cast<double>(std::abs(v)));
                    const std::size_t pf = c.at > kRate / 100 ? c.at - kRate / 100 : 0, pt = std::min(x.size(), c.at + kRate / 100);
                    for (std::size_t i = pf; i < pt; ++i) power += static_cast<double>(clean[i]) * clean[i];
                    const double rms = std::sqrt(power / static_cast<double>(std::max<std::size_t>(1, pt - pf)));
                    std::printf("    %s %s: %s %d frames at %.4f s, peak %.2f over music RMS %.3f: %.1f dB (known %.1f dB)%s\n",
                                pieces[piece].first, l.name, kShapeNames[static_cast<int>(c.shape)], c.length,
                                static_cast<double>(c.at) / kRate, peak, rms, db, known, touched ? "" : " not detected");
                }
                const std::size_t from = c.at > 220 ? c.at - 220 : 0, to = std::min(x.size(), c.at + static_cast<std::size_t>(c.length) + 220);
                for (std::size_t i = from; i < to; ++i) near[i] = true;
            }
            falses += static_cast<double>(ChangedPlaces(x, y, &near).size());
            minutes += static_cast<double>(x.size()) / kRate / 60.0;
        }
        std::printf("%s (declicker %.1f, decrackler %.1f), %zu pieces, %.1f min; places changed away from the clicks: %.2f /min\n", l.name,
                    static_cast<double>(l.declicker), static_cast<double>(l.decrackler), pieces.size(), minutes, falses / minutes);
        std::printf("  %-16s %6s %9s %12s %11s %6s | %12s %11s\n", "shape", "clicks", "detected", "median", "worst", ">-10", "known med.", "worst");
        for (int s = 0; s < static_cast<int>(Shape::kCount); ++s) byShape[static_cast<std::size_t>(s)].Print(kShapeNames[s]);
        all.Print("all");
        std::fflush(stdout);
    }
}

// Processor seconds of this thread: on a shared machine far steadier than the clock.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void SpeedTable(const std::vector<std::pair<const char*, std::vector<float>>>& pieces)
{
    std::printf("\nClick Filter speed on the clean pieces (defaults; times real time, by the clock and by processor time)\n");
    for (const auto& [name, x] : pieces) {
        auto e = MakeClickFilter(kDefaults);
        const double t0 = Now(), c0 = ThreadSeconds();
        Run(e, x);
        const double seconds = static_cast<double>(x.size()) / kRate;
        std::printf("%-24s %8.1f x %8.1f x\n", name, seconds / (Now() - t0), seconds / (ThreadSeconds() - c0));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const std::string only = argc > 2 ? argv[2] : "";
    EngineEffectsRegisterClasses();
    const std::string folder = NewBenchFolder("sv-declick-bench");
    const char* dir = folder.c_str();
    if (folder.empty()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::vector<std::pair<const char*, std::vector<float>>> pieces;
    // Other pieces of the package, to check a change on music it was not tuned on.
    std::vector<std::string> names(kPieces.begin(), kPieces.end());
    if (const char* other = std::getenv("SV_BENCH_PIECES")) {
        names.clear();
        for (std::string list = other; !list.empty();) {
            const auto comma = list.find(',');
            names.push_back(list.substr(0, comma));
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
    }
    for (const std::string& name : names) {
        // Names of pieces in the package's folder only.
        if (name.empty() || name.find_first_of("/.") != std::string::npos) continue;
        const char* piece = name.c_str();
        auto x = Render(dir, piece, seconds);
        if (x.empty()) {
            std::fprintf(stderr, "could not render %s (fluidsynth, timgm6mb-soundfont, openttd-openmsx and planetblupi-music-midi are needed)\n", piece);
            std::filesystem::remove_all(dir);
            return 1;
        }
        pieces.emplace_back(piece, std::move(x));
        if (only == "fixture") break;
    }
    std::filesystem::remove_all(dir);
    if (only == "fixture") {
        if (argc < 4) return 1;
        auto x = pieces[0].second;
        const auto clicks = AddClicks(x, 47u);
        if (!WriteWav(argv[3], x, 2)) return 1;
        if (argc > 4 && !WriteWav(argv[4], pieces[0].second, 2)) return 1;
        for (const Click& c : clicks)
            std::printf("%.6f %d %s\n", static_cast<double>(c.at) / kRate, c.length, kShapeNames[static_cast<int>(c.shape)]);
        return 0;
    }
    std::printf("Pieces: %d s of each, rendered by fluidsynth (TimGM6mb), mono 44.1 kHz\n", seconds);
    if (only.empty() || only == "clean") CleanTable(pieces);
    if (only.empty() || only == "shapes") ShapesTable(pieces);
    if (only.empty() || only == "speed") SpeedTable(pieces);
    return 0;
}
