// Quality of the restoration effects, with sox's noise reduction on the same
// input in the same run (a small program: sox is a separate process, argv
// only, float WAV files in a private temporary folder).
//
//   bench_restoration [seconds-of-clicks] [noise|noprofile|clicks|oracle|speed|music]
//   ("music": the cleaning wizard on a record-like side, a steady tone through
//   the automatic noise floor, the declipper on clipped music, the noise
//   reduction's speed against sox, speech; see the functions' comments)
//   (SV_BENCH_NOISE_ROWS picks rows of the noise table, see RowWanted)
//
// Noise reduction: tones, a speech-like voice and a music-like chord under
// white and pink noise at 0, 10 and 20 dB SNR; 2 s of noise alone lead in
// (the profile: the average spectrum as the noise analysis measures it, and
// sox's noiseprof of the same lead-in). Reported per case: the SNR gain over
// the signal part, the residual's (output minus clean) spectral flatness and,
// for the tone, the change of the 1 kHz tone's level. A second table sets
// ours with the profile against ours without one (its own noise tracking).
// Click filter: clicks of 1 to 100 samples with random amplitude on two
// music-like signals: detection rate, false detections per minute of the
// clean signal, and the repair of clicks up to 2 ms (median error, share
// within -40 dB). Speed: each restoration effect's real-time factor.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <complex>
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
#include "dsp/cpu.h"
#include "dsp/fft_setup.h"
#include "engineeffects/effect_base.h"
#include "engineeffects/effect_params.h"
#include "engineeffects/restoration.h"
#include "effectscleaning/RestorationDefaults.h"
#include "effecttasks/NoiseAnalysisTask.h"
#include "mono_run.h"
#include "benchsupport/bench_process.h"
#include "restoration_dsp.h"
#include "testsupport/noise_profile.h"

extern char** environ;

namespace {

namespace fx = sv::fx;
constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool WriteWav(const std::string& path, const std::vector<float>& x)
{
    SNDFILE* f = CreateWav(path, kRate, 1, SF_FORMAT_FLOAT);
    if (!f) return false;
    sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
    return true;
}

std::vector<float> ReadWav(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> x(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, x.data(), info.frames);
    sf_close(f);
    return x;
}

std::vector<float> Run(IAudioTransform* e, const std::vector<float>& in) { return RunMono(e, in); }

CComPtr<IAudioTransform> Make(REFCLSID clsid)
{
    CComPtr<IAudioTransform> e;
    CoCreateInstance(clsid, e);
    e->SetFormat(kRate, 1);
    return e;
}

// The suite's own signal generator (white or pink noise, sine) at a level.
std::vector<float> Generate(int waveform, double hz, double levelDb, std::size_t n)
{
    auto g = Make(CLSID_SignalGenerator);
    auto p = g.As<IEffectParameters>();
    p->SetParameter(fx::generator::kWaveform, static_cast<float>(waveform));
    p->SetParameter(fx::generator::kFrequencyHz, static_cast<float>(hz));
    p->SetParameter(fx::generator::kLevelDb, static_cast<float>(levelDb));
    g->SetSection(0, static_cast<LONGLONG>(n));
    return Run(g, std::vector<float>(n, 0.0f));
}

double Rms(const float* x, std::size_t n)
{
    double e = 0.0;
    for (std::size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return std::sqrt(e / static_cast<double>(n));
}

double SnrDb(const std::vector<float>& s, const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double sig = 0.0, err = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sig += static_cast<double>(s[i]) * s[i];
        err += (static_cast<double>(y[i]) - s[i]) * (static_cast<double>(y[i]) - s[i]);
    }
    return 10.0 * std::log10(sig / std::max(err, 1e-30));
}

double ToneDb(const std::vector<float>& x, double hz, std::size_t from, std::size_t n)
{
    std::complex<double> acc = 0.0;
    for (std::size_t i = 0; i < n; ++i) acc += static_cast<double>(x[from + i]) * std::polar(1.0, -kTwoPi * hz * static_cast<double>(i) / kRate);
    return 20.0 * std::log10(std::abs(acc) * 2.0 / static_cast<double>(n));
}

// Spectral flatness in dB (geometric over arithmetic mean of the averaged
// power spectrum; 0 dB = white, far below = tonal or with deep holes) of x
// over [from, to).
double Flatness(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    CFftSetup fft;
    fft.Create(2048);
    std::vector<double> power(1025, 0.0);
    for (std::size_t at = from; at + 2048 <= to; at += 1024) {
        float* b = fft.Buffer();
        for (int i = 0; i < 2048; ++i) b[i] = static_cast<float>(x[at + i] * (0.5 - 0.5 * std::cos(kTwoPi * i / 2048)));
        fft.Forward();
        for (int k = 0; k < 1025; ++k) power[k] += static_cast<double>(b[2 * k]) * b[2 * k] + static_cast<double>(b[2 * k + 1]) * b[2 * k + 1];
    }
    double logSum = 0.0, sum = 0.0;
    for (int k = 1; k < 1024; ++k) {
        logSum += std::log(power[k] + 1e-30);
        sum += power[k];
    }
    return 10.0 * std::log10(std::exp(logSum / 1023.0) / (sum / 1023.0));
}

// The best a 2048-point short-time gain can do: each bin of the noisy frame
// weighted by |S|^2 / (|S|^2 + |N|^2) from the clean signal and the noise
// themselves (the Wiener gain with both known), hop 512, Hann windows.
// With `noisePsd` the gain knows the clean signal but of the noise only its
// power spectrum over the whole signal (|S|^2 / (|S|^2 + E|N|^2)): the best
// a gain can do that must take the noise's spectrum for its frame's noise.
std::vector<float> OracleGain(const std::vector<float>& clean, const std::vector<float>& noiseIn, bool noisePsd = false)
{
    // Padded by a frame each end, so every sample gets its full overlap.
    std::vector<float> s(clean.size() + 4096, 0.0f), noise(clean.size() + 4096, 0.0f);
    std::copy(clean.begin(), clean.end(), s.begin() + 2048);
    std::copy(noiseIn.begin(), noiseIn.end(), noise.begin() + 2048);
    constexpr int N = 2048, H = 512, B = N / 2 + 1;
    CFftSetup fft;
    fft.Create(N);
    std::vector<double> win(N);
    for (int i = 0; i < N; ++i) win[i] = 0.5 - 0.5 * std::cos(kTwoPi * i / N);
    // Analysis times synthesis Hann at hop N/4 sums to 1.5.
    const double norm = 1.0 / 1.5;
    const std::size_t n = s.size();
    std::vector<double> out(n + N, 0.0);
    std::vector<float> S(N + 2), X(N + 2), c(N + 2);
    std::vector<double> psd(B, 0.0);
    if (noisePsd) {
        std::size_t frames = 0;
        for (std::size_t at = 0; at + N <= n; at += H, ++frames) {
            float* b = fft.Buffer();
            for (int i = 0; i < N; ++i) b[i] = static_cast<float>(noise[at + i] * win[i]);
            fft.Forward();
            for (int k = 0; k < B; ++k) psd[k] += static_cast<double>(b[2 * k]) * b[2 * k] + static_cast<double>(b[2 * k + 1]) * b[2 * k + 1];
        }
        for (double& v : psd) v /= static_cast<double>(std::max<std::size_t>(frames, 1));
    }
    for (std::size_t at = 0; at + N <= n; at += H) {
        auto spectrum = [&](const std::vector<float>& v, std::vector<float>& dst, bool sum) {
            float* b = fft.Buffer();
            for (int i = 0; i < N; ++i) b[i] = static_cast<float>((v[at + i] + (sum ? noise[at + i] : 0.0f)) * win[i]);
            fft.Forward();
            std::copy(b, b + N + 2, dst.begin());
        };
        spectrum(s, S, false);
        std::vector<float> Nn(N + 2);
        {
            float* b = fft.Buffer();
            for (int i = 0; i < N; ++i) b[i] = static_cast<float>(noise[at + i] * win[i]);
            fft.Forward();
            std::copy(b, b + N + 2, Nn.begin());
        }
        spectrum(s, X, true);
        for (int k = 0; k < B; ++k) {
            const double ps = static_cast<double>(S[2 * k]) * S[2 * k] + static_cast<double>(S[2 * k + 1]) * S[2 * k + 1];
            const double pn =
                noisePsd ? psd[k] : static_cast<double>(Nn[2 * k]) * Nn[2 * k] + static_cast<double>(Nn[2 * k + 1]) * Nn[2 * k + 1];
            const double g = ps / std::max(ps + pn, 1e-30);
            X[2 * k] = static_cast<float>(X[2 * k] * g);
            X[2 * k + 1] = static_cast<float>(X[2 * k + 1] * g);
        }
        // Inverse through the forward transform: the forward transform of
        // Re + Im of the Hermitian spectrum, read back as Re + Im.
        float* b = fft.Buffer();
        b[0] = X[0];
        b[N / 2] = X[N];
        for (int k = 1; k < N / 2; ++k) {
            b[k] = X[2 * k] + X[2 * k + 1];
            b[N - k] = X[2 * k] - X[2 * k + 1];
        }
        fft.Forward();
        std::copy(b, b + N + 2, c.begin());
        for (int i = 0; i < N; ++i) {
            double v;
            if (i == 0) v = c[0] + c[1];
            else if (i == N / 2) v = c[N] + c[N + 1];
            else if (i < N / 2) v = c[2 * i] + c[2 * i + 1];
            else v = c[2 * (N - i)] - c[2 * (N - i) + 1];
            out[at + i] += v * win[i] * norm;
        }
    }
    return std::vector<float>(out.begin() + 2048, out.begin() + 2048 + static_cast<std::ptrdiff_t>(clean.size()));
}

// Signals of the noise reduction table.
std::vector<float> Signal(int kind, std::size_t n)
{
    std::vector<float> s(n, 0.0f);
    if (kind == 0) { // tone
        auto t = Generate(0, 1000.0, -12.0, n);
        std::copy(t.begin(), t.end(), s.begin());
        return s;
    }
    std::mt19937 rng(4);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        if (kind == 1) { // speech-like: a gliding voice, syllables at 4 Hz
            const double f0 = 140.0 + 30.0 * std::sin(kTwoPi * 0.7 * t);
            phase += kTwoPi * f0 / kRate;
            const double syllable = std::pow(std::max(0.0, std::sin(kTwoPi * 2.0 * t)), 2.0);
            for (int h = 1; h <= 20; ++h) {
                const double f = f0 * h;
                const double formant = std::exp(-std::pow((f - 600.0) / 300.0, 2)) + 0.6 * std::exp(-std::pow((f - 1700.0) / 500.0, 2)) + 0.05;
                v += formant * std::sin(h * phase);
            }
            v *= 0.12 * syllable;
        } else { // music-like chord
            for (double f : {220.0, 277.2, 329.6})
                for (int h = 1; h <= 6; ++h) v += 0.08 / h * std::sin(kTwoPi * f * h * t);
        }
        s[i] = static_cast<float>(v);
    }
    return s;
}

