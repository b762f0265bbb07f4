// AR models, least-squares interpolation, the 2048-point transform pair and
// the hop-wise repair buffering of the restoration effects.
#include "restoration_dsp.h"

#include <cassert>
#include <cmath>
#include <new>
#include <numbers>

namespace sv::fx {

void ArScratch::Reserve(int maxLength, int maxMissing)
{
    band.assign(static_cast<std::size_t>(maxMissing) * (kMaxArOrder + 1), 0.0);
    rhs.assign(static_cast<std::size_t>(maxMissing), 0.0);
    index.assign(static_cast<std::size_t>(maxMissing), 0);
    err.assign(static_cast<std::size_t>(maxLength), 0.0);
    normal.assign(static_cast<std::size_t>((kMaxArOrder + 1) * (kMaxArOrder + 1)), 0.0);
    vec.assign(static_cast<std::size_t>(kMaxArOrder + 1), 0.0);
    diag.assign(static_cast<std::size_t>(kMaxArOrder + 1), 0.0);
    joined.assign(static_cast<std::size_t>(maxLength), 0.0f);
    work.assign(static_cast<std::size_t>(maxLength), 0.0);
    saved.assign(static_cast<std::size_t>(maxLength), 0.0f);
    kept.assign(static_cast<std::size_t>(maxLength), 0.0f);
    ReserveTaper(maxLength);
}

void ArScratch::ReserveTaper(int maxLength)
{
    if (static_cast<int>(taper.size()) >= maxLength) return;
    taper.assign(static_cast<std::size_t>(maxLength), 0.0);
    tapered.assign(static_cast<std::size_t>(maxLength), 0.0);
    taperLength = 0;
}

namespace {

void ZeroPredictor(double* a, int p)
{
    a[0] = 1.0;
    for (int k = 1; k <= p; ++k) a[k] = 0.0;
}

// Rotates the row v (zero before `first`) into the upper triangular R of
// width w by Givens rotations; v is used up.
void RotateIntoTriangle(double* R, int w, double* v, int first)
{
    for (int j = first; j < w; ++j) {
        if (v[j] == 0.0) continue;
        double* rj = R + j * w;
        const double r = std::hypot(rj[j], v[j]);
        const double c = rj[j] / r, sn = v[j] / r;
        rj[j] = r;
        for (int k = j + 1; k < w; ++k) {
            const double rk = rj[k];
            rj[k] = c * rk + sn * v[k];
            v[k] = c * v[k] - sn * rk;
        }
    }
}

} // namespace

bool EstimateAr(const float* x, const unsigned char* usable, int n, int p, int minRows, double* a, ArScratch& s)
{
    assert(p >= 1 && p <= kMaxArOrder);
    ZeroPredictor(a, p);
    // Least squares by Givens rotations row by row into a triangular R of
    // [x[t-1] .. x[t-p] | x[t]] (the square root of the normal equations):
    // tonal audio at a high rate makes the normal equations too badly
    // conditioned to solve in double precision; their square root is not.
    const int w = p + 1;
    double* R = s.normal.data();
    std::fill_n(R, w * w, 0.0);
    double* v = s.vec.data();
    int rows = 0;
    double energy = 0.0;
    int run = 0; // usable samples ending at t
    for (int t = 0; t < n; ++t) {
        run = (!usable || usable[t]) ? run + 1 : 0;
        if (run < w) continue;
        ++rows;
        for (int k = 0; k < p; ++k) v[k] = x[t - 1 - k];
        v[p] = x[t];
        energy += static_cast<double>(x[t]) * x[t];
        RotateIntoTriangle(R, w, v, 0);
    }
    if (rows < std::max(minRows, 1) || !(energy > 0.0)) return false;
    // A faint ridge keeps components the audio does not have from getting
    // arbitrary coefficients: rows sqrt(load) * e_j rotated in.
    const double load = std::sqrt(1e-13 * energy / rows * rows);
    for (int j = 0; j < p; ++j) {
        for (int k = 0; k < w; ++k) v[k] = 0.0;
        v[j] = load;
        RotateIntoTriangle(R, w, v, j);
    }
    // R[0..p)[0..p) b = R[0..p)[p], b[k] = a[k+1].
    for (int i = p - 1; i >= 0; --i) {
        double acc = R[i * w + p];
        for (int k = i + 1; k < p; ++k) acc -= R[i * w + k] * a[k + 1];
        if (!(std::abs(R[i * w + i]) > 0.0)) {
            ZeroPredictor(a, p);
            return false;
        }
        a[i + 1] = acc / R[i * w + i];
    }
    return true;
}

bool EstimateArCovariance(const float* x, const unsigned char* usable, int n, int p, int minRows, double* a, ArScratch& s, double* floor)
{
    assert(p >= 1 && p <= kMaxArOrder);
    ZeroPredictor(a, p);
    const int w = p + 1;
    // P[i][j] = sum over rows t of x[t-i] x[t-j] (upper triangle).
    double* P = s.normal.data();
    std::fill_n(P, w * w, 0.0);
    double* d = s.diag.data();
    int rows = 0;
    for (int t = 0; t < n;) {
        while (t < n && usable && !usable[t]) ++t;
        const int from = t;
        while (t < n && (!usable || usable[t])) ++t;
        const int to = t; // usable run [from, to): rows [from + p, to)
        if (to - from <= p) continue;
        rows += to - from - p;
        // First row directly; along each diagonal j - i = k the next row's
        // entry gains the sample pair entering at the run's start and loses
        // the pair leaving at its end.
        for (int k = 0; k < w; ++k) {
            double acc = 0.0;
            for (int u = from + p; u < to; ++u) acc += static_cast<double>(x[u]) * x[u - k];
            d[k] = acc;
            P[k] += acc;
        }
        for (int i = 1; i < w; ++i)
            for (int k = 0; i + k < w; ++k) {
                d[k] += static_cast<double>(x[from + p - i]) * x[from + p - i - k] - static_cast<double>(x[to - i]) * x[to - i - k];
                P[i * w + i + k] += d[k];
            }
    }
    if (rows < std::max(minRows, 1)) return false;
    double trace = 0.0;
    for (int i = 1; i < w; ++i) trace += P[i * w + i];
    if (!(trace > 0.0)) return false;
    const double load = 1e-9 * trace / p;
    // The load that stands for the white floor under the audio: a few
    // times the floor's energy over the rows.
    constexpr double kFloorLoad = 3.0;
    // Cholesky of P[1..p][1..p] into its lower triangle (L[i][j] at
    // P[(i+1) w + j + 1]); the right side is P[0][1..p].
    double* b = s.vec.data();
    for (int i = 0; i < p; ++i) d[i] = P[(i + 1) * w + i + 1];
    const auto solve = [&](double ld) {
        for (int i = 0; i < p; ++i) P[(i + 1) * w + i + 1] = d[i];
        for (int i = 0; i < p; ++i) b[i] = P[i + 1];
        for (int j = 0; j < p; ++j) {
            double* rj = P + (j + 1) * w + 1;
            double dj = rj[j] + ld;
            for (int k = 0; k < j; ++k) dj -= rj[k] * rj[k];
            if (!(dj > 0.0)) return false;
            dj = std::sqrt(dj);
            rj[j] = dj;
            for (int i = j + 1; i < p; ++i) {
                double* ri = P + (i + 1) * w + 1;
                double v = P[(j + 1) * w + i + 1]; // upper triangle still holds the matrix
                for (int k = 0; k < j; ++k) v -= ri[k] * rj[k];
                ri[j] = v / dj;
            }
        }
        for (int i = 0; i < p; ++i) {
            const double* ri = P + (i + 1) * w + 1;
            double v = b[i];
            for (int k = 0; k < i; ++k) v -= ri[k] * b[k];
            b[i] = v / ri[i];
        }
        for (int i = p - 1; i >= 0; --i) {
            double v = b[i];
            for (int k = i + 1; k < p; ++k) v -= P[(k + 1) * w + 1 + i] * b[k];
            b[i] = v / P[(i + 1) * w + 1 + i];
        }
        return true;
    };
    if (floor && *floor > 0.0) {
        if (!solve(std::max(load, kFloorLoad * *floor * rows))) return false;
    } else {
        if (!solve(load)) return false;
        if (floor) {
            // The residual energy is P[0][0] - b . P[0][1..p]; white noise
            // comes out of the prediction error filter sum c[k]^2 times as
            // strong.
            double e = P[0], gain = 1.0;
            for (int k = 0; k < p; ++k) {
                e -= b[k] * P[k + 1];
                gain += b[k] * b[k];
            }
            *floor = std::max(e, 0.0) / rows / gain;
            if (kFloorLoad * *floor * rows > load && !solve(kFloorLoad * *floor * rows)) return false;
        }
    }
    for (int k = 1; k <= p; ++k) a[k] = b[k - 1];
    return true;
}

bool EstimateArAutocorrelation(const float* x, int n, int p, double* a, ArScratch& s)
{
    assert(p >= 1 && p <= kMaxArOrder);
    ZeroPredictor(a, p);
    if (n <= p) return false;
    double* r = s.vec.data();
    const double step = 2.0 * std::numbers::pi / n;
    const auto hann = [step](int t) { return 0.5 - 0.5 * std::cos(step * (t + 0.5)); };
    if (n > static_cast<int>(s.taper.size())) {
        // No room for the taper: the same sums with the taper computed in place.
        for (int k = 0; k <= p; ++k) {
            double acc = 0.0;
            for (int t = k; t < n; ++t) acc += hann(t) * x[t] * hann(t - k) * x[t - k];
            r[k] = acc;
        }
    } else {
        double* w = s.taper.data();
        if (s.taperLength != n) {
            for (int t = 0; t < n; ++t) w[t] = hann(t);
            s.taperLength = n;
        }
        double* y = s.tapered.data();
        for (int t = 0; t < n; ++t) y[t] = w[t] * x[t];
        // Each lag's terms are added in the order of t, as a plain loop per
        // lag would (the model must not depend on how this is scheduled);
        // four lags at a time keep four independent sums in flight.
        int k = 0;
        for (; k + 3 <= p; k += 4) {
            double r0 = 0.0, r1 = 0.0, r2 = 0.0, r3 = 0.0;
            r0 += y[k] * w[0] * x[0];
            r0 += y[k + 1] * w[1] * x[1];
            r1 += y[k + 1] * w[0] * x[0];
            r0 += y[k + 2] * w[2] * x[2];
            r1 += y[k + 2] * w[1] * x[1];
            r2 += y[k + 2] * w[0] * x[0];
            for (int t = k + 3; t < n; ++t) {
                const double yt = y[t];
                r0 += yt * w[t - k] * x[t - k];
                r1 += yt * w[t - k - 1] * x[t - k - 1];
                r2 += yt * w[t - k - 2] * x[t - k - 2];
                r3 += yt * w[t - k - 3] * x[t - k - 3];
            }
            r[k] = r0;
            r[k + 1] = r1;
            r[k + 2] = r2;
            r[k + 3] = r3;
        }
        for (; k <= p; ++k) {
            double acc = 0.0;
            for (int t = k; t < n; ++t) acc += y[t] * w[t - k] * x[t - k];
            r[k] = acc;
        }
    }
    if (!(r[0] > 0.0)) return false;
    r[0] *= 1.0 + 1e-9; // white-noise floor keeps the recursion well inside
    // Levinson-Durbin; a[1..p] predictor coefficients.
    double* tmp = s.normal.data();
    double e = r[0];
    for (int i = 1; i <= p; ++i) {
        double acc = r[i];
        for (int k = 1; k < i; ++k) acc -= a[k] * r[i - k];
        const double kappa = acc / e;
        for (int k = 1; k < i; ++k) tmp[k] = a[k] - kappa * a[i - k];
        for (int k = 1; k < i; ++k) a[k] = tmp[k];
        a[i] = kappa;
        e *= 1.0 - kappa * kappa;
        if (!(e > 0.0)) break;
    }
    return true;
}

bool InterpolateAr(float* x, const unsigned char* missing, int n, const double* a, int p, ArScratch& s, float floorLevel)
{
    if (n > s.MaxLength() || p < 1 || p > kMaxArOrder) return false;
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (!missing[i]) continue;
        if (m == s.MaxMissing()) return false;
        s.index[static_cast<std::size_t>(m++)] = i;
    }
    if (m == 0) return true;
    double c[kMaxArOrder + 1];
    c[0] = 1.0;
    double energy = 1.0;
    for (int k = 1; k <= p; ++k) {
        c[k] = -a[k];
        energy += c[k] * c[k];
    }
    const int w = p + 1;
    // The normal equations' entry for two missing samples d apart whose
    // error rows all lie inside [p, n) is c's autocorrelation at lag d,
    // summed in the same order as the general loop below.
    double cc[kMaxArOrder + 1];
    for (int d = 0; d <= p; ++d) {
        double acc = 0.0;
        for (int k = 0; k + d <= p; ++k) acc += c[k] * c[k + d];
        cc[d] = acc;
    }
    // A trace of ridge keeps a singular system solvable; more would pull
    // the answer towards silence exactly where a good model is least sure
    // (its zeros sit on the partials' frequencies).
    const double ridge = 1e-14 * energy;
    int* idx = s.index.data();
    double* err = s.err.data();
    double* band = s.band.data();
    double* rhs = s.rhs.data();
    // Signs of the samples to pin (declipping).
    for (int pass = 0; pass < 4 && m > 0; ++pass) {
        // Prediction errors with the missing samples at zero.
        for (int u = 0; u < m; ++u) x[idx[u]] = floorLevel > 0.0f ? std::copysign(0.0f, x[idx[u]]) : 0.0f;
        for (int t = p; t < n; ++t) {
            double e = 0.0;
            for (int k = 0; k <= p; ++k) e += c[k] * x[t - k];
            err[t] = e;
        }
        // Normal equations (banded) of the missing samples.
        for (int u = 0; u < m; ++u) {
            const int iu = idx[u];
            double r = 0.0;
            for (int t = std::max(iu, p); t <= std::min(iu + p, n - 1); ++t) r -= c[t - iu] * err[t];
            rhs[u] = r;
            double* row = band + static_cast<std::ptrdiff_t>(u) * w;
            std::fill_n(row, w, 0.0);
            for (int v = u; v >= 0 && iu - idx[v] <= p; --v) {
                const int iv = idx[v];
                if (iu >= p && iv + p <= n - 1) {
                    row[u - v] = cc[iu - iv];
                    continue;
                }
                double acc = 0.0;
                for (int t = std::max(iu, p); t <= std::min(iv + p, n - 1); ++t) acc += c[t - iu] * c[t - iv];
                row[u - v] = acc;
            }
            row[0] += ridge;
        }
        // Banded Cholesky in place: row[u*w + d] holds L[u][u-d].
        for (int j = 0; j < m; ++j) {
            double* rj = band + static_cast<std::ptrdiff_t>(j) * w;
            double d = rj[0];
            for (int k = std::max(0, j - p); k < j; ++k) d -= rj[j - k] * rj[j - k];
            if (!(d > 0.0)) return false;
            d = std::sqrt(d);
            rj[0] = d;
            for (int i = j + 1; i <= std::min(m - 1, j + p); ++i) {
                double* ri = band + static_cast<std::ptrdiff_t>(i) * w;
                if (i - j > p) break;
                double v = ri[i - j];
                for (int k = std::max(0, i - p); k < j; ++k) v -= ri[i - k] * rj[j - k];
                ri[i - j] = v / d;
            }
        }
        for (int i = 0; i < m; ++i) {
            const double* ri = band + static_cast<std::ptrdiff_t>(i) * w;
            double v = rhs[i];
            for (int k = std::max(0, i - p); k < i; ++k) v -= ri[i - k] * rhs[k];
            rhs[i] = v / ri[0];
        }
        for (int i = m - 1; i >= 0; --i) {
            double v = rhs[i];
            for (int k = i + 1; k <= std::min(m - 1, i + p); ++k) v -= band[static_cast<std::ptrdiff_t>(k) * w + (k - i)] * rhs[k];
            rhs[i] = v / band[static_cast<std::ptrdiff_t>(i) * w];
        }
        if (floorLevel <= 0.0f) {
            for (int u = 0; u < m; ++u) x[idx[u]] = static_cast<float>(rhs[u]);
            return true;
        }
        // Declipping: a rebuilt sample must stay beyond the clip level on
        // its side; those that do not are pinned there and the rest solved
        // again with them known.
        int kept = 0;
        for (int u = 0; u < m; ++u) {
            const int i = idx[u];
            const bool negative = std::signbit(x[i]);
            const double v = rhs[u];
            if ((negative && v > -floorLevel) || (!negative && v < floorLevel)) {
                x[i] = negative ? -floorLevel : floorLevel;
            } else {
                x[i] = static_cast<float>(v);
                idx[kept++] = i;
            }
        }
        if (kept == m) return true;
        m = kept;
    }
    return true;
}

