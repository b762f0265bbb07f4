// The pages of the time, pitch and space effects: what each draws (the
// time map of a stretch, the pitch map of a transposition, the voices of a
// harmony, the repeats of an echo, the decay of a reverb, the envelope of an
// impulse response, the sweep of a chorus or flanger) and what dragging it
// sets. The convolution reverb's page also opens its impulse-response file
// and says why one did not open.
#include <cmath>
#include <memory>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/stattext.h>

#include "engineeffects/effect_params.h"
#include "engineeffects/time_space_params.h"
#include "page_layout.h"
#include "win32/bstr.h"

namespace sv::fx {

namespace {

constexpr double kA4Hz = 440.0;
constexpr int kEnvelopePoints = 512;

std::vector<int> Rows(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// A narrow peak of `db` at `hz` on a log frequency axis, -200 elsewhere.
double Spike(double x, double hz, double db) { return std::abs(std::log2(x / hz)) < 0.012 ? db : -200.0; }

void TimeStretchLayout(PageLayout& s)
{
    // Where a moment of the input lands in the output (10 s of input).
    s.plot = {false, 0, 10, 0, 40, "s in", "s out", true,
              [](const float* v, double x, int) { return x * v[stretch::kLengthPercent] / 100.0; }};
    s.handles = [](const float* v, int) { return std::vector<Handle>{{10.0, 10.0 * v[stretch::kLengthPercent] / 100.0}}; };
    s.drag = [](IEffectParameters* e, int, int, double, double y) {
        e->SetParameter(stretch::kLengthPercent, static_cast<float>(y * 10.0));
    };
}

void TransposeLayout(PageLayout& s)
{
    // Every note moves by the same interval: the line beside the diagonal.
    s.plot = {false, -24, 24, -48, 48, "semitones in", "semitones out", true, [](const float* v, double x, int) {
                  return x + v[transpose::kSemitones] + v[transpose::kCents] / 100.0;
              }};
    s.handles = [](const float* v, int) {
        return std::vector<Handle>{{0.0, v[transpose::kSemitones] + v[transpose::kCents] / 100.0}};
    };
    s.drag = [](IEffectParameters* e, int, int, double, double y) {
        const double whole = std::round(y);
        e->SetParameter(transpose::kSemitones, static_cast<float>(whole));
        e->SetParameter(transpose::kCents, static_cast<float>(std::round((y - whole) * 100.0)));
    };
}

void HarmonizerLayout(PageLayout& s)
{
    using namespace harmonizer;
    // An A4 and the voices it gets, each at its level.
    s.plot = {true, 100, 2000, -60, 6, "Hz (for an A at 440 Hz)", "dB", false, [](const float* v, double x, int) {
                  double y = Spike(x, kA4Hz, v[kDryDb]);
                  for (int k = 0; k < static_cast<int>(v[kVoiceCount]); ++k)
                      y = std::max(y, Spike(x, kA4Hz * std::pow(2.0, v[VoiceIndex(k, kSemitones)] / 12.0), v[VoiceIndex(k, kLevelDb)]));
                  return y;
              }};
    // Every voice can be set up before it is switched on by the count.
    s.choices = [](const float*, int) {
        std::vector<std::string> c{"Voices and dry"};
        for (int k = 0; k < kMaxVoices; ++k) c.push_back("Voice " + std::to_string(k + 1));
        return c;
    };
    s.rows = [](const float*, int choice, int) {
        if (choice == 0) return std::vector<int>{kVoiceCount, kDryDb, kFormants};
        return Rows(VoiceIndex(choice - 1, 0), VoiceIndex(choice, 0));
    };
    s.handles = [](const float* v, int choice) {
        std::vector<Handle> h;
        if (choice > 0)
            h.push_back({kA4Hz * std::pow(2.0, v[VoiceIndex(choice - 1, kSemitones)] / 12.0), v[VoiceIndex(choice - 1, kLevelDb)]});
        return h;
    };
    s.drag = [](IEffectParameters* e, int choice, int, double x, double y) {
        if (choice <= 0) return;
        e->SetParameter(VoiceIndex(choice - 1, kSemitones), static_cast<float>(std::round(12.0 * std::log2(x / kA4Hz))));
        e->SetParameter(VoiceIndex(choice - 1, kLevelDb), static_cast<float>(y));
    };
}

void EchoLayout(PageLayout& s)
{
    // The repeats of an impulse at 1 kHz over three seconds.
    s.plot = {false, 0, 3, -60, 6, "s", "dB", false, [](const float* v, double x, int rate) {
                  const double d = v[echo::kDelayMs] / 1000.0;
                  const int k = static_cast<int>(std::lround(x / d));
                  if (std::abs(x - k * d) > 0.006) return -200.0;
                  if (k == 0) return static_cast<double>(v[echo::kDryDb]);
                  return EchoRepeatDb(v, k, 1000.0, rate);
              }};
    s.handles = [](const float* v, int) {
        return std::vector<Handle>{{v[echo::kDelayMs] / 1000.0, v[echo::kWetDb]}};
    };
    s.drag = [](IEffectParameters* e, int, int, double x, double y) {
        e->SetParameter(echo::kDelayMs, static_cast<float>(x * 1000.0));
        e->SetParameter(echo::kWetDb, static_cast<float>(y));
    };
}

void ReverbLayout(PageLayout& s)
{
    using namespace reverb;
    // The late tail's level after an impulse: silence for the pre-delay,
    // then the decay down to -60 dB at the decay time.
    s.plot = {false, 0, 8, -80, 6, "s", "dB", false, [](const float* v, double x, int) {
                  const double pre = v[kPreDelayMs] / 1000.0;
                  if (x < pre) return x < 0.004 ? static_cast<double>(v[kDryDb]) : -200.0;
                  return ReverbTailDb(v, x - pre);
              }};
    s.handles = [](const float* v, int) {
        return std::vector<Handle>{{v[kPreDelayMs] / 1000.0 + v[kDecaySeconds], ReverbTailDb(v, v[kDecaySeconds])}};
    };
    s.drag = [](IEffectParameters* e, int, int, double x, double) {
        float pre = 0.0f;
        e->GetParameter(kPreDelayMs, &pre);
        e->SetParameter(kDecaySeconds, static_cast<float>(std::max(0.1, x - pre / 1000.0)));
    };
}

void ModulationLayout(PageLayout& s, double topMs)
{
    // The first voice's delay over four seconds.
    s.plot = {false, 0, 4, 0, topMs, "s", "ms delay", false,
              [](const float* v, double x, int) { return ModulationDelayMs(v, 0, x); }};
}

std::string Text(BSTR b)
{
    std::string s = BstrToUtf8(b);
    SysFreeString(b);
    return s;
}

void ConvolutionLayout(PageLayout& s)
{
    // The response's envelope, filled from the effect when the page is made
    // and after each file chosen.
    auto envelope = std::make_shared<std::vector<float>>();
    s.plot = {false, 0, 1, -72, 12, "of the response", "dB", false, [envelope](const float* v, double x, int) {
                  if (envelope->empty()) return -200.0;
                  const auto i = static_cast<std::size_t>(std::clamp(x, 0.0, 1.0) * static_cast<double>(envelope->size() - 1));
                  const double peak = (*envelope)[i];
                  return peak > 0.0 ? 20.0 * std::log10(peak) + v[convolution::kWetDb] : -200.0;
              }};
    s.extra = [envelope](wxWindow* panel, IAudioTransform* effect, int top, std::function<void()> changed) {
        CComPtr<IImpulseResponse> ir;
        if (effect) ir = CComPtr<IAudioTransform>(effect).As<IImpulseResponse>();
        auto* open = new wxButton(panel, wxID_OPEN, "Open impulse response...", wxPoint(8, top - 2));
        auto* status = new wxStaticText(panel, wxID_ANY, "", wxPoint(open->GetSize().x + 16, top + 4), wxSize(330, -1),
                                        wxST_ELLIPSIZE_MIDDLE);
        // What the label shows now: the path and the message it was made from.
        auto shown = std::make_shared<std::string>("\x01");
        auto show = [ir, envelope, status, changed, shown]() {
            if (!ir) return;
            std::string message = [&] {
                BSTR b = nullptr;
                ir->GetMessage(&b);
                return Text(b);
            }();
            BSTR b = nullptr;
            ir->GetImpulsePath(&b);
            const std::string path = Text(b);
            LONGLONG frames = 0;
            SHORT channels = 0;
            LONG rate = 0;
            ir->GetImpulseFormat(&frames, &channels, &rate);
            std::string text;
            if (!message.empty()) text = message;
            else if (path.empty()) text = "No impulse response: only the dry signal passes.";
            else {
                char info[96];
                std::snprintf(info, sizeof info, " (%.2f s, %d ch, %ld Hz)", rate > 0 ? static_cast<double>(frames) / rate : 0.0,
                              static_cast<int>(channels), static_cast<long>(rate));
                text = wxFileName(wxString::FromUTF8(path)).GetFullName().utf8_string() + info;
            }
            *shown = path + '\n' + message;
            status->SetLabel(wxString::FromUTF8(text));
            status->SetForegroundColour(message.empty() ? wxNullColour : *wxRED);
            envelope->assign(kEnvelopePoints, 0.0f);
            LONG written = 0;
            ir->GetEnvelope(envelope->data(), kEnvelopePoints, &written);
            envelope->resize(static_cast<std::size_t>(written));
            changed();
        };
        open->Bind(wxEVT_BUTTON, [ir, show, panel](wxCommandEvent&) {
            if (!ir) return;
            wxFileDialog dialog(panel, "Open impulse response", "", "", "Audio files|*.wav;*.aif;*.aiff;*.flac;*.ogg;*.opus;*.mp3|All files|*",
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dialog.ShowModal() != wxID_OK) return;
            BSTR path = SysAllocString(dialog.GetPath().utf8_string());
            ir->LoadImpulse(path); // the message tells a failure
            SysFreeString(path);
            show();
        });
        // A state loaded or a file opened behind the page's back (a preset,
        // the last settings) shows at the next idle moment.
        status->Bind(wxEVT_UPDATE_UI, [ir, show, shown](wxUpdateUIEvent&) {
            if (!ir) return;
            BSTR p = nullptr, m = nullptr;
            ir->GetImpulsePath(&p);
            ir->GetMessage(&m);
            if (Text(p) + '\n' + Text(m) != *shown) show();
        });
        show();
    };
}

} // namespace

bool MakeTimeSpaceLayout(REFCLSID clsid, PageLayout& s)
{
    if (clsid == CLSID_TimeStretch) TimeStretchLayout(s);
    else if (clsid == CLSID_Transpose) TransposeLayout(s);
    else if (clsid == CLSID_Harmonizer) HarmonizerLayout(s);
    else if (clsid == CLSID_Echo) EchoLayout(s);
    else if (clsid == CLSID_Reverb) ReverbLayout(s);
    else if (clsid == CLSID_ConvolutionReverb) ConvolutionLayout(s);
    else if (clsid == CLSID_Chorus) ModulationLayout(s, 60.0);
    else if (clsid == CLSID_Flanger) ModulationLayout(s, 20.0);
    else return false;
    return true;
}

} // namespace sv::fx