// For quick runs, SV_BENCH_NOISE_ROWS picks rows of the noise table by
// "signal/noise/snr", comma separated (e.g. "speech-like/pink/0,tone/pink/0").
// sox is then left out (its columns show those of a silent output).
bool RowsPicked()
{
    const char* rows = std::getenv("SV_BENCH_NOISE_ROWS");
    return rows && *rows;
}

bool RowWanted(const char* signal, const char* noise, double snr)
{
    if (!RowsPicked()) return true;
    const std::string key = std::string(signal) + "/" + noise + "/" + std::to_string(static_cast<int>(snr));
    return ("," + std::string(std::getenv("SV_BENCH_NOISE_ROWS")) + ",").find("," + key + ",") != std::string::npos;
}

// One row of the noise tables: the clean signal (silent over the
// noise-only lead-in), the noise as added to it, the noisy input, and the
// measures both tables report on an output.
struct NoiseRow {
    static constexpr std::size_t kLead = 2 * kRate, kBody = 6 * kRate, kN = kLead + kBody, kFrom = kLead + kRate / 2;
    // The noise-only lead-in after its first half second, up to a frame
    // before the signal starts (which a 2048-point frame would smear into it).
    static constexpr std::size_t kLeadFrom = kRate / 2, kLeadTo = kLead - 2048;
    int kind = 0;
    std::vector<float> s, noise, x;

    // SNR gain over the signal part.
    double Gain(const std::vector<float>& y) const { return SnrDb(s, y, kFrom, kN) - SnrDb(s, x, kFrom, kN); }
    // Spectral flatness of the residual (output minus clean signal).
    double Flat(const std::vector<float>& y) const
    {
        std::vector<double> r(kN);
        for (std::size_t i = 0; i < kN; ++i) r[i] = static_cast<double>(y[i]) - s[i];
        return Flatness(r, kFrom, kN);
    }
    // The 1 kHz tone's level change (tone rows only).
    double Tone(const std::vector<float>& y) const
    {
        return kind == 0 ? ToneDb(y, 1000.0, kFrom, 4 * kRate) - ToneDb(s, 1000.0, kFrom, 4 * kRate) : 0.0;
    }
    // How far the lead-in's noise comes down, and how far its spectrum's
    // flatness moves (musical noise, isolated flickering bins, makes the
    // remaining noise far less flat than the noise that went in).
    double LeadDb(const std::vector<float>& y) const
    {
        double ey = 0.0, ex = 0.0;
        for (std::size_t i = kLeadFrom; i < kLeadTo; ++i) {
            ey += static_cast<double>(y[i]) * y[i];
            ex += static_cast<double>(x[i]) * x[i];
        }
        return 10.0 * std::log10(std::max(ey, 1e-30) / ex);
    }
    double LeadFlat(const std::vector<float>& y) const
    {
        const std::vector<double> yd(y.begin(), y.end()), xd(x.begin(), x.end());
        return Flatness(yd, kLeadFrom, kLeadTo) - Flatness(xd, kLeadFrom, kLeadTo);
    }
};

// Every wanted row of the noise tables, in table order:
// row(signal name, noise name, SNR, the row).
template <typename F>
void ForEachNoiseRow(F row)
{
    const char* signals[] = {"tone", "speech-like", "music-like"};
    const char* noises[] = {"white", "pink"};
    constexpr std::size_t lead = NoiseRow::kLead, n = NoiseRow::kN;
    for (int kind = 0; kind < 3; ++kind) {
        const auto clean = Signal(kind, n);
        std::vector<float> s(n, 0.0f);
        std::copy(clean.begin() + static_cast<std::ptrdiff_t>(lead), clean.end(), s.begin() + static_cast<std::ptrdiff_t>(lead));
        const double sigRms = Rms(s.data() + lead, NoiseRow::kBody);
        for (int noise = 0; noise < 2; ++noise) {
            for (double snr : {0.0, 10.0, 20.0}) {
                if (!RowWanted(signals[kind], noises[noise], snr)) continue;
                const auto nz = Generate(noise == 0 ? 4 : 5, 1000.0, 0.0, n);
                const double scale = sigRms / std::pow(10.0, snr / 20.0) / Rms(nz.data(), n);
                NoiseRow r;
                r.kind = kind;
                r.s = s;
                r.noise.resize(n);
                r.x.resize(n);
                for (std::size_t i = 0; i < n; ++i) {
                    r.noise[i] = static_cast<float>(nz[i] * scale);
                    r.x[i] = s[i] + static_cast<float>(nz[i] * scale);
                }
                row(signals[kind], noises[noise], snr, r);
            }
        }
    }
}

// Ours at level 1 on a row's input, with the lead-in's profile or without
// one (the effect then tracks the noise itself).
std::vector<float> Denoise(const NoiseRow& r, bool withProfile)
{
    auto e = Make(CLSID_NoiseReduction);
    e.As<IEffectParameters>()->SetParameter(fx::denoise::kLevel, 1.0f);
    if (withProfile)
        svtest::SetNoiseProfileOf(e, svtest::MeanSpectrumProfile(r.x, 0, NoiseRow::kLead));
    return Run(e, r.x);
}

