#include "geometry/exact_incircle.h"

#include "geometry/incircle_lanes.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace orvanel {
namespace {

// ---------------------------------------------------------------------------
// Fast path: the determinant in double precision with a certified error
// bound (floats convert to double exactly).
// ---------------------------------------------------------------------------

// Unit roundoff of double.
constexpr double Epsilon = 0x1p-53;
// Relative error bound, against the permanent, of the in-circle determinant
// evaluated in double precision from rounded differences (the classic
// static bound of this formula; it holds while nothing underflows or
// overflows, which float operands guarantee, see below).
constexpr double InCircleErrorBound = (10.0 + 96.0 * Epsilon) * Epsilon;

// ---------------------------------------------------------------------------
// Exact path: every coordinate as a signed integer times 2^E, where E is the
// smallest exponent of the eight coordinates, in base 2^32 limbs.
// ---------------------------------------------------------------------------

// A finite float is m * 2^e with m < 2^24 and -149 <= e <= 104, so an
// integer on the common exponent is below 2^(24 + 253) = 2^277, a difference
// below 2^278, a square or a cross product of two below 2^556 (their sums
// below 2^557, 18 limbs), and a product of two such sums below 2^1114. A
// product of two 18-limb numbers takes 36 limbs; the final sum of three
// products stays below 2^1116, inside them.
constexpr int WideLimbs = 36;

// Sign and magnitude; limb[0] is the least significant.
struct Wide {
  int32_t size;      // limbs in use; limb[size - 1] != 0, and 0 for the value 0
  bool negative;     // sign of a non-zero value; false for 0
  uint32_t limb[WideLimbs];
};

void Trim(Wide& w) {
  while (w.size > 0 && w.limb[w.size - 1] == 0) --w.size;
  if (w.size == 0) w.negative = false;
}

int CompareMagnitude(const Wide& a, const Wide& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int32_t i = a.size - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

// out = |a| + |b| (sign left to the caller). out may not alias a or b.
void AddMagnitudes(const Wide& a, const Wide& b, Wide& out) {
  const Wide& longer = a.size >= b.size ? a : b;
  const Wide& shorter = a.size >= b.size ? b : a;
  uint64_t carry = 0;
  int32_t i = 0;
  for (; i < shorter.size; ++i) {
    carry += static_cast<uint64_t>(longer.limb[i]) + shorter.limb[i];
    out.limb[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  for (; i < longer.size; ++i) {
    carry += longer.limb[i];
    out.limb[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  out.size = longer.size;
  if (carry != 0) out.limb[out.size++] = static_cast<uint32_t>(carry);
}

// out = |a| - |b| for |a| >= |b| (sign left to the caller). No aliasing.
void SubtractMagnitudes(const Wide& a, const Wide& b, Wide& out) {
  uint64_t borrow = 0;
  int32_t i = 0;
  for (; i < b.size; ++i) {
    const uint64_t d = static_cast<uint64_t>(a.limb[i]) - b.limb[i] - borrow;
    out.limb[i] = static_cast<uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  for (; i < a.size; ++i) {
    const uint64_t d = static_cast<uint64_t>(a.limb[i]) - borrow;
    out.limb[i] = static_cast<uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  out.size = a.size;
}

// out = a + b, or a - b when subtract is set. No aliasing.
void AddSigned(const Wide& a, const Wide& b, bool subtract, Wide& out) {
  const bool bNegative = b.negative != subtract;
  if (a.negative == bNegative) {
    AddMagnitudes(a, b, out);
    out.negative = a.negative;
  } else if (CompareMagnitude(a, b) >= 0) {
    SubtractMagnitudes(a, b, out);
    out.negative = a.negative;
  } else {
    SubtractMagnitudes(b, a, out);
    out.negative = bNegative;
  }
  Trim(out);
}

// out = a * b (schoolbook). No aliasing.
void Multiply(const Wide& a, const Wide& b, Wide& out) {
  if (a.size == 0 || b.size == 0) {
    out.size = 0;
    out.negative = false;
    return;
  }
  const int32_t n = a.size + b.size;
  for (int32_t i = 0; i < n; ++i) out.limb[i] = 0;
  for (int32_t i = 0; i < a.size; ++i) {
    uint64_t carry = 0;
    const uint64_t ai = a.limb[i];
    for (int32_t j = 0; j < b.size; ++j) {
      // (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1: no overflow.
      const uint64_t t = ai * b.limb[j] + out.limb[i + j] + carry;
      out.limb[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    out.limb[i + b.size] = static_cast<uint32_t>(carry);
  }
  out.size = n;
  out.negative = a.negative != b.negative;
  Trim(out);
}

// A finite float as mantissa * 2^exponent (mantissa 0 for a zero).
struct Decomposed {
  uint32_t mantissa;
  int32_t exponent;
  bool negative;
};

Decomposed Decompose(float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint32_t field = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  Decomposed d;
  d.negative = (bits >> 31) != 0;
  if (field == 0) {
    d.mantissa = fraction;  // zero or subnormal
    d.exponent = -149;
  } else {
    d.mantissa = fraction | 0x800000;
    d.exponent = static_cast<int32_t>(field) - 150;
  }
  return d;
}

// mantissa * 2^shift with the float's sign, shift in [0, 253] (any shift
// for a zero, which has no exponent of its own).
void SetShifted(const Decomposed& d, int32_t shift, Wide& w) {
  if (d.mantissa == 0) {
    w.size = 0;
    w.negative = false;
    return;
  }
  const int32_t whole = shift / 32;
  const uint64_t shifted = static_cast<uint64_t>(d.mantissa) << (shift % 32);
  for (int32_t i = 0; i < whole; ++i) w.limb[i] = 0;
  w.limb[whole] = static_cast<uint32_t>(shifted);
  w.limb[whole + 1] = static_cast<uint32_t>(shifted >> 32);
  w.size = whole + 2;
  w.negative = d.negative;
  Trim(w);
}

int SignOf(const Wide& w) { return w.size == 0 ? 0 : (w.negative ? -1 : 1); }

#if defined(__SIZEOF_INT128__)
// ---------------------------------------------------------------------------
// Narrow exact path: when every coordinate on the common exponent is below
// 2^61, the differences are below 2^62, squares and cross products below
// 2^124, their sums below 2^125, each of the three products below 2^250 and
// their total below 2^252, so 64-bit integers, 128-bit integers and one
// signed 256-bit accumulator hold every value exactly. Most exact signs the
// flip pass asks for (points close together) take this path.
// ---------------------------------------------------------------------------

constexpr int NarrowBits = 61;

using Int128 = __int128;
using Uint128 = unsigned __int128;

// A signed 256-bit integer in two's complement: high * 2^128 + low.
struct Int256 {
  Uint128 low;
  Uint128 high;
};

// a * b for |a|, |b| below 2^125.
inline Int256 MultiplyWide(Int128 a, Int128 b) {
  const bool negative = (a < 0) != (b < 0);
  const Uint128 x = static_cast<Uint128>(a < 0 ? -a : a);
  const Uint128 y = static_cast<Uint128>(b < 0 ? -b : b);
  const uint64_t x0 = static_cast<uint64_t>(x), x1 = static_cast<uint64_t>(x >> 64);
  const uint64_t y0 = static_cast<uint64_t>(y), y1 = static_cast<uint64_t>(y >> 64);
  const Uint128 p00 = static_cast<Uint128>(x0) * y0;
  const Uint128 p01 = static_cast<Uint128>(x0) * y1;
  const Uint128 p10 = static_cast<Uint128>(x1) * y0;
  const Uint128 p11 = static_cast<Uint128>(x1) * y1;
  // Column sums: each is at most three 64-bit values plus a carry below 2^2.
  const Uint128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  const Uint128 upper = (middle >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11);
  Int256 r;
  r.low = (static_cast<Uint128>(static_cast<uint64_t>(middle)) << 64) | static_cast<uint64_t>(p00);
  r.high = upper + ((p11 >> 64) << 64);
  if (negative) {
    // Two's complement: invert and add 1, the carry passing into high only
    // when low wraps to 0.
    r.low = ~r.low + 1;
    r.high = ~r.high + (r.low == 0 ? 1 : 0);
  }
  return r;
}

Int256 Add(const Int256& a, const Int256& b) {
  Int256 r;
  r.low = a.low + b.low;
  r.high = a.high + b.high + (r.low < a.low ? 1 : 0);
  return r;
}

int SignOf(const Int256& w) {
  if ((w.high >> 127) != 0) return -1;
  return (w.low | w.high) != 0 ? 1 : 0;
}

// The exact sign from integers x[0..7] = a.u, a.v, ..., d.v, each below 2^61
// in magnitude.
int NarrowSign(const int64_t (&x)[8]) {
  const int64_t au = x[0] - x[6], av = x[1] - x[7];
  const int64_t bu = x[2] - x[6], bv = x[3] - x[7];
  const int64_t cu = x[4] - x[6], cv = x[5] - x[7];
  auto lift = [](int64_t du, int64_t dv) { return static_cast<Int128>(du) * du + static_cast<Int128>(dv) * dv; };
  auto cross = [](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    return static_cast<Int128>(x1) * y2 - static_cast<Int128>(y1) * x2;
  };
  const Int256 first = MultiplyWide(lift(cu, cv), cross(au, av, bu, bv));
  const Int256 second = MultiplyWide(cross(cu, cv, au, av), lift(bu, bv));
  const Int256 third = MultiplyWide(lift(au, av), cross(bu, bv, cu, cv));
  return SignOf(Add(Add(first, second), third));
}
#endif

#if defined(__SIZEOF_INT128__)
// The narrow path straight from the coordinates' bits: the exponent of a
// coordinate's last mantissa bit is its exponent field - 150 (-149 for a
// subnormal), the lowest of them (over the non-zero ones) sets the common
// scale, and every coordinate times 2^-lowest is an integer that double holds
// exactly (a float's mantissa shifted by a power of two), below 2^61 exactly
// when the coordinate fits the narrow path. False (nothing decided) when one
// does not, or when every coordinate is zero.
bool NarrowSignFromBits(const float (&coordinate)[8], int& sign) {
  int32_t lowest = INT32_MAX;
  for (int i = 0; i < 8; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(coordinate[i]);
    const int32_t field = static_cast<int32_t>((bits >> 23) & 0xFF);
    const int32_t exponent = field == 0 ? -149 : field - 150;
    if ((bits & 0x7FFFFFFFu) != 0 && exponent < lowest) lowest = exponent;
  }
  if (lowest == INT32_MAX) return false;
  // 2^-lowest: lowest lies in [-149, 104], inside double's exponent range.
  const double scale = std::bit_cast<double>(static_cast<uint64_t>(1023 - lowest) << 52);
  // Largest magnitude of the narrow path, 2^61.
  constexpr double NarrowLimit = 0x1p61;
  int64_t x[8];
  for (int i = 0; i < 8; ++i) {
    const double scaled = static_cast<double>(coordinate[i]) * scale;
    if (!(std::fabs(scaled) < NarrowLimit)) return false;
    x[i] = static_cast<int64_t>(scaled);
  }
  sign = NarrowSign(x);
  return true;
}
#endif

// The exact sign, from the eight coordinates a.u, a.v, b.u, ..., d.v.
int ExactSign(const float (&coordinate)[8]) {
#if defined(__SIZEOF_INT128__)
  int narrowSign = 0;
  if (NarrowSignFromBits(coordinate, narrowSign)) return narrowSign;
#endif
  Decomposed parts[8];
  int32_t lowest = 0;
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    parts[i] = Decompose(coordinate[i]);
    if (parts[i].mantissa != 0 && (!any || parts[i].exponent < lowest)) {
      lowest = parts[i].exponent;
      any = true;
    }
  }
  if (!any) return 0;  // every coordinate zero: four equal points
  Wide x[8];
  for (int i = 0; i < 8; ++i) SetShifted(parts[i], parts[i].exponent - lowest, x[i]);

  // Differences from d: index 0 au, 1 av, 2 bu, 3 bv, 4 cu, 5 cv.
  Wide diff[6];
  for (int i = 0; i < 6; ++i) AddSigned(x[i], x[6 + (i & 1)], true, diff[i]);
  const Wide &au = diff[0], &av = diff[1], &bu = diff[2], &bv = diff[3], &cu = diff[4], &cv = diff[5];

  Wide p, q;
  // |p|^2 + |q|^2 of one point's differences.
  auto lift = [&](const Wide& du, const Wide& dv, Wide& out) {
    Multiply(du, du, p);
    Multiply(dv, dv, q);
    AddSigned(p, q, false, out);
  };
  // x1 y2 - y1 x2.
  auto cross = [&](const Wide& x1, const Wide& y1, const Wide& x2, const Wide& y2, Wide& out) {
    Multiply(x1, y2, p);
    Multiply(y1, x2, q);
    AddSigned(p, q, true, out);
  };
  Wide aLift, bLift, cLift, ab, ca, bc;
  lift(au, av, aLift);
  lift(bu, bv, bLift);
  lift(cu, cv, cLift);
  cross(au, av, bu, bv, ab);  // au bv - av bu
  cross(cu, cv, au, av, ca);  // cu av - cv au = av cu - au cv
  cross(bu, bv, cu, cv, bc);  // bu cv - bv cu

  Wide first, second, sum, third, total;
  Multiply(cLift, ab, first);
  Multiply(ca, bLift, second);
  AddSigned(first, second, false, sum);
  Multiply(aLift, bc, third);
  AddSigned(sum, third, false, total);
  return SignOf(total);
}

// The eight coordinates, or false when one is not finite (all exponent
// bits set: an infinity or a NaN), tested on the bits, without branches per
// coordinate.
inline bool Coordinates(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d, float (&out)[8]) {
  const float coordinate[8] = {a->u, a->v, b->u, b->v, c->u, c->v, d->u, d->v};
  constexpr uint32_t ExponentBits = 0x7f800000u;
  bool finite = true;
  for (int i = 0; i < 8; ++i) {
    out[i] = coordinate[i];
    finite &= (std::bit_cast<uint32_t>(coordinate[i]) & ExponentBits) != ExponentBits;
  }
  return finite;
}

}  // namespace

int InCircleSignUnfiltered(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  float coordinate[8];
  return Coordinates(a, b, c, d, coordinate) ? ExactSign(coordinate) : -1;
}

int InCircleSignExact(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  // No term here can underflow or overflow: a non-zero difference of two
  // floats is at least 2^-149 and below 2^129, so every non-zero product of
  // up to four of them (and every rounded sum of such products) stays far
  // inside the normal range of double. A non-finite coordinate makes some
  // difference infinite or not a number, and with it the permanent and its
  // bound, so the filter decides nothing and the check before the exact
  // path answers.
#if defined(__SSE2__)
  // The same operations on the same operands as below, two at a time in the
  // lanes of SSE2 registers, so every value is the same bit for bit.
  const __m128d dd = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), d));
  const __m128d ad = _mm_sub_pd(_mm_cvtps_pd(LoadUv(_mm_setzero_ps(), a)), dd);  // au av
  const __m128d bd = _mm_sub_pd(_mm_cvtps_pd(LoadUv(_mm_setzero_ps(), b)), dd);  // bu bv
  const __m128d cd = _mm_sub_pd(_mm_cvtps_pd(LoadUv(_mm_setzero_ps(), c)), dd);  // cu cv
  const __m128d aa = _mm_mul_pd(ad, ad), bb = _mm_mul_pd(bd, bd), cc = _mm_mul_pd(cd, cd);
  const __m128d abLifts = _mm_add_pd(_mm_unpacklo_pd(aa, bb), _mm_unpackhi_pd(aa, bb));  // aLift bLift
  const double aLift = _mm_cvtsd_f64(abLifts);
  const double bLift = _mm_cvtsd_f64(_mm_unpackhi_pd(abLifts, abLifts));
  const double cLift = _mm_cvtsd_f64(_mm_add_sd(cc, _mm_unpackhi_pd(cc, cc)));
  const __m128d left = _mm_mul_pd(_mm_unpacklo_pd(ad, bd), _mm_unpackhi_pd(bd, cd));   // aubv bucv
  const __m128d right = _mm_mul_pd(_mm_unpackhi_pd(ad, bd), _mm_unpacklo_pd(bd, cd));  // avbu bvcu
  const __m128d ca = _mm_mul_pd(_mm_shuffle_pd(cd, ad, 0), _mm_shuffle_pd(ad, cd, 3));  // cuav aucv
  const __m128d crosses = _mm_sub_pd(left, right);  // aubv - avbu, bucv - bvcu
  const double crossAb = _mm_cvtsd_f64(crosses);
  const double crossBc = _mm_cvtsd_f64(_mm_unpackhi_pd(crosses, crosses));
  const double crossCa = _mm_cvtsd_f64(_mm_sub_sd(ca, _mm_unpackhi_pd(ca, ca)));
  const double det = (cLift * crossAb + crossCa * bLift) + aLift * crossBc;
  const __m128d magnitudeMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  const __m128d sums = _mm_add_pd(_mm_and_pd(left, magnitudeMask), _mm_and_pd(right, magnitudeMask));
  const __m128d caMagnitude = _mm_and_pd(ca, magnitudeMask);
  const double sumAb = _mm_cvtsd_f64(sums);
  const double sumBc = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
  const double sumCa = _mm_cvtsd_f64(_mm_add_sd(caMagnitude, _mm_unpackhi_pd(caMagnitude, caMagnitude)));
  const double permanent = sumAb * cLift + sumCa * bLift + sumBc * aLift;
#else
  const double au = static_cast<double>(a->u) - d->u, av = static_cast<double>(a->v) - d->v;
  const double bu = static_cast<double>(b->u) - d->u, bv = static_cast<double>(b->v) - d->v;
  const double cu = static_cast<double>(c->u) - d->u, cv = static_cast<double>(c->v) - d->v;
  const double aubv = au * bv, avbu = av * bu;
  const double cuav = cu * av, aucv = au * cv;
  const double bucv = bu * cv, bvcu = bv * cu;
  const double aLift = au * au + av * av;
  const double bLift = bu * bu + bv * bv;
  const double cLift = cu * cu + cv * cv;
  const double det = (cLift * (aubv - avbu) + (cuav - aucv) * bLift) + aLift * (bucv - bvcu);
  const double permanent = (std::fabs(aubv) + std::fabs(avbu)) * cLift + (std::fabs(cuav) + std::fabs(aucv)) * bLift +
                           (std::fabs(bucv) + std::fabs(bvcu)) * aLift;
#endif
  const double bound = InCircleErrorBound * permanent;
  if (det > bound) return 1;
  if (det < -bound) return -1;
  float coordinate[8];
  if (!Coordinates(a, b, c, d, coordinate)) return -1;
  return ExactSign(coordinate);
}

}  // namespace orvanel
