#pragma once
// A second-order recursive (biquad) filter for one channel of float samples,
// in two set-ups the recording page uses: RIAA de-emphasis (for a record
// player wired to the sound card without a phono preamplifier) and a 1 Hz
// high-pass that removes a DC offset.
//
// The owner sets the rate first (SetSampleRate, which clears the history and
// keeps the coefficients) and then calls one set-up; a new filter passes
// samples unchanged. Process costs one multiply-add chain and allocates
// nothing; it is called for every sample of every channel on the capture
// thread. One filter belongs to one channel and one thread at a time.
#include <complex>

// Sample-by-sample processing.
class IAudioStreamOp {
public:
    virtual void SetSampleRate(int rate) = 0;
    virtual void Reset() = 0;
    virtual float Process(float x) = 0;

protected:
    ~IAudioStreamOp() = default;
};

// Frequency response: the transfer value at w = re + i im, where w stands
// for z^-1 (w = e^{-i omega} on the unit circle).
class IAudioFilter {
public:
    virtual std::complex<float> GetResponse(float re, float im) = 0;

protected:
    ~IAudioFilter() = default;
};

class CIIR2Filter final : public IAudioStreamOp, public IAudioFilter {
public:
    // A pass-through (b0 = 1, the rest 0) at 44,100 Hz.
    CIIR2Filter() = default;

    // Stores the rate (frames per second) and clears the history; the
    // coefficients stay until a set-up is called.
    void SetSampleRate(int rate) override;
    // Clears the history (previous inputs and outputs).
    void Reset() override;
    // One sample, Direct Form I in double precision (inline: the capture
    // thread calls it for every sample).
    float Process(float x) override
    {
        const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - (m_a1 * m_y1 + m_a2 * m_y2);
        m_y2 = m_y1;
        m_y1 = y;
        m_x2 = m_x1;
        m_x1 = x;
        return static_cast<float>(y);
    }

    // RIAA de-emphasis for the stored rate: poles at the 3180 us and 75 us
    // time constants, a zero at 318 us; about 9.4 at 0 Hz and 0.127 at
    // Nyquist at 44.1 kHz.
    void SetupRIAA();
    // Second-order Butterworth high-pass at 1 Hz (bilinear transform).
    void SetupDCFilter();

    std::complex<float> GetResponse(float re, float im) override;

    double GetB0() const { return m_b0; }
    double GetB1() const { return m_b1; }
    double GetB2() const { return m_b2; }
    double GetA1() const { return m_a1; }
    double GetA2() const { return m_a2; }
    int GetSampleRate() const { return m_nSampleRate; }

private:
    double m_y1 = 0.0;
    double m_y2 = 0.0;
    float m_x1 = 0.0f;
    float m_x2 = 0.0f;
    double m_b0 = 1.0;
    double m_b1 = 0.0;
    double m_b2 = 0.0;
    double m_a1 = 0.0;
    double m_a2 = 0.0;
    int m_nSampleRate = 44100;
};