void NoiseReductionTable(const std::string& dir)
{
    std::printf("\nNoise reduction (profile from a 2 s noise-only lead-in; SNR gain over the signal part in dB, ours at\n"
                "level 1, the bound of a 2048-point gain that knows signal and noise, sox noisered at amounts 0.5 and 0.3; residual flatness in dB; 1 kHz tone level change in dB;\n"
                "the noise-only lead-in: its level change in dB and the change of its spectral flatness in dB)\n");
    std::printf("%-12s %-6s %5s | %9s %9s %9s %9s | %8s %8s %8s | %7s %7s %7s | %7s %7s %7s | %7s %7s %7s\n", "signal", "noise", "SNR", "ours dB",
                "bound dB", "sox.5 dB", "sox.3 dB", "flat us", "flat .5", "flat .3", "tone us", "tone.5", "tone.3", "lead us", "lead.5", "lead.3",
                "lflat us", "lflat.5", "lflat.3");
    ForEachNoiseRow([&](const char* signal, const char* noise, double snr, const NoiseRow& r) {
        const auto ours = Denoise(r, true);
        const auto oracle = OracleGain(r.s, r.noise);
        // sox with its profile of the same lead-in.
        const std::string in = dir + "/in.wav", leadIn = dir + "/lead.wav", prof = dir + "/noise.prof";
        WriteWav(in, r.x);
        WriteWav(leadIn, std::vector<float>(r.x.begin(), r.x.begin() + static_cast<std::ptrdiff_t>(NoiseRow::kLead)));
        std::vector<float> sox[2];
        const char* amounts[] = {"0.5", "0.3"};
        if (!RowsPicked()) {
            RunQuietly({"sox", leadIn, "-n", "noiseprof", prof});
            for (int k = 0; k < 2; ++k) {
                const std::string out = dir + "/out.wav";
                RunQuietly({"sox", in, out, "noisered", prof, amounts[k]});
                sox[k] = ReadWav(out);
            }
        }
        for (auto& y : sox) y.resize(NoiseRow::kN, 0.0f);
        std::printf("%-12s %-6s %5.0f | %9.1f %9.1f %9.1f %9.1f | %8.1f %8.1f %8.1f | %7.2f %7.2f %7.2f | %7.1f %7.1f %7.1f | %7.1f %7.1f %7.1f\n",
                    signal, noise, snr, r.Gain(ours), r.Gain(oracle), r.Gain(sox[0]), r.Gain(sox[1]), r.Flat(ours), r.Flat(sox[0]),
                    r.Flat(sox[1]), r.Tone(ours), r.Tone(sox[0]), r.Tone(sox[1]), r.LeadDb(ours), r.LeadDb(sox[0]), r.LeadDb(sox[1]),
                    r.LeadFlat(ours), r.LeadFlat(sox[0]), r.LeadFlat(sox[1]));
        std::fflush(stdout);
    });
}

// The noise reduction's own noise floor against the profile: the same rows
// and signals as the noise table, ours at level 1 once with the profile of
// the lead-in and once without one (the effect tracks the noise itself).
void NoProfileTable()
{
    std::printf("\nNoise reduction without a profile (ours at level 1 with the lead-in's profile and without one: SNR gain over the\n"
                "signal part in dB, residual flatness in dB, 1 kHz tone level change in dB, the noise-only lead-in's level change\n"
                "in dB and the change of its spectral flatness in dB)\n");
    std::printf("%-12s %-6s %5s | %8s %8s | %8s %8s | %7s %7s | %7s %7s | %7s %7s\n", "signal", "noise", "SNR", "prof dB", "none dB", "flat p",
                "flat n", "tone p", "tone n", "lead p", "lead n", "lflat p", "lflat n");
    ForEachNoiseRow([&](const char* signal, const char* noise, double snr, const NoiseRow& r) {
        const auto withProfile = Denoise(r, true), without = Denoise(r, false);
        std::printf("%-12s %-6s %5.0f | %8.1f %8.1f | %8.1f %8.1f | %7.2f %7.2f | %7.1f %7.1f | %7.1f %7.1f\n", signal, noise, snr,
                    r.Gain(withProfile), r.Gain(without), r.Flat(withProfile), r.Flat(without), r.Tone(withProfile), r.Tone(without),
                    r.LeadDb(withProfile), r.LeadDb(without), r.LeadFlat(withProfile), r.LeadFlat(without));
        std::fflush(stdout);
    });
}

// --- Music and speech that nobody on the project made ---------------------------
//
// Rendered at run time by independent tools: MIDI files of a Debian package
// (openttd-openmsx) through fluidsynth with a General MIDI sound font
// (timgm6mb-soundfont), speech from espeak-ng resampled by sox. Tables whose
// tools or files are missing say so and are left out.

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kMidiFolder = "/usr/share/games/openttd/baseset/openmsx/";
// Pieces with drums, bass and held chords.
constexpr const char* kPieces[] = {"relax_song", "city_blues_redfarn", "moo_redfarn"};

// Interleaved 44.1 kHz float audio.
struct Sound {
    std::vector<float> x;
    int channels = 1;
    std::size_t Frames() const { return x.size() / static_cast<std::size_t>(channels); }
};

Sound ReadSound(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    Sound s;
    s.channels = info.channels;
    s.x.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, s.x.data(), info.frames);
    sf_close(f);
    if (info.samplerate != kRate) s.x.clear();
    return s;
}

void ScaleToPeak(Sound& s, double peak)
{
    double m = 0.0;
    for (float v : s.x) m = std::max(m, static_cast<double>(std::abs(v)));
    if (m > 0.0)
        for (float& v : s.x) v = static_cast<float>(v * peak / m);
}

// `seconds` of a piece from `fromSeconds` on, stereo, its peak at `peak`.
// Empty when fluidsynth, the sound font or the file is missing.
Sound RenderMidi(const std::string& dir, const std::string& piece, double fromSeconds, double seconds, double peak)
{
    const std::string mid = std::string(kMidiFolder) + piece + ".mid", out = dir + "/" + piece + ".wav";
    if (!std::filesystem::exists(mid) || !std::filesystem::exists(kSoundFont)) return {};
    if (!std::filesystem::exists(out) &&
        !RunQuietly({"fluidsynth", "-ni", "-q", "-T", "wav", "-O", "float", "-r", "44100", "-g", "0.4", "-F", out, kSoundFont, mid}))
        return {};
    Sound s = ReadSound(out);
    const std::size_t from = static_cast<std::size_t>(fromSeconds * kRate), n = static_cast<std::size_t>(seconds * kRate);
    if (s.x.empty() || s.Frames() < from + n) return {};
    s.x = std::vector<float>(s.x.begin() + static_cast<std::ptrdiff_t>(from * s.channels),
                             s.x.begin() + static_cast<std::ptrdiff_t>((from + n) * s.channels));
    ScaleToPeak(s, peak);
    return s;
}

// espeak-ng's voice saying `text`, mono at 44.1 kHz, its peak at `peak`.
Sound Speak(const std::string& dir, const std::string& text, double peak)
{
    const std::string raw = dir + "/speech-raw.wav", out = dir + "/speech.wav";
    if (!RunQuietly({"espeak-ng", "-w", raw, text}) || !RunQuietly({"sox", raw, "-r", "44100", "-e", "floating-point", "-b", "32", out}))
        return {};
    Sound s = ReadSound(out);
    ScaleToPeak(s, peak);
    return s;
}

// One channel of interleaved audio.
std::vector<float> Channel(const Sound& s, int ch)
{
    std::vector<float> v(s.Frames());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = s.x[i * static_cast<std::size_t>(s.channels) + static_cast<std::size_t>(ch)];
    return v;
}

CComPtr<IAudioTransform> MakeFor(REFCLSID clsid, int channels)
{
    CComPtr<IAudioTransform> e;
    CoCreateInstance(clsid, e);
    e->SetFormat(kRate, static_cast<SHORT>(channels));
    return e;
}

