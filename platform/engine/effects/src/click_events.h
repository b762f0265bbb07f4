#pragma once
// What the click filter counts as a click, beyond "a sample its short model
// cannot predict":
//
// - Smooth clicks (a bump of 0.3 to 3 ms, no sharp edge) hardly show in the
//   prediction error sample by sample: the whitening takes most of their
//   energy along with the music's. Their whitened shape is known, though, so
//   a matched statistic over the prediction error finds them:
//   z(t) = <w, e[t, t + |w|)> / (|w| spread), w the whitened Hann bump of a
//   few lengths (CBumpDetector).
// - A click is a short event that the audio on both sides predicts away; a
//   musical onset (a drum hit, a plucked string) is followed by new signal.
//   A model of the audio just before the event is run over the audio after
//   it: where the event ends, its prediction error falls back to what it was
//   before (a click's decaying tail keeps it up until the tail has faded);
//   after an onset it stays far above for the whole longest click, and the
//   event is no click (FindClickExtent). The start is found the same way,
//   backwards, with a model of the audio after the event.
//
// Both work in the caller's buffers and a scratch sized once; nothing
// allocates after Init/Reserve, so the filter's Process stays allocation-free.
#include <vector>

#include "restoration_dsp.h"

namespace sv::fx {

class CBumpDetector {
public:
    // Templates: Hann bumps from about 0.25 ms, doubling, up to maxLength
    // frames. `order`: the order of the whitening models Scan is given.
    // maxStretch: the most frames Scan is asked for at once.
    void Init(int rateHz, int maxLength, int order, int maxStretch);
    // Longest template plus the model's reach: Scan reads e up to
    // t + Reach() for a statistic at t.
    int Reach() const { return reach_; }
    // For t in [from, to): stat[t - from] = the largest |z| over the
    // templates starting at t (in spreads of e), length[t - from] = that
    // template's length; templates longer than maxLength are left out. e: the signed forward prediction error of the model
    // c = (1, -a[1], ..., -a[p]), valid up to `limit` (templates that would
    // read past it are not tried).
    void Scan(const float* e, int from, int to, int limit, int maxLength, const double* a, int p, double spread, float* stat,
              int* length);

private:
    struct Template {
        int length = 0;
        std::vector<double> bump; // the Hann bump
        std::vector<double> w;    // whitened, length + order
        std::vector<float> wf;    // the same in single precision
        double norm = 0.0;
    };
    std::vector<Template> templates_;
    std::vector<float> z_, sorted_;
    int reach_ = 0;
    int order_ = 0;
};

// Working memory of FindClickExtent.
struct ClickExtentScratch {
    ArScratch ar;
    std::vector<double> sums; // prefix sums of squared prediction errors
    void Reserve(int rateHz, int maxClick);
};

struct ClickExtentSettings {
    int maxClick = 0;     // frames: the longest click
    int context = 0;      // frames each side the side models are estimated from
    int window = 0;       // frames of prediction error compared with the side's own
    double onset = 0.0;   // error ratio that every end must exceed for an onset
    double settled = 0.0; // error ratio under which the audio is back to itself
    double inside = 0.0;  // error energy over the event, in the audio's error variances, a click must exceed
    int energyWindow = 0; // frames after the event whose power is compared with the audio's before
    double onsetEnergy = 0.0; // power ratio that every end must exceed for an onset
    static ClickExtentSettings ForRate(int rateHz, int maxClick);
};

enum class EventKind { kClick, kOnset, kNothing, kUnknown };

// The event [start, end) in x, whose frames [lo, hi) are audio: kOnset when
// the audio after it is new signal (no end up to start + maxClick lets a
// model of the audio before it predict what follows, or the audio after
// every such end is far louder than before it); otherwise kClick with
// `end` moved to where the audio is back to itself (later when a tail
// follows, never earlier than given) and `start` moved back to where the
// audio after the event predicts the audio before it; kOnset too when no
// start lets it (the end of a sound, a note released with a quick fade). kUnknown (the extent
// left as it is) when there is too little audio around the event to judge;
// kNothing when the audio before the event predicts the event itself (no
// damage there).
EventKind FindClickExtent(const float* x, int lo, int hi, const ClickExtentSettings& settings, int& start, int& end,
                          ClickExtentScratch& s);

// A smooth event that the one-step error hardly shows (a sharp model of
// oversampled audio extrapolates any smooth curve one frame ahead), judged
// by the audio on both sides at once: a model of the audio around the
// event, the event left out, rebuilds it by least-squares interpolation.
// A smooth click is large against the audio before it, and the rebuilt
// stretch takes most of the event's energy and of the model's residual
// energy away; the audio after it is then predicted from the audio before
// it (and the other way round) about as well as each side predicts itself.
// Music the bump statistic takes for a bump (a soft attack, a swell) either
// changes little when rebuilt or brings new signal after it.
struct SmoothClickSettings {
    int context = 0;          // frames each side the interpolation's model is estimated from
    int order = 0;            // that model's order
    int side = 0;             // frames each side the one-sided models are estimated from
    int window = 0;           // frames beyond the event they predict
    int around = 0;           // frames before the event the change is compared with
    double energyDrop = 0.0;  // event energy over the rebuilt's, at least
    double largeChange = 0.0; // RMS of the change over that of the audio before, at least
    double residualDrop = 0.0; // the residual energy's drop beyond one error variance a frame, in spreads of that sum
    double sideError = 0.0;   // each side's prediction error across the rebuilt event over its own, at most
    static SmoothClickSettings ForRate(int rateHz);
};

// Working memory of IsSmoothClick.
struct SmoothClickScratch {
    ArScratch ar;
    std::vector<float> rebuilt;
    std::vector<unsigned char> missing, usable;
    void Reserve(int rateHz, int maxClick);
};

// Whether [start, end) of x (frames [lo, hi) are audio) is a smooth click
// (see SmoothClickSettings); false when there is too little audio around it.
bool IsSmoothClick(const float* x, int lo, int hi, int start, int end, const SmoothClickSettings& settings, SmoothClickScratch& s);

// A waveform with a sharp edge in every period (a synthesizer's sawtooth or
// pulse, a buzzing reed) shows in the prediction error as a burst once a
// period, the same burst each time; a click's burst has no such neighbours.
// The burst [start, end) of the signed prediction error e (valid over
// [lo, hi)) is compared, by normalised correlation, with the error a lag L
// before and after it and 2 L before and after (one frame either way for
// the double lag: a period is seldom a whole number of frames): it recurs
// when for some lag at least two of these reach `likeness`. Lags from the
// burst's own length (and `minLag`) to `maxLag`.
struct PeriodicBurstSettings {
    int minLag = 0;        // frames: the shortest period looked for
    int maxLag = 0;        // frames: the longest
    int margin = 0;        // frames either side of the burst compared with it
    double likeness = 0.0; // correlation a repeat must reach
    static PeriodicBurstSettings ForRate(int rateHz);
};

struct PeriodicBurstScratch {
    std::vector<double> before, after; // correlation at each lag, each way
    void Reserve(int rateHz);
};

bool BurstRecursAtPeriod(const float* e, int lo, int hi, int start, int end, const PeriodicBurstSettings& settings,
                         PeriodicBurstScratch& s);

} // namespace sv::fx
