// Sine, cosine, exponential and hypotenuse that give the same bits on every processor and
// every C runtime. The system's versions differ between x86-64 (where glibc picks code by
// processor), ARM and the Windows runtime in the last bit, which can flip a rounding further on.
// These work in double-double arithmetic (about 100 bits) with only +, -, * and / (never fused,
// the build says -ffp-contract=off), and the one rounding at the end gives the correctly rounded
// result except where the true value lies within about 2^-100 of a midpoint; either way the bits
// are the same everywhere. Header-only, so that the stand-ins can use it as well.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace qor::exact {
namespace detail {

struct Dd {
  double hi, lo;
};

inline Dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
inline Dd fast_two_sum(double a, double b) {  // |a| >= |b| or a == 0
  const double s = a + b;
  return {s, b - (s - a)};
}
// Dekker's split and product: exact without a fused multiply-add, for |a|, |b| < 2^995.
inline Dd split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}
inline Dd two_prod(double a, double b) {
  const double p = a * b;
  const Dd x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}
inline Dd add(Dd x, Dd y) {
  Dd s = two_sum(x.hi, y.hi);
  const Dd t = two_sum(x.lo, y.lo);
  s.lo += t.hi;
  s = fast_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return fast_two_sum(s.hi, s.lo);
}
inline Dd neg(Dd x) {
  return {-x.hi, -x.lo};
}
inline Dd mul(Dd x, Dd y) {
  Dd p = two_prod(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return fast_two_sum(p.hi, p.lo);
}
// The double nearest to hi + lo: one rounded addition.
inline double round(Dd x) {
  return x.hi + x.lo;
}

// 1/n! as double-double, n = 0..30.
// clang-format off
inline constexpr Dd kInverseFactorial[31] = {
    {1.0, 0.0}, {1.0, 0.0}, {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57}, {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63}, {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73}, {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73}, {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80}, {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87}, {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97}, {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103}, {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112}, {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120}, {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130}, {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139}, {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149}, {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157}, {0x1.3932c5047d60ep-108, 0x1.832b7b530a627p-162},
};
// 2/pi in 64-bit words, most significant first: 2/pi = sum of word[j] 2^(-64 (j + 1)).
inline constexpr uint64_t kTwoOverPi[22] = {
    0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull, 0xfe5163abdebbc561ull,
    0xb7246e3a424dd2e0ull, 0x06492eea09d1921cull, 0xfe1deb1cb129a73eull, 0xe88235f52ebb4484ull,
    0xe99c7026b45f7e41ull, 0x3991d639835339f4ull, 0x9c845f8bbdf9283bull, 0x1ff897ffde05980full,
    0xef2f118b5a0a6d1full, 0x6d367ecf27cb09b7ull, 0x4f463f669e5fea2dull, 0x7527bac7ebe5f17bull,
    0x3d0739f78a5292eaull, 0x6bfb5fb11f8d5d08ull, 0x56033046fc7b6babull, 0xf0cfbc209af4361dull,
    0xa9e391615ee61b08ull, 0x6599855f14a06840ull,
};
// clang-format on
// pi/2 and ln 2 in pieces of at most 33 significant bits (the last one full), so that k times
// any but the last piece is exact for |k| < 2^20.
inline constexpr double kHalfPi[4] = {0x1.921fb544p+0, 0x1.0b4611a6p-34, 0x1.3198a2ep-69,
                                      0x1.b839a252049c1p-104};
inline constexpr Dd kHalfPiDd = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr double kTwoOverPiDouble = 0x1.45f306dc9c883p-1;
inline constexpr double kLn2[4] = {0x1.62e42fefp-1, 0x1.473de6afp-34, 0x1.3c76730p-69,
                                   0x1.f97b57a079a19p-103};
inline constexpr double kInverseLn2 = 0x1.71547652b82fep+0;

// x - k (c[0] + c[1] + c[2] + c[3]) as double-double; exact in its first step (Sterbenz) when
// x lies within a quarter of the period of k c.
inline Dd reduce(double x, double k, const double (&c)[4]) {
  Dd r{x - k * c[0], 0.0};
  r = add(r, Dd{-(k * c[1]), 0.0});
  r = add(r, Dd{-(k * c[2]), 0.0});
  return add(r, neg(two_prod(k, c[3])));
}

// Horner's rule in r2 over sign^i / factorial[first + 2 i], i = 0..count-1.
inline Dd series(Dd r2, int first, int count) {
  const int last = first + 2 * (count - 1);
  const auto term = [](int n, int i) {
    const Dd c = kInverseFactorial[n];
    return (i % 2) ? neg(c) : c;
  };
  Dd sum = term(last, count - 1);
  for (int i = count - 2; i >= 0; --i)
    sum = add(mul(sum, r2), term(first + 2 * i, i));
  return sum;
}
// sin r and cos r for |r| up to a little beyond pi/4.
inline Dd sin_small(Dd r) {
  return mul(r, series(mul(r, r), 1, 15));
}  // up to r^29 / 29!
inline Dd cos_small(Dd r) {
  return series(mul(r, r), 0, 16);
}  // up to r^30 / 30!

// |x| = (4 n + q + f) pi/2 with f in [-1/2, 1/2): returns q and f pi/2, for finite |x| >= 2^19,
// from the bits of 2/pi that |x| reaches (Payne and Hanek's reduction, in integers).
inline Dd reduce_large(double ax, int& quadrant) {
  int e = 0;
  const double mantissa = std::frexp(ax, &e);  // ax = mantissa 2^e, mantissa in [1/2, 1)
  const uint64_t m = static_cast<uint64_t>(std::ldexp(mantissa, 53));
  e -= 53;  // ax = m 2^e
  // Words before j0 add multiples of 4 to |x| 2/pi: they do not change the angle.
  const int j0 = e >= 2 ? (e - 2) / 64 : 0;
  uint64_t product[5] = {};
  unsigned __int128 carry = 0;
  for (int i = 0; i < 4; ++i) {  // the window's least significant word first
    const unsigned __int128 t = static_cast<unsigned __int128>(kTwoOverPi[j0 + 3 - i]) * m + carry;
    product[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  product[4] = static_cast<uint64_t>(carry);
  // |x| 2/pi = product 2^(e - 64 (j0 + 4)): the units bit sits at `point`.
  const int point = 64 * (j0 + 4) - e;
  const auto bits = [&](int at) {  // the 64 bits from bit `at` up
    const int word = at / 64, shift = at % 64;
    uint64_t v = word < 5 ? product[word] >> shift : 0;
    if (shift && word + 1 < 5) v |= product[word + 1] << (64 - shift);
    return v;
  };
  quadrant = static_cast<int>(bits(point) & 3);
  const unsigned __int128 fraction =
      (static_cast<unsigned __int128>(bits(point - 64)) << 64) | bits(point - 128);
  // The fraction in units of 2^-128; from 1/2 up it belongs to the next quadrant, as f - 1.
  const __int128 f = static_cast<__int128>(fraction);  // two's complement: f - 2^128
  if (fraction >> 127) quadrant = (quadrant + 1) & 3;
  const double hi = static_cast<double>(f);
  const double lo = static_cast<double>(f - static_cast<__int128>(hi));
  const Dd scaled = fast_two_sum(std::ldexp(hi, -128), std::ldexp(lo, -128));
  return mul(scaled, kHalfPiDd);
}

// x = k pi/2 + r, |r| <= pi/4 (a little more when k rounds up), quadrant = k mod 4, for |x|.
inline Dd reduce_angle(double ax, int& quadrant) {
  if (ax < 0x1p19) {
    const double k = std::floor(ax * kTwoOverPiDouble + 0.5);
    quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
    return k == 0 ? Dd{ax, 0.0} : reduce(ax, k, kHalfPi);
  }
  return reduce_large(ax, quadrant);
}

}  // namespace detail

inline double sin(double x) {
  using namespace detail;
  if (x == 0 || std::isnan(x)) return x;  // keeps the sign of zero
  if (std::isinf(x)) return std::numeric_limits<double>::quiet_NaN();
  int quadrant = 0;
  const Dd r = reduce_angle(std::fabs(x), quadrant);
  const Dd value = (quadrant & 1) ? cos_small(r) : sin_small(r);
  const double magnitude = round(quadrant & 2 ? neg(value) : value);
  return x < 0 ? -magnitude : magnitude;
}

inline double cos(double x) {
  using namespace detail;
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return std::numeric_limits<double>::quiet_NaN();
  int quadrant = 0;
  const Dd r = reduce_angle(std::fabs(x), quadrant);
  const Dd value = (quadrant & 1) ? sin_small(r) : cos_small(r);
  return round((quadrant == 1 || quadrant == 2) ? neg(value) : value);
}

// e^x. Results in the subnormal range are rounded twice (deterministic, not always nearest).
inline double exp(double x) {
  using namespace detail;
  if (std::isnan(x)) return x;
  if (x > 709.782712893384) return HUGE_VAL;
  if (x < -745.1332191019412) return 0.0;
  const double k = std::floor(x * kInverseLn2 + 0.5);  // |k| <= 1075
  const Dd r = k == 0 ? Dd{x, 0.0} : reduce(x, k, kLn2);
  // e^r = sum of r^n / n!, |r| <= ln 2 / 2: up to n = 25.
  Dd sum = kInverseFactorial[25];
  for (int n = 24; n >= 0; --n)
    sum = add(mul(sum, r), kInverseFactorial[n]);
  return std::ldexp(round(sum), static_cast<int>(k));
}

// sqrt(x^2 + y^2) without overflow or underflow on the way.
inline double hypot(double x, double y) {
  using namespace detail;
  if (std::isinf(x) || std::isinf(y)) return HUGE_VAL;
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  double big = std::fabs(x), small = std::fabs(y);
  if (small > big) std::swap(big, small);
  if (small == 0) return big;
  int e_big = 0, e_small = 0;
  std::frexp(big, &e_big);
  std::frexp(small, &e_small);
  if (e_big - e_small > 60) return big;  // small^2 is below half an ulp of big^2
  // Scale both by the same power of two (exact), so that big lies in [1/2, 1).
  big = std::ldexp(big, -e_big);
  small = std::ldexp(small, -e_big);
  const Dd sum = add(two_prod(big, big), two_prod(small, small));
  // One Newton step from the rounded root: h + (sum - h^2) / (2 h).
  const double h = std::sqrt(sum.hi);
  const Dd residual = add(sum, neg(two_prod(h, h)));
  const Dd root = fast_two_sum(h, residual.hi / (2 * h));
  return std::ldexp(round(root), e_big);
}

}  // namespace qor::exact