// Interleaved float audio as an engine source, for the noise analysis task.
class CSoundSource final : public CComObject<CSoundSource, IAudioSource> {
public:
    explicit CSoundSource(const Sound& s) : m_sound(s) {}
    HRESULT OpenReader(AUDIOREADER* reader) override
    {
        *reader = 1;
        m_position = 0;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER) override { return S_OK; }
    HRESULT Seek(AUDIOREADER, LONGLONG frame) override
    {
        m_position = frame;
        return S_OK;
    }
    HRESULT Read(AUDIOREADER, SAFEARRAY* block) override
    {
        const LONGLONG c = m_sound.channels, frames = static_cast<LONGLONG>(m_sound.Frames());
        const LONGLONG n = std::max<LONGLONG>(0, std::min(static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / c, frames - m_position));
        SAFEARRAYBOUND bound{static_cast<ULONG>(n * c), 0};
        SafeArrayRedim(block, &bound);
        if (n > 0) {
            void* d = nullptr;
            SafeArrayAccessData(block, &d);
            std::copy_n(m_sound.x.begin() + static_cast<std::ptrdiff_t>(m_position * c), n * c, static_cast<float*>(d));
            SafeArrayUnaccessData(block);
        }
        m_position += n;
        return n > 0 ? S_OK : S_FALSE;
    }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override
    {
        *rate = kRate;
        *channels = static_cast<SHORT>(m_sound.channels);
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = static_cast<LONGLONG>(m_sound.Frames());
        return S_OK;
    }

private:
    const Sound& m_sound;
    LONGLONG m_position = 0;
};

// The automatic noise analysis (the noise floor over the whole sound), as
// the restoration page and "Automatic Noise Reduction" run it, handed to
// `denoiser`. False when the analysis gave no profile.
bool AutomaticProfile(const Sound& s, IAudioTransform* denoiser)
{
    auto source = CSoundSource::Create(s);
    CNoiseAnalysisTask task(source, CSection(0, static_cast<std::int64_t>(s.Frames())), true);
    if (!task.Start()) return false;
    task.Wait();
    return task.ApplyProfile(denoiser);
}

// The noise's own average spectrum (each channel's, averaged), handed to
// `denoiser`: the profile an analysis of the noise alone would give.
void TrueProfile(const Sound& noise, IAudioTransform* denoiser)
{
    std::vector<float> profile(1025, 0.0f);
    for (int ch = 0; ch < noise.channels; ++ch) {
        const auto channel = Channel(noise, ch);
        const auto p = svtest::MeanSpectrumProfile(channel, 0, channel.size());
        for (std::size_t k = 0; k < profile.size(); ++k) profile[k] += p[k] / static_cast<float>(noise.channels);
    }
    svtest::SetNoiseProfileOf(denoiser, profile);
}

// The cleaning wizard's output chain at the restoration page's defaults for
// a connection (click filter, declipper, noise reduction, as the output
// pages apply them), the noise reduction's profile from the automatic
// analysis of the input (or, given `noiseAlone`, that noise's own average
// spectrum). `denoise` false switches the noise reduction off.
Sound WizardChain(const Sound& in, int connection, bool denoise = true, bool profile = true, const Sound* noiseAlone = nullptr)
{
    const CRestorationDefaults d = RestorationDefaults(connection);
    auto click = MakeFor(CLSID_ClickFilter, in.channels), declip = MakeFor(CLSID_Declipper, in.channels),
         nr = MakeFor(CLSID_NoiseReduction, in.channels);
    click.As<IBypass>()->SetBypass(!d.declicker && !d.decrackler ? VARIANT_TRUE : VARIANT_FALSE);
    click.As<IEffectParameters>()->SetParameter(fx::declick::kDeclickerLevel, d.declicker ? d.declickerLevel : 0.0f);
    click.As<IEffectParameters>()->SetParameter(fx::declick::kDecracklerLevel, d.decrackler ? d.decracklerLevel : 0.0f);
    declip.As<IBypass>()->SetBypass(d.declipper ? VARIANT_FALSE : VARIANT_TRUE);
    declip.As<IEffectParameters>()->SetParameter(fx::declip::kLevel, d.declipperLevel);
    nr.As<IBypass>()->SetBypass(d.denoiser && denoise ? VARIANT_FALSE : VARIANT_TRUE);
    nr.As<IEffectParameters>()->SetParameter(fx::denoise::kLevel, d.denoiserLevel);
    if (noiseAlone) TrueProfile(*noiseAlone, nr);
    else if (profile) AutomaticProfile(in, nr);
    Sound out = in;
    out.x = Run(nr, Run(declip, Run(click, in.x)));
    out.x.resize(in.x.size(), 0.0f);
    return out;
}

// A record-like side: the music, crackle (a few hundred faint ticks a second
// and a larger click or two, of a fraction of a millisecond, different in
// each channel) and white hiss at `hissDbfs` RMS.
Sound RecordSide(const Sound& music, double hissDbfs, unsigned seed)
{
    Sound x = music;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, std::pow(10.0, hissDbfs / 20.0));
    for (float& v : x.x) v += static_cast<float>(gauss(rng));
    const std::size_t frames = x.Frames();
    const auto c = static_cast<std::size_t>(x.channels);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t ch = 0; ch < c; ++ch) {
        const auto addEvents = [&](double perSecond, double ampLo, double ampHi, double lengthLo, double lengthHi) {
            for (double t = 0.0;;) {
                t += -std::log(1.0 - unit(rng)) / perSecond;
                const auto at = static_cast<std::size_t>(t * kRate);
                if (at + 200 >= frames) break;
                const double amp = ampLo * std::pow(ampHi / ampLo, unit(rng)) * (unit(rng) < 0.5 ? -1.0 : 1.0);
                const double tau = (lengthLo + (lengthHi - lengthLo) * unit(rng)) * kRate / 3.0;
                for (std::size_t i = 0; i < 200 && static_cast<double>(i) < 6.0 * tau; ++i)
                    x.x[(at + i) * c + ch] += static_cast<float>(amp * std::exp(-static_cast<double>(i) / tau));
            }
        };
        addEvents(300.0, 0.002, 0.02, 0.00005, 0.0002); // crackle
        addEvents(1.5, 0.05, 0.3, 0.0002, 0.001);      // clicks
    }
    return x;
}

// Welch power spectrum (16384 points, Hann, half overlap) summed over the
// channels, of `x` or of x - ref, over frames [from, to).
std::vector<double> LongSpectrum(const Sound& x, const Sound* ref, std::size_t from, std::size_t to)
{
    constexpr int N = 16384;
    CFftSetup fft;
    fft.Create(N);
    std::vector<double> power(N / 2 + 1, 0.0);
    const auto c = static_cast<std::size_t>(x.channels);
    for (std::size_t ch = 0; ch < c; ++ch)
        for (std::size_t at = from; at + N <= to; at += N / 2) {
            float* b = fft.Buffer();
            for (int i = 0; i < N; ++i) {
                const std::size_t j = (at + static_cast<std::size_t>(i)) * c + ch;
                b[i] = static_cast<float>((x.x[j] - (ref ? ref->x[j] : 0.0f)) * (0.5 - 0.5 * std::cos(kTwoPi * i / N)));
            }
            fft.Forward();
            for (int k = 0; k <= N / 2; ++k) power[k] += static_cast<double>(b[2 * k]) * b[2 * k] + static_cast<double>(b[2 * k + 1]) * b[2 * k + 1];
        }
    return power;
}

// Power of a long spectrum between two frequencies.
double BandPower(const std::vector<double>& power, double loHz, double hiHz)
{
    const double binHz = static_cast<double>(kRate) / (2.0 * static_cast<double>(power.size() - 1));
    double sum = 0.0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f >= loHz && f < hiHz) sum += power[k];
    }
    return sum;
}

double SnrDb(const Sound& clean, const Sound& y, std::size_t from, std::size_t to)
{
    const auto c = static_cast<std::size_t>(clean.channels);
    return SnrDb(clean.x, y.x, from * c, to * c);
}

// How an output keeps the music, third-octave band by band (25 Hz to 16
// kHz): over the bands where the music stands at least 10 dB above the
// noise (the input minus the music), how many stay within 1 dB of the
// music's level and the farthest off; and the band below 200 Hz: the
// output's level against the music's, and the error's against the music.
struct BandCheck {
    int bands = 0, within = 0;
    double worstDb = 0.0, bassDb = 0.0, bassErrorDb = 0.0;
};

