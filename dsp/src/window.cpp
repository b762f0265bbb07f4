// Window functions. The periodic windows take their angles in single
// precision exactly as w = float(2 pi / N) and float(i * k * w), and take the
// cosines and the weighted sum at extended precision before rounding once,
// so a window is the same on every processor variant.
#include "dsp/window.h"

#include <cmath>

double BesselI0(double x) {
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    const double y = (x / 3.75) * (x / 3.75);
    return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
  }
  const long double t = 3.75L / (long double)ax;
  const long double poly =
      0.39894228L +
      t * (0.01328592L +
           t * (0.00225319L +
                t * (-0.00157565L +
                     t * (0.00916281L + t * (-0.02057706L + t * (0.02635537L + t * (-0.01647633L + t * 0.00392377L)))))));
  return double((long double)(std::exp(ax) / std::sqrt(ax)) * poly);
}

namespace {

// cos(float(i * k * w)) at extended precision.
long double Harmonic(int i, int k, float w) {
  const double factor = k == 1 ? double(w) : double(k) * double(w);
  const float angle = float(double(float(i)) * factor);
  return std::cos((long double)angle);
}

}  // namespace

void FillWindow(short type, int N, float *values, float param) {
  if (N <= 0 || !values) return;
  if (type >= 1 && type <= 4) {
    const float w = float(6.283185307179586 / double(N));
    for (int i = 0; i < N; ++i) {
      const long double c1 = Harmonic(i, 1, w);
      long double v = 0;
      switch (type) {
        case 1: v = 0.54L - 0.46L * c1; break;
        case 2: v = 0.5L - 0.5L * c1; break;
        case 3: v = 0.42L - 0.5L * c1 + 0.08L * Harmonic(i, 2, w); break;
        default:
          v = 0.35875L - 0.48829L * c1 + 0.14128L * Harmonic(i, 2, w) - 0.01168L * Harmonic(i, 3, w);
          break;
      }
      values[i] = float(v);
    }
  } else if (type == 5) {
    if (N == 1) {
      values[0] = 1.0f;
      return;
    }
    const double h = double(N - 1) * 0.5;
    const double beta = double(param);
    const double inv = 1.0 / BesselI0(beta);
    for (int i = 0; i < N; ++i) {
      const double g = (double(i) - h) / h;
      const double r = 1.0 - g * g;
      values[i] = float(BesselI0(std::sqrt(r > 0.0 ? r : 0.0) * beta) * inv);
    }
  }
}