bool WidenGap(const float* x, int n, int start, int end, const double* a, int p, int maxGap, double threshold, ArScratch& s,
              int& newStart, int& newEnd)
{
    newStart = start;
    newEnd = end;
    if (n > s.MaxLength() || p < 1 || p > kMaxArOrder || n <= 2 * p) return false;
    double c[kMaxArOrder + 1];
    c[0] = 1.0;
    for (int k = 1; k <= p; ++k) c[k] = -a[k];
    double* e = s.err.data();
    for (int t = p; t < n; ++t) {
        double v = 0.0;
        for (int k = 0; k <= p; ++k) v += c[k] * x[t - k];
        e[t] = v;
    }
    // d[i] for i in [p, n - p): every error row it enters is in range.
    double* d = s.work.data();
    float* scatter = s.joined.data();
    int count = 0;
    const int from = p, to = n - p;
    for (int i = from; i < to; ++i) {
        double v = 0.0;
        for (int k = 0; k <= p; ++k) v += c[k] * e[i + k];
        d[i] = v;
        if (i < start - maxGap || i >= end + maxGap) scatter[count++] = static_cast<float>(std::abs(v));
    }
    if (count < 16) return false;
    float* mid = scatter + count / 2;
    std::nth_element(scatter, mid, scatter + count);
    const double limit = threshold * static_cast<double>(*mid) / 0.6745;
    if (!(limit > 0.0)) return false;
    // Short quiet holes inside a damaged stretch are bridged.
    constexpr int kHole = 4;
    int last = end - 1;
    for (int i = end; i < to && i - start < maxGap && i - last <= kHole; ++i)
        if (std::abs(d[i]) > limit) last = i;
    int first = start;
    for (int i = start - 1; i >= from && (last + 1) - i <= maxGap && first - i <= kHole; --i)
        if (std::abs(d[i]) > limit) first = i;
    newStart = first;
    newEnd = last + 1;
    return newStart < start || newEnd > end;
}