BandCheck CheckBands(const Sound& clean, const Sound& in, const Sound& out, std::size_t from, std::size_t to)
{
    const auto s = LongSpectrum(clean, nullptr, from, to), n = LongSpectrum(in, &clean, from, to), y = LongSpectrum(out, nullptr, from, to),
               e = LongSpectrum(out, &clean, from, to);
    BandCheck r;
    for (int k = -16; k <= 12; ++k) {
        const double centre = 1000.0 * std::pow(2.0, k / 3.0), lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        const double ps = BandPower(s, lo, hi), pn = BandPower(n, lo, hi), py = BandPower(y, lo, hi);
        if (!(ps >= 10.0 * pn) || !(ps > 0.0)) continue;
        ++r.bands;
        const double db = 10.0 * std::log10(py / ps);
        if (std::abs(db) <= 1.0) ++r.within;
        if (std::abs(db) > std::abs(r.worstDb)) r.worstDb = db;
    }
    const double bass = BandPower(s, 20.0, 200.0);
    r.bassDb = 10.0 * std::log10(BandPower(y, 20.0, 200.0) / bass);
    r.bassErrorDb = 10.0 * std::log10(BandPower(e, 20.0, 200.0) / bass);
    return r;
}

// The best a 2048-point short-time gain does with signal and noise known
// (or the signal and the noise's spectrum: `noisePsd`), channel by channel.
Sound OracleSound(const Sound& clean, const Sound& in, bool noisePsd = false)
{
    Sound out = clean;
    for (int ch = 0; ch < clean.channels; ++ch) {
        const auto s = Channel(clean, ch);
        auto n = Channel(in, ch);
        for (std::size_t i = 0; i < n.size(); ++i) n[i] -= s[i];
        const auto y = OracleGain(s, n, noisePsd);
        for (std::size_t i = 0; i < y.size(); ++i) out.x[i * static_cast<std::size_t>(clean.channels) + static_cast<std::size_t>(ch)] = y[i];
    }
    return out;
}

void RecordSideTable(const std::string& dir, int seconds)
{
    std::printf("\nCleaning wizard on a record-like side (music rendered from MIDI at -24 dBFS RMS, crackle, white hiss at -45 dBFS RMS;\n%d s stereo): "
                "SNR against the clean music in dB: the input, the default chain for the connection, the same without noise reduction,\n"
                "the same with the noise's own spectrum for its profile (\"true\"), the bound of a 2048-point gain that knows music and\n"
                "noise, and of one that knows the music and the noise's spectrum (\"psd\"); third-octave bands where the music stands\n"
                "10 dB above the noise: how many, how many within 1 dB of the music's level, the farthest off in dB; below 200 Hz:\n"
                "output level and error level against the music in dB; \"np\": the noise reduction without a profile\n", seconds);
    std::printf("%-20s %7s | %6s %6s %6s %6s %6s %6s | %5s %6s %7s | %7s %7s\n", "piece", "conn", "in", "chain", "no NR", "true", "bound", "psd",
                "bands", "within", "worst", "<200 Hz", "<200err");
    for (const char* piece : kPieces) {
        Sound music = RenderMidi(dir, piece, 5.0, seconds, 0.89);
        // A side cut at a modest level: the music's RMS at -24 dBFS.
        if (!music.x.empty()) {
            const double gain = std::pow(10.0, -24.0 / 20.0) / Rms(music.x.data(), music.x.size());
            for (float& v : music.x) v = static_cast<float>(v * gain);
        }
        if (music.x.empty()) {
            std::printf("%-20s (not rendered: fluidsynth, the sound font or the MIDI file is missing)\n", piece);
            continue;
        }
        const Sound in = RecordSide(music, -45.0, 7);
        Sound noise = in;
        for (std::size_t i = 0; i < noise.x.size(); ++i) noise.x[i] -= music.x[i];
        const std::size_t from = kRate / 2, to = music.Frames() - kRate / 2;
        const double inSnr = SnrDb(music, in, from, to);
        const double bound = SnrDb(music, OracleSound(music, in), from, to);
        const double psdBound = SnrDb(music, OracleSound(music, in, true), from, to);
        for (int connection : {kConnectionDirect, kConnectionTape}) {
            const Sound plain = WizardChain(in, connection, false);
            const double trueSnr = SnrDb(music, WizardChain(in, connection, true, true, &noise), from, to);
            // The chain as it is, and with a noise reduction that got no
            // profile (the analysis was cancelled).
            for (bool profile : {true, false}) {
                const Sound out = WizardChain(in, connection, true, profile);
                const BandCheck b = CheckBands(music, in, out, from, to);
                std::printf("%-20s %4d%s | %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f | %5d %6d %7.2f | %7.2f %7.1f\n", piece, connection, profile ? "   " : " np",
                            inSnr, SnrDb(music, out, from, to), SnrDb(music, plain, from, to), trueSnr, bound, psdBound, b.bands, b.within,
                            b.worstDb, b.bassDb, b.bassErrorDb);
                std::fflush(stdout);
            }
        }
    }
}

// A steady tone under noise through the automatic noise analysis and the
// noise reduction at its defaults: the tone's level change and the noise's
// (the output less its part at the tone's frequency).
void SteadyToneTable()
{
    std::printf("\nSteady tone through the automatic noise analysis and the noise reduction at its defaults (10 s mono; level\n"
                "changes in dB of the tone and of the noise around it)\n");
    std::printf("%-8s %7s %-6s %7s | %7s %7s\n", "tone Hz", "dBFS", "noise", "dBFS", "tone", "noise");
    struct Row { double hz, toneDb; int noise; double noiseDb; };
    for (const Row& r : {Row{1000.0, -20.0, 4, -50.0}, Row{100.0, -20.0, 4, -50.0}, Row{60.0, -30.0, 5, -50.0}, Row{5000.0, -30.0, 5, -45.0},
                         Row{440.0, -40.0, 4, -50.0}}) {
        const std::size_t n = 10 * kRate;
        const auto tone = Generate(0, r.hz, r.toneDb, n), noise = Generate(r.noise, 1000.0, r.noiseDb, n);
        Sound in;
        in.x.resize(n);
        for (std::size_t i = 0; i < n; ++i) in.x[i] = tone[i] + noise[i];
        auto nr = MakeFor(CLSID_NoiseReduction, 1);
        AutomaticProfile(in, nr);
        const auto y = Run(nr, in.x);
        const std::size_t from = kRate, len = 8 * kRate;
        // The noise: the signal less its component at the tone's frequency.
        const auto noiseDb = [&](const std::vector<float>& v) {
            std::complex<double> acc = 0.0;
            for (std::size_t i = 0; i < len; ++i) acc += static_cast<double>(v[from + i]) * std::polar(1.0, -kTwoPi * r.hz * static_cast<double>(i) / kRate);
            acc *= 2.0 / static_cast<double>(len);
            double e = 0.0;
            for (std::size_t i = 0; i < len; ++i) {
                const double t = std::real(acc * std::polar(1.0, kTwoPi * r.hz * static_cast<double>(i) / kRate));
                e += std::pow(v[from + i] - t, 2);
            }
            return 10.0 * std::log10(e / static_cast<double>(len));
        };
        std::printf("%-8.0f %7.0f %-6s %7.0f | %7.2f %7.1f\n", r.hz, r.toneDb, r.noise == 4 ? "white" : "pink", r.noiseDb,
                    ToneDb(y, r.hz, from, len) - ToneDb(in.x, r.hz, from, len), noiseDb(y) - noiseDb(in.x));
        std::fflush(stdout);
    }
}

