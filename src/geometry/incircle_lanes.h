// The single-precision in-circle value of the flip pass, with the
// intermediate lanes it is computed in and a filter that reads a positive
// exact in-circle value off them where the rounding error bound allows, and
// the pass's convexity check.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/mesh.h"

namespace orvanel {

// The in-circle value of CircumcircleTest, expanded where the pass needs it.
// Every product, sum and difference is one single-precision operation with
// the operands the formula gives; only independent operations run side by
// side, in the lanes of one SSE2 register where the target has them, so the
// value is the same bit for bit either way.
#if defined(__SSE2__)
// Loads (p.u, p.v) into the low two lanes; u and v are adjacent fields.
inline __m128 LoadUv(__m128 high, const MeshVertex* p) {
  return _mm_loadl_pi(high, reinterpret_cast<const __m64*>(&p->u));
}

// The value and the intermediate lanes the filter below reads.
struct InCircleLanes {
  __m128 ab;       // au av bu bv: the differences from d
  __m128 cc;       // cu cv cu cv
  __m128 lifts;    // au·au + av·av, bu·bu + bv·bv, cu·cu + cv·cv (twice)
  __m128 left;     // bu·cv, av·cu, au·bv (twice): the first product of each cross
  __m128 right;    // bv·cu, au·cv, av·bu (twice): the second one
  __m128 crosses;  // left − right
  float value;
};

inline InCircleLanes InCircleParts(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c,
                                   const MeshVertex* d) {
  InCircleLanes p;
  const __m128 zero = _mm_setzero_ps();
  __m128 dd = LoadUv(zero, d);
  dd = _mm_movelh_ps(dd, dd);                                                     // du dv du dv
  __m128 ab = _mm_loadh_pi(LoadUv(zero, a), reinterpret_cast<const __m64*>(&b->u));  // a.u a.v b.u b.v
  __m128 cc = LoadUv(zero, c);
  cc = _mm_movelh_ps(cc, cc);                                                     // c.u c.v c.u c.v
  ab = _mm_sub_ps(ab, dd);                                                        // au av bu bv
  cc = _mm_sub_ps(cc, dd);                                                        // cu cv cu cv
  p.ab = ab;
  p.cc = cc;
  const __m128 squaresAb = _mm_mul_ps(ab, ab);
  const __m128 squaresC = _mm_mul_ps(cc, cc);
  p.lifts = _mm_add_ps(_mm_shuffle_ps(squaresAb, squaresC, _MM_SHUFFLE(0, 0, 2, 0)),
                       _mm_shuffle_ps(squaresAb, squaresC, _MM_SHUFFLE(1, 1, 3, 1)));
  // bu·cv − bv·cu, av·cu − au·cv, au·bv − av·bu
  p.left = _mm_mul_ps(_mm_shuffle_ps(ab, ab, _MM_SHUFFLE(0, 0, 1, 2)), _mm_shuffle_ps(cc, ab, _MM_SHUFFLE(3, 3, 0, 1)));
  p.right = _mm_mul_ps(_mm_shuffle_ps(ab, ab, _MM_SHUFFLE(1, 1, 0, 3)), _mm_shuffle_ps(cc, ab, _MM_SHUFFLE(2, 2, 1, 0)));
  p.crosses = _mm_sub_ps(p.left, p.right);
  // third, second, first (second's factors swapped: a product is the same
  // either way, up to which NaN it carries, and no comparison tells NaNs apart)
  const __m128 terms = _mm_mul_ps(p.lifts, p.crosses);
  const float third = _mm_cvtss_f32(terms);
  const float second = _mm_cvtss_f32(_mm_shuffle_ps(terms, terms, _MM_SHUFFLE(1, 1, 1, 1)));
  const float first = _mm_cvtss_f32(_mm_shuffle_ps(terms, terms, _MM_SHUFFLE(2, 2, 2, 2)));
  p.value = (first + second) + third;
  return p;
}

inline float InCircleValue(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  return InCircleParts(a, b, c, d).value;
}

inline __m128 Magnitude(__m128 x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }

// Whether the quadrilateral A, B (the flipped edge's ends), C and D is
// strictly convex: D, C, A and C, D, B both counter-clockwise in double
// precision, by (q.u − p.u)(r.v − p.v) − (q.v − p.v)(r.u − p.u) for p, q, r;
// both orientations in the two lanes of SSE2 registers, each lane with these
// operations in this order.
inline bool StrictlyConvex(const MeshVertex* A, const MeshVertex* B, const MeshVertex* C, const MeshVertex* D) {
  const __m128d a = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), A));  // A.u A.v
  const __m128d b = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), B));
  const __m128d c = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), C));
  const __m128d d = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), D));
  const __m128d qu = _mm_unpacklo_pd(c, d), qv = _mm_unpackhi_pd(c, d);  // q of each: C, D
  const __m128d pu = _mm_unpacklo_pd(d, c), pv = _mm_unpackhi_pd(d, c);  // p of each: D, C
  const __m128d ru = _mm_unpacklo_pd(a, b), rv = _mm_unpackhi_pd(a, b);  // r of each: A, B
  const __m128d orient = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(qu, pu), _mm_sub_pd(rv, pv)),
                                    _mm_mul_pd(_mm_sub_pd(qv, pv), _mm_sub_pd(ru, pu)));
  return _mm_movemask_pd(_mm_cmpgt_pd(orient, _mm_setzero_pd())) == 3;
}