double ResidualEnergy(const float* x, int n, const double* a, int p)
{
    double sum = 0.0;
    for (int t = p; t < n; ++t) {
        double e = x[t];
        for (int k = 1; k <= p; ++k) e -= a[k] * x[t - k];
        sum += e * e;
    }
    return sum;
}

void ExtrapolateAr(float* x, int start, int end, const double* a, int p)
{
    const int len = end - start;
    double forward[kMaxArOrder], backward[kMaxArOrder];
    // forward[k]: x[t-1-k] as run so far; backward[k]: x[t+1+k].
    for (int k = 0; k < p; ++k) {
        forward[k] = x[start - 1 - k];
        backward[k] = x[end + k];
    }
    // The backward run first, kept in the gap; then the forward run blended
    // over it.
    for (int t = end - 1; t >= start; --t) {
        double v = 0.0;
        for (int k = 1; k <= p; ++k) v += a[k] * backward[k - 1];
        for (int k = p - 1; k > 0; --k) backward[k] = backward[k - 1];
        backward[0] = v;
        x[t] = static_cast<float>(v);
    }
    for (int t = start; t < end; ++t) {
        double v = 0.0;
        for (int k = 1; k <= p; ++k) v += a[k] * forward[k - 1];
        for (int k = p - 1; k > 0; --k) forward[k] = forward[k - 1];
        forward[0] = v;
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * (t - start + 0.5) / len);
        x[t] = static_cast<float>((1.0 - w) * v + w * x[t]);
    }
}