// The limit of AR interpolation for the declipper: each channel in blocks
// of 4096 frames with 1024 frames of context each side, every clipped
// sample of the window rebuilt (beyond the clip level on its side) with an
// order-256 model estimated on the clean music of the same window, its
// floor measured. The squared error over the clipped samples.
double DeclipOracleError(const Sound& music, const Sound& clipped, float clip)
{
    constexpr int kBlock = 4096, kContext = 1024, kOrder = 256;
    const auto frames = static_cast<int>(music.Frames());
    fx::ArScratch scratch;
    scratch.Reserve(kBlock + 2 * kContext, kBlock + 2 * kContext);
    double error = 0.0;
    double a[fx::kMaxArOrder + 1];
    for (int ch = 0; ch < music.channels; ++ch) {
        const auto clean = Channel(music, ch), cut = Channel(clipped, ch);
        for (int b = 0; b < frames; b += kBlock) {
            const int lo = std::max(0, b - kContext), hi = std::min(frames, b + kBlock + kContext), n = hi - lo;
            std::vector<unsigned char> missing(static_cast<std::size_t>(n));
            bool any = false;
            for (int t = lo; t < hi; ++t) {
                missing[static_cast<std::size_t>(t - lo)] = std::abs(clean[static_cast<std::size_t>(t)]) > clip ? 1 : 0;
                any = any || (missing[static_cast<std::size_t>(t - lo)] && t >= b && t < b + kBlock);
            }
            if (!any) continue;
            double floor = 0.0;
            std::vector<float> y(cut.begin() + lo, cut.begin() + hi);
            if (fx::EstimateArCovariance(clean.data() + lo, nullptr, n, kOrder, 2 * kOrder, a, scratch, &floor))
                fx::InterpolateAr(y.data(), missing.data(), n, a, kOrder, scratch, clip);
            for (int t = b; t < std::min(frames, b + kBlock); ++t)
                if (missing[static_cast<std::size_t>(t - lo)]) error += std::pow(static_cast<double>(y[static_cast<std::size_t>(t - lo)]) - clean[static_cast<std::size_t>(t)], 2);
        }
    }
    return error;
}

// The declipper at its defaults on music (peak 1.0) clipped at a level:
// the error over the clipped samples before and after, and the output's
// peak (the music's is 1.0).
void DeclipTable(const std::string& dir)
{
    std::printf("\nDeclipper at its defaults on music rendered from MIDI (20 s stereo, peak 1.0) clipped at a level: error over the\n"
                "clipped samples against the music in dB (clipped, declipped, the change), share of samples clipped, output peak;\n"
                "\"oracle\": every clipped sample rebuilt with an order-256 model of the clean music (4096 frames at a time, 1024 each\n"
                "side), its error in dB and its change against the clipped input (-3 and -6 dBFS only)\n");
    std::printf("%-20s %6s | %8s %8s %8s | %7s %6s | %8s %8s\n", "piece", "clip", "clipped", "rebuilt", "change", "share", "peak", "oracle",
                "change");
    for (const char* piece : kPieces) {
        const Sound music = RenderMidi(dir, piece, 5.0, 20.0, 1.0);
        if (music.x.empty()) continue;
        for (double clipDb : {-3.0, -6.0, -12.0}) {
            const float clip = static_cast<float>(std::pow(10.0, clipDb / 20.0));
            Sound in = music;
            std::size_t count = 0;
            for (float& v : in.x)
                if (std::abs(v) > clip) {
                    v = std::copysign(clip, v);
                    ++count;
                }
            auto e = MakeFor(CLSID_Declipper, music.channels);
            const auto y = Run(e, in.x);
            double before = 0.0, after = 0.0, peak = 0.0;
            for (std::size_t i = 0; i < music.x.size(); ++i) {
                peak = std::max(peak, static_cast<double>(std::abs(y[i])));
                if (std::abs(music.x[i]) <= clip) continue;
                before += std::pow(static_cast<double>(in.x[i]) - music.x[i], 2);
                after += std::pow(static_cast<double>(y[i]) - music.x[i], 2);
            }
            const double oracle = clipDb > -10.0 ? DeclipOracleError(music, in, clip) : 0.0;
            std::printf("%-20s %6.0f | %8.1f %8.1f %8.1f | %6.2f%% %6.2f", piece, clipDb, 10.0 * std::log10(before), 10.0 * std::log10(after),
                        10.0 * std::log10(after / before), 100.0 * static_cast<double>(count) / static_cast<double>(music.x.size()), peak);
            if (oracle > 0.0) std::printf(" | %8.1f %8.1f\n", 10.0 * std::log10(oracle), 10.0 * std::log10(oracle / before));
            else std::printf(" | %8s %8s\n", "-", "-");
            std::fflush(stdout);
        }
    }
}

// Processor time (user and system) of this process, and of its children
// that have ended: the speed rows compare work done, which a loaded machine
// changes far less than wall-clock time.
double OwnCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
double ChildrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + 1e-6 * static_cast<double>(v.tv_usec); };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Speed of the noise reduction against sox noisered on the same 60 s of
// stereo music under hiss: ours with a profile and without, sox with its
// profile of the same audio; processor seconds of the whole run (sox's
// with reading and writing its files), and ours over sox's.
void DenoiseSpeedTable(const std::string& dir)
{
    std::printf("\nNoise reduction speed against sox noisered (60 s stereo music under hiss at -45 dBFS; processor seconds, best of\n"
                "three, and ours / sox)\n");
    std::printf("%-20s | %7s %7s %7s | %7s %7s\n", "piece", "sox", "profile", "none", "prof/sox", "none/sox");
    for (const char* piece : kPieces) {
        const Sound music = RenderMidi(dir, piece, 5.0, 60.0, 0.89);
        if (music.x.empty()) continue;
        const Sound in = RecordSide(music, -45.0, 9);
        const std::string path = dir + "/speed.wav", out = dir + "/speed-out.wav", prof = dir + "/speed.prof";
        {
            SNDFILE* f = CreateWav(path, kRate, in.channels, SF_FORMAT_FLOAT);
            sf_writef_float(f, in.x.data(), static_cast<sf_count_t>(in.Frames()));
            sf_close(f);
        }
        RunQuietly({"sox", path, "-n", "noiseprof", prof});
        double best[3] = {1e9, 1e9, 1e9};
        for (int round = 0; round < 3; ++round) {
            double t0 = ChildrenCpuSeconds();
            RunQuietly({"sox", path, out, "noisered", prof, "0.5"});
            best[0] = std::min(best[0], ChildrenCpuSeconds() - t0);
            auto withProfile = MakeFor(CLSID_NoiseReduction, in.channels);
            AutomaticProfile(in, withProfile);
            t0 = OwnCpuSeconds();
            Run(withProfile, in.x);
            best[1] = std::min(best[1], OwnCpuSeconds() - t0);
            auto without = MakeFor(CLSID_NoiseReduction, in.channels);
            t0 = OwnCpuSeconds();
            Run(without, in.x);
            best[2] = std::min(best[2], OwnCpuSeconds() - t0);
        }
        std::printf("%-20s | %7.2f %7.2f %7.2f | %7.2f %7.2f\n", piece, best[0], best[1], best[2], best[1] / best[0], best[2] / best[0]);
        std::fflush(stdout);
    }
}

// Speech from espeak-ng under pink noise at 0 dB SNR: the noise table's
// measures with the lead-in's profile and without one.
void SpeechTable(const std::string& dir)
{
    std::printf("\nSpeech (espeak-ng) under pink noise at 0 dB SNR, ours at level 1 (SNR gain in dB with the lead-in's profile and\n"
                "without one; the noise-only lead-in's level change and the change of its spectral flatness in dB)\n");
    const Sound speech = Speak(dir,
                               "The quick brown fox jumps over the lazy dog. A record player turns at thirty three and a third "
                               "revolutions a minute, and every scratch on the old disc comes back as a click.",
                               0.5);
    if (speech.x.empty() || speech.Frames() < NoiseRow::kBody) {
        std::printf("(not made: espeak-ng or sox is missing)\n");
        return;
    }
    NoiseRow r;
    r.kind = 1;
    r.s.assign(NoiseRow::kN, 0.0f);
    std::copy_n(speech.x.begin(), NoiseRow::kBody, r.s.begin() + static_cast<std::ptrdiff_t>(NoiseRow::kLead));
    const double sigRms = Rms(r.s.data() + NoiseRow::kLead, NoiseRow::kBody);
    const auto nz = Generate(5, 1000.0, 0.0, NoiseRow::kN);
    const double scale = sigRms / Rms(nz.data(), NoiseRow::kN);
    r.noise.resize(NoiseRow::kN);
    r.x.resize(NoiseRow::kN);
    for (std::size_t i = 0; i < NoiseRow::kN; ++i) {
        r.noise[i] = static_cast<float>(nz[i] * scale);
        r.x[i] = r.s[i] + r.noise[i];
    }
    const auto withProfile = Denoise(r, true), without = Denoise(r, false);
    std::printf("%-12s | %8s %8s | %7s %7s | %7s %7s\n", "", "prof dB", "none dB", "lead p", "lead n", "lflat p", "lflat n");
    std::printf("%-12s | %8.1f %8.1f | %7.1f %7.1f | %7.1f %7.1f\n", "speech", r.Gain(withProfile), r.Gain(without), r.LeadDb(withProfile),
                r.LeadDb(without), r.LeadFlat(withProfile), r.LeadFlat(without));
}