// The filter that reads a positive exact in-circle value off the
// single-precision lanes. Each rounded difference, product and sum carries a
// relative error of at most u = 2^-24 while its result is a normal float; a
// product that underflows is off by at most 2^-150 instead, and a sum or
// difference that underflows is exact. With every difference 0 or at least
// SmallestFilteredDifference no product of two differences underflows, so
// only the three terms and the permanent's products can. The value is then
// taken as positive when it is above (a) its rounding error bound against
// the rounded permanent, the sum of lift × (|l| + |r|) over the terms, with
// a factor of 4 to spare, and (b) FilterFloor, far above the underflow
// errors. A NaN or infinity fails both comparisons, and so does a value
// whose permanent overflows: the exact path then answers.
constexpr float FilterFloor = 0x1p-100f;
// Factor of the permanent in (a): the value's error is below 12.1 u times
// the permanent; 2^-18 is 64 u.
constexpr float InCircleBoundFactor = 0x1p-18f;
// Smaller differences (other than 0) could make a product of two of them
// underflow, whose error a lift would then magnify beyond the floor.
constexpr float SmallestFilteredDifference = 0x1p-60f;

// True when the float lanes prove the exact in-circle value positive; false
// when they do not decide.
inline bool InCirclePositiveByFloat(const InCircleLanes& lanes) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 smallest = _mm_set1_ps(SmallestFilteredDifference);
  const __m128 ab = Magnitude(lanes.ab), cc = Magnitude(lanes.cc);
  const __m128 tooSmall = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(ab, zero), _mm_cmplt_ps(ab, smallest)),
                                    _mm_and_ps(_mm_cmpgt_ps(cc, zero), _mm_cmplt_ps(cc, smallest)));
  if (_mm_movemask_ps(tooSmall) != 0) return false;
  const __m128 perms = _mm_mul_ps(lanes.lifts, _mm_add_ps(Magnitude(lanes.left), Magnitude(lanes.right)));
  const float permanent = (_mm_cvtss_f32(_mm_shuffle_ps(perms, perms, _MM_SHUFFLE(2, 2, 2, 2))) +
                           _mm_cvtss_f32(_mm_shuffle_ps(perms, perms, _MM_SHUFFLE(1, 1, 1, 1)))) +
                          _mm_cvtss_f32(perms);
  return lanes.value >= FilterFloor && lanes.value > permanent * InCircleBoundFactor;
}
#else
// Orientation of p, q, r in double precision: positive when counter-clockwise.
inline double Orient(const MeshVertex* p, const MeshVertex* q, const MeshVertex* r) {
  return (static_cast<double>(q->u) - p->u) * (static_cast<double>(r->v) - p->v) -
         (static_cast<double>(q->v) - p->v) * (static_cast<double>(r->u) - p->u);
}

struct InCircleLanes {
  float value;
};

inline InCircleLanes InCircleParts(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c,
                                   const MeshVertex* d) {
  const float au = a->u - d->u, av = a->v - d->v;
  const float bu = b->u - d->u, bv = b->v - d->v;
  const float cu = c->u - d->u, cv = c->v - d->v;
  const float first = (cu * cu + cv * cv) * (au * bv - av * bu);
  const float second = (av * cu - au * cv) * (bu * bu + bv * bv);
  const float third = (au * au + av * av) * (bu * cv - bv * cu);
  return {(first + second) + third};
}

inline float InCircleValue(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  return InCircleParts(a, b, c, d).value;
}

// Whether the quadrilateral A, B (the flipped edge's ends), C and D is
// strictly convex: D, C, A and C, D, B both counter-clockwise by Orient.
inline bool StrictlyConvex(const MeshVertex* A, const MeshVertex* B, const MeshVertex* C, const MeshVertex* D) {
  return Orient(D, C, A) > 0 && Orient(C, D, B) > 0;
}

// Without the lanes the exact path decides every case.
inline bool InCirclePositiveByFloat(const InCircleLanes&) { return false; }
#endif

}  // namespace orvanel
