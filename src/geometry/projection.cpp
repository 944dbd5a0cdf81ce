#include "geometry/projection.h"

#include <cstring>

namespace orvanel {
namespace {

inline float Absolute(float d) { return 0 > d ? -d : d; }

// Sign-bit negation: +0 becomes -0 and the reverse.
inline float Negate(float d) { return -d; }

// Smallest and largest value of each axis, with the earliest vertex that has
// it.
struct Extremes {
  float minVal[3];
  float maxVal[3];
  MeshVertex* minVert[3];
  MeshVertex* maxVert[3];
  // Every third coordinate is +0 (as contour input writes it): the normal
  // and the projection then take shortcuts that give the same bits.
  bool flat;
};

inline uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// `yes` ? a : b, computed with masks so that the compiler keeps it free of
// branches.
inline MeshVertex* Select(bool yes, MeshVertex* a, MeshVertex* b) {
  const uintptr_t mask = static_cast<uintptr_t>(0) - static_cast<uintptr_t>(yes);
  return reinterpret_cast<MeshVertex*>((reinterpret_cast<uintptr_t>(a) & mask) |
                                       (reinterpret_cast<uintptr_t>(b) & ~mask));
}

// The same for floats, bit for bit.
inline float SelectFloat(bool yes, float a, float b) {
  const uint32_t mask = 0u - static_cast<uint32_t>(yes);
  const uint32_t bits = (Bits(a) & mask) | (Bits(b) & ~mask);
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

// The extremes over the vertices from first (not the head) in list order;
// with `check`, false as soon as a coordinate is not usable. Both extreme
// tests are strict, so among equal values the earliest vertex stays. The
// walk keeps its extremes in locals (stores to the record could alias the
// positions it reads) and writes them once at the end. Axes 0 to axes - 1.
template <int Axes>
bool ScanAxes(MeshVertex* head, MeshVertex* first, Extremes& x, bool check, uint32_t& zBits) {
  float minVal[Axes];
  float maxVal[Axes];
  MeshVertex* minVert[Axes];
  MeshVertex* maxVert[Axes];
  for (int k = 0; k < Axes; ++k) {
    minVal[k] = maxVal[k] = first->position[k];
    minVert[k] = maxVert[k] = first;
  }
  zBits = 0;
  for (MeshVertex* v = first; v != head; v = v->next) {
    zBits |= Bits(v->position[2]);
#pragma GCC unroll 3
    for (int k = 0; k < Axes; ++k) {
      const float c = v->position[k];
      if (check && !CoordinateIsUsable(c)) return false;
      // Selects, not branches: where the extremes move is data, and on a
      // small input no pattern the processor could learn.
      minVert[k] = Select(minVal[k] > c, v, minVert[k]);
      maxVert[k] = Select(c > maxVal[k], v, maxVert[k]);
      minVal[k] = c < minVal[k] ? c : minVal[k];
      maxVal[k] = c > maxVal[k] ? c : maxVal[k];
    }
  }
  for (int k = 0; k < Axes; ++k) {
    x.minVal[k] = minVal[k];
    x.maxVal[k] = maxVal[k];
    x.minVert[k] = minVert[k];
    x.maxVert[k] = maxVert[k];
  }
  return true;
}

// ScanAxes over all three axes. A first walk takes x and y only: when every
// z is +0 (as contour input makes them), the walk over z would find +0 at
// first for both extremes and pass every check, so that is written instead;
// otherwise the three axes are walked again from the start.
bool ScanExtremes(MeshVertex* head, MeshVertex* first, Extremes& x, bool check) {
  uint32_t zBits = 0;
  if (!ScanAxes<2>(head, first, x, check, zBits)) return false;
  if (zBits == 0) {
    x.minVal[2] = x.maxVal[2] = first->position[2];
    x.minVert[2] = x.maxVert[2] = first;
  } else if (!ScanAxes<3>(head, first, x, check, zBits)) {
    return false;
  }
  x.flat = zBits == 0;
  return true;
}

// The normal: the largest cross product of the longest extent with the
// vector to each vertex. The walk keeps the base point and the best product
// in locals and writes the normal once.
void NormalFromExtremes(MeshVertex* head, MeshVertex* first, const Extremes& x, float normal[3]) {
  int i = 0;
  if (x.maxVal[1] - x.minVal[1] > x.maxVal[0] - x.minVal[0]) i = 1;
  if (x.maxVal[2] - x.minVal[2] > x.maxVal[i] - x.minVal[i]) i = 2;
  if (x.minVal[i] >= x.maxVal[i]) {
    normal[0] = 0;
    normal[1] = 0;
    normal[2] = 1;
    return;
  }
  const float base[3] = {x.maxVert[i]->position[0], x.maxVert[i]->position[1], x.maxVert[i]->position[2]};
  float d1[3];
  for (int k = 0; k < 3; ++k) d1[k] = x.minVert[i]->position[k] - base[k];
  float best = 0;
  float n[3] = {0, 0, 0};
  if (x.flat) {
    // With every z at +0, d1[2] and d2[2] are +0, tx and ty are zeros whose
    // squares add to +0, so len is exactly tz * tz; and a normal with
    // best > 0 is used only through its largest component, tz (nonzero),
    // and that one's sign, so (0, 0, tz) stands for (tx, ty, tz).
    // The best product taken by selects, as the extremes are.
    float nz = 0;
    for (MeshVertex* w = first; w != head; w = w->next) {
      const float tz = d1[0] * (w->position[1] - base[1]) - d1[1] * (w->position[0] - base[0]);
      const float len = tz * tz;
      nz = SelectFloat(len > best, tz, nz);
      best = len > best ? len : best;
    }
    n[2] = nz;
  } else {
    for (MeshVertex* w = first; w != head; w = w->next) {
      float d2[3];
      for (int k = 0; k < 3; ++k) d2[k] = w->position[k] - base[k];
      const float tx = d1[1] * d2[2] - d1[2] * d2[1];
      const float ty = d1[2] * d2[0] - d1[0] * d2[2];
      const float tz = d1[0] * d2[1] - d1[1] * d2[0];
      const float len = (tx * tx + ty * ty) + tz * tz;
      if (len > best) {
        best = len;
        n[0] = tx;
        n[1] = ty;
        n[2] = tz;
      }
    }
  }
  if (best > 0) {
    normal[0] = n[0];
    normal[1] = n[1];
    normal[2] = n[2];
    return;
  }
  // All on one line: the coordinate axis most nearly perpendicular to it.
  normal[0] = normal[1] = normal[2] = 0;
  int j = Absolute(d1[0]) > Absolute(d1[1]) ? 1 : 0;
  if (Absolute(d1[j]) > Absolute(d1[2])) j = 2;
  normal[j] = 1;
}

// The walk that gives every vertex from first to the head its u and v
// (uv(position, u, v)) and takes their bounds as it goes. Bounds in locals
// (the stores of u and v could alias them otherwise), written once after it.
template <typename UV>
void ProjectVertices(MeshVertex* first, MeshVertex* vHead, float* boundsMin, float* boundsMax, UV uv) {
  float uMin, vMin;
  uv(first->position, uMin, vMin);
  first->u = uMin;
  first->v = vMin;
  float uMax = uMin, vMax = vMin;
  for (MeshVertex* v = first->next; v != vHead; v = v->next) {
    float u;
    float w;
    uv(v->position, u, w);
    v->u = u;
    v->v = w;
    if (uMin > u) uMin = u;
    if (u > uMax) uMax = u;
    if (vMin > w) vMin = w;
    if (w > vMax) vMax = w;
  }
  boundsMin[0] = uMin;
  boundsMax[0] = uMax;
  boundsMin[1] = vMin;
  boundsMax[1] = vMax;
}

// Axes from the normal, then the walk that gives every vertex its u and v
// and takes the bounds; the orientation walk over the +1 contours; and,
// when their area is negative, v turned over. Turning every v over maps the
// smallest v to the largest exactly (negation is exact and keeps ties), so
// the bounds of v swap and change sign instead of being taken again.
// With `flat` (every z at +0) and the normal along z, the axes are (1, 0, 0)
// and (-0, 1, 0) or (0, -1, 0), and each dot product reduces exactly to one
// coordinate (or its negation) plus +0: the terms with a zero factor are
// zeros, and a value plus zeros is the value, or +0 when it is a zero.
void ProjectWithNormal(Tesselator* tess, const float n[3], bool flat) {
  int i = 0;
  if (Absolute(n[1]) > Absolute(n[0])) i = 1;
  if (Absolute(n[2]) > Absolute(n[i])) i = 2;
  const int i1 = (i + 1) % 3;
  const int i2 = (i + 2) % 3;
  float* uAxis = tess->uAxis;
  float* vAxis = tess->vAxis;
  uAxis[i] = 0;
  uAxis[i1] = 1;
  uAxis[i2] = 0;
  vAxis[i] = 0;
  if (n[i] > 0) {
    vAxis[i1] = -0.0f;
    vAxis[i2] = 1;
  } else {
    vAxis[i1] = 0.0f;
    vAxis[i2] = -1;
  }

  Mesh* mesh = tess->mesh;
  MeshVertex* vHead = &mesh->vertexHead;
  MeshVertex* first = vHead->next;
  float* boundsMin = tess->boundsMin;
  float* boundsMax = tess->boundsMax;
  if (first != vHead) {
    if (flat && i == 2 && n[i] > 0) {
      ProjectVertices(first, vHead, boundsMin, boundsMax, [](const float* p, float& u, float& w) {
        u = p[0] + 0.0f;
        w = p[1] + 0.0f;
      });
    } else if (flat && i == 2) {
      ProjectVertices(first, vHead, boundsMin, boundsMax, [](const float* p, float& u, float& w) {
        u = p[0] + 0.0f;
        w = -p[1] + 0.0f;
      });
    } else {
      // Axes in locals: the walk's stores of u and v could alias them.
      const float ua0 = uAxis[0], ua1 = uAxis[1], ua2 = uAxis[2];
      const float va0 = vAxis[0], va1 = vAxis[1], va2 = vAxis[2];
      ProjectVertices(first, vHead, boundsMin, boundsMax, [=](const float* p, float& u, float& w) {
        u = (p[0] * ua0 + p[1] * ua1) + p[2] * ua2;
        w = (p[0] * va0 + p[1] * va1) + p[2] * va2;
      });
    }
  }

  // Twice the signed area enclosed by the +1 contours, summed in walk order.
  float area = 0;
  MeshFace* fHead = &mesh->faceHead;
  for (MeshFace* f = fHead->next; f != fHead; f = f->next) {
    HalfEdge* start = f->anyEdge;
    if (start->winding <= 0) continue;
    HalfEdge* h = start;
    do {
      const MeshVertex* o = h->origin;
      const MeshVertex* d = Destination(h);
      area += (o->u - d->u) * (d->v + o->v);
      h = h->leftNext;
    } while (h != start);
  }
  if (area < 0) {
    for (MeshVertex* v = first; v != vHead; v = v->next) v->v = Negate(v->v);
    vAxis[0] = Negate(vAxis[0]);
    vAxis[1] = Negate(vAxis[1]);
    vAxis[2] = Negate(vAxis[2]);
    if (first != vHead) {
      const float low = boundsMin[1];
      boundsMin[1] = Negate(boundsMax[1]);
      boundsMax[1] = Negate(low);
    }
  }
}

const float NoVertexNormal[3] = {0, 0, 1};

}  // namespace

bool ProjectUsableContours(Tesselator* tess) {
  MeshVertex* head = &tess->mesh->vertexHead;
  MeshVertex* first = head->next;
  if (first == head) {
    ProjectWithNormal(tess, NoVertexNormal, false);
    return true;
  }
  Extremes x;
  if (!ScanExtremes(head, first, x, true)) return false;
  float n[3];
  NormalFromExtremes(head, first, x, n);
  ProjectWithNormal(tess, n, x.flat);
  return true;
}

}  // namespace orvanel