// Music-like test material as in the tests; voices x harmonics sets how dense.
std::vector<float> MusicLike(std::size_t n, int voices, int harmonics, unsigned seed, double noiseRms = 1e-5)
{
    std::mt19937 rng(seed);
    const double notes[] = {196.0, 220.0, 246.9, 261.6, 293.7, 329.6, 349.2, 392.0, 440.0, 493.9};
    std::uniform_int_distribution<int> pick(0, 9);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> v(n, 0.0);
    const std::size_t noteFrames = kRate / 2;
    for (int voice = 0; voice < voices; ++voice) {
        double f = 0.0, phase = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % noteFrames == 0) f = notes[pick(rng)] * (voice + 1) * 0.5;
            const std::size_t inNote = i % noteFrames;
            const double edge = std::min({1.0, static_cast<double>(inNote) / (0.010 * kRate), static_cast<double>(noteFrames - inNote) / (0.020 * kRate)});
            const double env = (0.5 - 0.5 * std::cos(std::numbers::pi * edge)) * std::exp(-2.0 * static_cast<double>(inNote) / kRate);
            phase += kTwoPi * f / kRate;
            double s = 0.0;
            for (int h = 1; h <= harmonics; ++h) s += std::sin(h * phase) / h;
            v[i] += env * s;
        }
    }
    double m = 0.0;
    for (double x : v) m = std::max(m, std::abs(x));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(v[i] * 0.6 / m + noiseRms * noise(rng));
    return out;
}

// Where the repair stands against the best a least-squares AR interpolation
// can do: the click table's gaps of up to 2 ms, given exactly, in the clean
// dense material, with clean context on both sides; the model (covariance
// method) of each order from `context` frames each side. Over the noise
// floor of the material (the bench's is 1e-5 RMS, -95 dB under its peak).
void OracleTable(int seconds)
{
    std::printf("\nAR interpolation oracle (3 voices x 6 harm.; the click table's gaps up to 2 ms, exact, clean context;\n"
                "share within -40 dB of the original over the gap and median, all gaps and those in steady notes)\n");
    std::printf("%-10s %7s %6s | %8s %10s | %8s %10s\n", "floor", "context", "order", "all", "median", "steady", "median");
    const std::size_t n = static_cast<std::size_t>(seconds) * kRate;
    // The click table's positions and lengths.
    struct Gap { std::size_t at; int length; bool steady; };
    std::vector<Gap> gaps;
    {
        std::mt19937 rng(22);
        std::uniform_int_distribution<int> len(1, 100), jitter(-1000, 1000);
        std::uniform_real_distribution<double> amp(0.05, 0.5);
        for (std::size_t at = 3000; at + 4000 < n; at += 4000 + static_cast<std::size_t>(jitter(rng) + 1000)) {
            const int l = len(rng);
            amp(rng);
            rng();
            const std::size_t note = kRate / 2, margin = kRate / 40, in = at % note;
            if (l <= kRate * 2 / 1000) gaps.push_back({at, l, in > margin && in + static_cast<std::size_t>(l) + margin < note});
        }
    }
    struct Row { double floor; int context, order; };
    const Row rows[] = {{1e-5, 1024, 64}, {1e-5, 1024, 128}, {1e-5, 1024, 256}, {1e-5, 2048, 256}, {1e-6, 1024, 128},
                        {1e-6, 1024, 256}, {1e-7, 1024, 128}, {1e-7, 1024, 256}, {0.0, 1024, 128}, {0.0, 1024, 256}};
    double lastFloor = -1.0;
    std::vector<float> clean;
    fx::ArScratch scratch;
    scratch.Reserve(2 * 2048 + 100, 100);
    for (const Row& r : rows) {
        if (r.floor != lastFloor) clean = MusicLike(n, 3, 6, 21, r.floor);
        lastFloor = r.floor;
        std::vector<double> all, steady;
        for (const Gap& g : gaps) {
            const std::size_t lo = g.at - static_cast<std::size_t>(r.context), hi = g.at + static_cast<std::size_t>(g.length + r.context);
            const int len = static_cast<int>(hi - lo);
            std::vector<float> seg(clean.begin() + static_cast<std::ptrdiff_t>(lo), clean.begin() + static_cast<std::ptrdiff_t>(hi));
            std::vector<unsigned char> missing(static_cast<std::size_t>(len), 0), usable(static_cast<std::size_t>(len), 1);
            for (int i = r.context; i < r.context + g.length; ++i) {
                missing[static_cast<std::size_t>(i)] = 1;
                usable[static_cast<std::size_t>(i)] = 0;
                seg[static_cast<std::size_t>(i)] = 0.0f;
            }
            double a[fx::kMaxArOrder + 1];
            if (!fx::EstimateArCovariance(seg.data(), usable.data(), len, r.order, 2 * r.order, a, scratch) ||
                !fx::InterpolateAr(seg.data(), missing.data(), len, a, r.order, scratch))
                std::fill(seg.begin(), seg.end(), 0.0f);
            double err = 0.0, sig = 1e-30;
            for (int i = 0; i < g.length; ++i) {
                const double c = clean[g.at + static_cast<std::size_t>(i)];
                err += std::pow(seg[static_cast<std::size_t>(r.context + i)] - c, 2);
                sig += c * c;
            }
            all.push_back(10.0 * std::log10(std::max(err, 1e-30) / sig));
            if (g.steady) steady.push_back(all.back());
        }
        const auto share = [](const std::vector<double>& v) {
            return 100.0 * static_cast<double>(std::count_if(v.begin(), v.end(), [](double d) { return d <= -40.0; })) / static_cast<double>(v.size());
        };
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        char floorText[16];
        std::snprintf(floorText, sizeof floorText, r.floor > 0.0 ? "%.0e" : "none", r.floor);
        std::printf("%-10s %7d %6d | %7.0f%% %7.1f dB | %7.0f%% %7.1f dB\n", floorText, r.context, r.order, share(all), median(all), share(steady),
                    median(steady));
        std::fflush(stdout);
    }
}

struct Click {
    std::size_t at;
    int length;
};

// Clicks of 1 to 100 samples, random amplitude 0.05..0.5 and sign, every ~90 ms.
std::vector<Click> AddClicks(std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::mt19937 rng(22);
    std::uniform_int_distribution<int> len(1, 100), jitter(-1000, 1000);
    std::uniform_real_distribution<double> amp(0.05, 0.5);
    std::vector<Click> clicks;
    for (std::size_t at = 3000; at + 4000 < n; at += 4000 + static_cast<std::size_t>(jitter(rng) + 1000)) {
        const int l = len(rng);
        const double a = amp(rng) * (rng() & 1 ? 1.0 : -1.0);
        for (int i = 0; i < l; ++i) x[at + i] += static_cast<float>(a * std::exp(-3.0 / l * i) * (i % 3 == 2 ? -0.5 : 1.0));
        clicks.push_back({at, l});
    }
    return clicks;
}