// --- 2048-point transforms ---------------------------------------------------

CSpectrum2048::CSpectrum2048()
{
    tmp_ = static_cast<float*>(DspAlloc(static_cast<int>((kPoints + 2) * sizeof(float))));
    if (!tmp_) throw std::bad_alloc();
}

CSpectrum2048::~CSpectrum2048() { DspFree(tmp_); }

void CSpectrum2048::Forward(float* buf) { fft_.Forward(buf); }

void CSpectrum2048::Inverse(float* buf)
{
    constexpr int N = kPoints, H = N / 2;
    // c[k] = Re X[k] + Im X[k] over the whole Hermitian spectrum.
    float* c = tmp_;
    c[0] = buf[0];
    c[H] = buf[2 * H];
    for (int k = 1; k < H; ++k) {
        const float re = buf[2 * k], im = buf[2 * k + 1];
        c[k] = re + im;
        c[N - k] = re - im;
    }
    fft_.Forward(c);
    buf[0] = c[0] + c[1];
    buf[H] = c[2 * H] + c[2 * H + 1];
    for (int k = 1; k < H; ++k) {
        const float re = c[2 * k], im = c[2 * k + 1];
        buf[k] = re + im;
        buf[N - k] = re - im;
    }
}

// --- repair stream -----------------------------------------------------------

void CRepairStream::Init(int channels, int past, int hop, int ahead)
{
    channels_ = channels;
    past_ = past;
    hop_ = hop;
    ahead_ = ahead;
    buf_.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(BufferFrames()), 0.0f));
    out_.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(hop + ahead), 0.0f));
    Clear();
}

void CRepairStream::Clear()
{
    for (auto& b : buf_) std::fill(b.begin(), b.end(), 0.0f);
    for (auto& o : out_) std::fill(o.begin(), o.end(), 0.0f);
    fill_ = 0;
    outPos_ = 0;
    start_ = -past_;
}

} // namespace sv::fx
