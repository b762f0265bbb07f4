// The reference program of the analysis figures: the spectrum and the
// spectrogram frames of the analysis task, computed straight from a WAV file
// with libsndfile and FFTW (single-precision r2c, FFTW_MEASURE).
//
//   analysis_reference spectrum <file.wav> <N>
//   analysis_reference spectrogram <file.wav> <N> <width>
//
// Spectrum: frames of N from frame 0 in steps of N/2 while they fit, Kaiser
// window (beta 8), the average magnitude per bin and channel. Spectrogram:
// `width` frames of N centred on columns spread over the file (zeros
// outside), one level byte per bin and column. Prints a checksum so the
// work cannot be left out.
#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<float> Kaiser(int n, double beta)
{
    std::vector<float> w(static_cast<size_t>(n));
    const double half = (n - 1) / 2.0;
    for (int i = 0; i < n; ++i) {
        const double g = (i - half) / half;
        w[static_cast<size_t>(i)] =
            static_cast<float>(std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - g * g))) /
                               std::cyl_bessel_i(0.0, beta));
    }
    return w;
}

struct Frame {
    explicit Frame(int points) : n(points), window(Kaiser(points, 8.0))
    {
        in = fftwf_alloc_real(static_cast<size_t>(n));
        out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
        plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
        double sum = 0;
        for (float v : window)
            sum += v;
        scale = static_cast<float>(std::sqrt(n * 0.5) / sum / std::sqrt(static_cast<double>(n)));
    }
    ~Frame()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    // Magnitudes of one channel of an interleaved block.
    void Analyse(const float* block, int channels, int channel, float* mags)
    {
        for (int i = 0; i < n; ++i)
            in[i] = block[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(channel)] *
                    window[static_cast<size_t>(i)];
        fftwf_execute(plan);
        for (int k = 0; k <= n / 2; ++k)
            mags[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) * scale;
    }
    int n;
    std::vector<float> window;
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
    float scale;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string mode = argv[1];
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[2], SFM_READ, &info);
    if (!file)
        return 1;
    const int n = std::atoi(argv[3]);
    const int channels = info.channels, bins = n / 2 + 1;
    const sf_count_t length = info.frames;
    Frame frame(n);
    std::vector<float> block(static_cast<size_t>(n) * static_cast<size_t>(channels));
    std::vector<float> mags(static_cast<size_t>(bins));
    double checksum = 0;
    if (mode == "spectrum") {
        std::vector<double> sum(static_cast<size_t>(bins) * static_cast<size_t>(channels), 0.0);
        const size_t half = static_cast<size_t>(n / 2) * static_cast<size_t>(channels);
        long frames = 0;
        for (sf_count_t p = 0; p + n <= length; p += n / 2) {
            if (p == 0) {
                sf_readf_float(file, block.data(), n);
            } else {
                std::memmove(block.data(), block.data() + half, half * sizeof(float));
                sf_readf_float(file, block.data() + half, n / 2);
            }
            for (int c = 0; c < channels; ++c) {
                frame.Analyse(block.data(), channels, c, mags.data());
                double* s = sum.data() + static_cast<size_t>(c) * static_cast<size_t>(bins);
                for (int k = 0; k < bins; ++k)
                    s[k] += mags[static_cast<size_t>(k)];
            }
            ++frames;
        }
        for (double v : sum)
            checksum += v / std::max(1L, frames);
    } else if (mode == "spectrogram" && argc >= 5) {
        const int width = std::atoi(argv[4]);
        std::vector<unsigned char> image(static_cast<size_t>(width) * static_cast<size_t>(bins) * static_cast<size_t>(channels));
        for (int col = 0; col < width; ++col) {
            const sf_count_t centre = length * col / (width - 1);
            const sf_count_t start = centre - n / 2;
            std::fill(block.begin(), block.end(), 0.0f);
            const sf_count_t first = std::max<sf_count_t>(start, 0), last = std::min<sf_count_t>(start + n, length);
            if (first < last) {
                sf_seek(file, first, SEEK_SET);
                sf_readf_float(file, block.data() + (first - start) * channels, last - first);
            }
            for (int c = 0; c < channels; ++c) {
                frame.Analyse(block.data(), channels, c, mags.data());
                for (int k = 0; k < bins; ++k) {
                    const float m = mags[static_cast<size_t>(k)];
                    const float level = m > 1e-5f ? 20.0f * std::log10(m) : -100.0f;
                    const float t = std::clamp((level + 100.0f) / 100.0f, 0.0f, 1.0f);
                    image[(static_cast<size_t>(c) * bins + static_cast<size_t>(k)) * width + static_cast<size_t>(col)] =
                        static_cast<unsigned char>(255.0f * t);
                }
            }
        }
        for (unsigned char b : image)
            checksum += b;
    } else {
        return 2;
    }
    sf_close(file);
    std::printf("%.6g\n", checksum);
    return 0;
}