void ClickTable(int seconds)
{
    std::printf("\nClick filter (default settings; clicks of 1..100 samples, random amplitude 0.05..0.5, every ~90 ms)\n");
    std::printf("%-22s %7s %9s %12s %12s %10s %13s %10s %10s\n", "material", "clicks", "detected", "false/min", "<=2ms median", "<=-40 dB",
                "known median", "<=-40 dB", "steady");
    for (auto [voices, harmonics] : {std::pair{2, 4}, std::pair{3, 6}}) {
        const std::size_t n = static_cast<std::size_t>(seconds) * kRate;
        const auto clean = MusicLike(n, voices, harmonics, 21);
        auto x = clean;
        const auto clicks = AddClicks(x);
        auto e = Make(CLSID_ClickFilter);
        const auto y = Run(e, x);
        int detected = 0;
        std::vector<double> shortDb, steadyDb;
        for (const Click& c : clicks) {
            bool touched = false;
            double err = 0.0, sig = 1e-12;
            for (int i = 0; i < c.length; ++i) {
                touched = touched || y[c.at + i] != x[c.at + i];
                err += std::pow(static_cast<double>(y[c.at + i]) - clean[c.at + i], 2);
                sig += std::pow(static_cast<double>(clean[c.at + i]), 2);
            }
            detected += touched;
            if (c.length <= kRate * 2 / 1000) {
                shortDb.push_back(10.0 * std::log10(err / sig));
                // Notes change every half second; a click within 25 ms of a
                // change sits where the audio around it is not one steady sound.
                const std::size_t note = kRate / 2, margin = kRate / 40, in = c.at % note;
                if (in > margin && in + static_cast<std::size_t>(c.length) + margin < note) steadyDb.push_back(shortDb.back());
            }
        }
        const auto cleanOut = Run(e, clean);
        int falses = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (cleanOut[i] != clean[i]) {
                ++falses;
                i += kRate / 100;
            }
        // The same clicks repaired where they are known to be (Interpolate),
        // which separates the model's repair from the detection's extent.
        std::vector<double> knownDb, knownByClick;
        {
            auto interp = e.As<IInterpolator>();
            for (const Click& c : clicks) {
                if (c.length > static_cast<int>(kRate * 2 / 1000)) continue;
                const std::size_t from = c.at > 12000 ? c.at - 12000 : 0, to = std::min(n, c.at + 12000 + c.length);
                SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(to - from));
                void* d = nullptr;
                SafeArrayAccessData(a, &d);
                std::copy(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to), static_cast<float*>(d));
                SafeArrayUnaccessData(a);
                interp->Interpolate(a, static_cast<LONG>(c.at - from), static_cast<LONG>(c.at - from + c.length), 1);
                SafeArrayAccessData(a, &d);
                const float* r = static_cast<const float*>(d);
                double err = 0.0, sig = 1e-12;
                for (int i = 0; i < c.length; ++i) {
                    err += std::pow(static_cast<double>(r[c.at - from + i]) - clean[c.at + i], 2);
                    sig += std::pow(static_cast<double>(clean[c.at + i]), 2);
                }
                SafeArrayUnaccessData(a);
                SafeArrayDestroy(a);
                knownDb.push_back(10.0 * std::log10(err / sig));
            }
            knownByClick = knownDb;
            std::sort(knownDb.begin(), knownDb.end());
        }
        // SV_BENCH_CLICK_DUMP lists the steady-note clicks of up to 2 ms whose
        // detected repair misses -40 dB: where the click is, the frames the
        // filter changed around it, and both repairs' errors.
        if (std::getenv("SV_BENCH_CLICK_DUMP")) {
            std::size_t k = 0;
            for (const Click& c : clicks) {
                if (c.length > static_cast<int>(kRate * 2 / 1000)) continue;
                const double known = knownByClick[k++];
                const std::size_t note = kRate / 2, margin = kRate / 40, in = c.at % note;
                if (!(in > margin && in + static_cast<std::size_t>(c.length) + margin < note)) continue;
                double err = 0.0, sig = 1e-12;
                for (int i = 0; i < c.length; ++i) {
                    err += std::pow(static_cast<double>(y[c.at + i]) - clean[c.at + i], 2);
                    sig += std::pow(static_cast<double>(clean[c.at + i]), 2);
                }
                const double db = 10.0 * std::log10(err / sig);
                if (db <= -40.0) continue;
                int first = 1 << 30, last = -(1 << 30);
                for (int i = -200; i < c.length + 200; ++i) {
                    const std::size_t j = c.at + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i));
                    if (y[j] != x[j]) {
                        first = std::min(first, i);
                        last = std::max(last, i);
                    }
                }
                std::printf("  at %9zu (%5.3f s in note) len %3d: changed [%d, %d] detected %6.1f dB known %6.1f dB\n", c.at,
                            static_cast<double>(in) / kRate, c.length, first, last + 1, db, known);
            }
        }
        std::sort(shortDb.begin(), shortDb.end());
        const auto share = [](const std::vector<double>& v) {
            return static_cast<double>(std::count_if(v.begin(), v.end(), [](double d) { return d <= -40.0; })) / static_cast<double>(v.size());
        };
        const double within = share(shortDb);
        char name[64];
        std::snprintf(name, sizeof name, "%d voices x %d harm.", voices, harmonics);
        std::printf("%-22s %7zu %8.1f%% %12.2f %10.1f dB %9.0f%% %10.1f dB %9.0f%% %9.0f%%\n", name, clicks.size(), 100.0 * detected / clicks.size(),
                    falses * 60.0 / seconds, shortDb[shortDb.size() / 2], 100.0 * within, knownDb[knownDb.size() / 2], 100.0 * share(knownDb),
                    100.0 * share(steadyDb));
        std::fflush(stdout);
    }
}

void SpeedTable()
{
    std::printf("\nSpeed (mono 44.1 kHz, 60 s of music-like audio; times real time)\n");
    const auto x = MusicLike(60 * kRate, 2, 4, 5);
    const std::pair<const char*, const CLSID*> effects[] = {{"Noise Reduction", &CLSID_NoiseReduction},
                                                            {"Click Filter", &CLSID_ClickFilter},
                                                            {"Declipper", &CLSID_Declipper},
                                                            {"High Frequency Rebirth", &CLSID_HighFrequencyRebirth}};
    for (const auto& [name, clsid] : effects) {
        auto e = Make(*clsid);
        const double t0 = Now();
        Run(e, x);
        std::printf("%-24s %8.1f x\n", name, 60.0 / (Now() - t0));
    }
    // Repairs cost per click: the dense material with clicks every ~90 ms.
    auto clicked = MusicLike(60 * kRate, 3, 6, 21);
    AddClicks(clicked);
    auto e = Make(CLSID_ClickFilter);
    const double t0 = Now();
    Run(e, clicked);
    std::printf("%-24s %8.1f x (11 clicks a second)\n", "Click Filter", 60.0 / (Now() - t0));
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    EngineEffectsRegisterClasses();
    DspSelectCpuVariant(); // the kernels the program runs with
    const std::string folder = NewBenchFolder("sv-restoration-bench");
    const char* dir = folder.c_str();
    if (folder.empty()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // An optional second argument runs one table: "noise" (with the table
    // without a profile after it), "noprofile", "clicks", "oracle" or "speed".
    const std::string only = argc > 2 ? argv[2] : "";
    if (only.empty() || only == "noise") NoiseReductionTable(dir);
    if (only.empty() || only == "noise" || only == "noprofile") NoProfileTable();
    // "music": the cleaning wizard, the automatic floor, the declipper and
    // the noise reduction's speed on rendered music, and speech.
    if (only.empty() || only == "music" || only == "side") RecordSideTable(dir, std::min(seconds, 60));
    if (only.empty() || only == "music" || only == "tone") SteadyToneTable();
    if (only.empty() || only == "music" || only == "declip") DeclipTable(dir);
    if (only.empty() || only == "music" || only == "nrspeed") DenoiseSpeedTable(dir);
    if (only.empty() || only == "music" || only == "speech") SpeechTable(dir);
    if (only.empty() || only == "clicks") ClickTable(seconds);
    if (only.empty() || only == "oracle") OracleTable(seconds);
    if (only.empty() || only == "speed") SpeedTable();
    std::filesystem::remove_all(dir);
    return 0;
}
