// Window functions of the analyses and the Bessel function the Kaiser window
// needs. Pure functions; any thread.
#pragma once

enum : short {
  WINDOW_HAMMING = 1,          // periodic: 0.54 - 0.46 cos(2 pi i / N)
  WINDOW_HANN = 2,             // periodic: 0.5 - 0.5 cos(2 pi i / N)
  WINDOW_BLACKMAN = 3,         // periodic: 0.42 - 0.5 c1 + 0.08 c2
  WINDOW_BLACKMAN_HARRIS = 4,  // periodic four-term: 0.35875 - 0.48829 c1 + 0.14128 c2 - 0.01168 c3
  WINDOW_KAISER = 5,           // symmetric: I0(beta sqrt(1 - g^2)) / I0(beta), g = (i - h) / h, h = (N - 1) / 2
};

// The modified Bessel function of the first kind of order 0, from the
// polynomial approximations of Abramowitz and Stegun 9.8.1 (|x| < 3.75) and
// 9.8.2 (|x| >= 3.75); relative error about 2e-7 or better.
double BesselI0(double x);

// Writes N window values. param is beta for the Kaiser window and ignored by
// the others. An unknown type or N <= 0 writes nothing. A one-point Kaiser
// window is 1.
void FillWindow(short type, int N, float *values, float param);
