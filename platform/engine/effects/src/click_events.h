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

} // namespace sv::fx
