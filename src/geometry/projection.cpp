#include "geometry/projection.h"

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
};

// The extremes over the vertices from first (not the head) in list order;
// with `check`, false as soon as a coordinate is not usable. Both extreme
// tests are strict, so among equal values the earliest vertex stays.
bool ScanExtremes(MeshVertex* head, MeshVertex* first, Extremes& x, bool check) {
  for (int k = 0; k < 3; ++k) {
    x.minVal[k] = x.maxVal[k] = first->position[k];
    x.minVert[k] = x.maxVert[k] = first;
  }
  for (MeshVertex* v = first; v != head; v = v->next) {
    for (int k = 0; k < 3; ++k) {
      const float c = v->position[k];
      if (check && !CoordinateIsUsable(c)) return false;
      if (x.minVal[k] > c) {
        x.minVal[k] = c;
        x.minVert[k] = v;
      }
      if (c > x.maxVal[k]) {
        x.maxVal[k] = c;
        x.maxVert[k] = v;
      }
    }
  }
  return true;
}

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
  float d1[3];
  for (int k = 0; k < 3; ++k) d1[k] = x.minVert[i]->position[k] - x.maxVert[i]->position[k];
  float best = 0;
  for (MeshVertex* w = first; w != head; w = w->next) {
    float d2[3];
    for (int k = 0; k < 3; ++k) d2[k] = w->position[k] - x.maxVert[i]->position[k];
    const float tx = d1[1] * d2[2] - d1[2] * d2[1];
    const float ty = d1[2] * d2[0] - d1[0] * d2[2];
    const float tz = d1[0] * d2[1] - d1[1] * d2[0];
    const float len = (tx * tx + ty * ty) + tz * tz;
    if (len > best) {
      best = len;
      normal[0] = tx;
      normal[1] = ty;
      normal[2] = tz;
    }
  }
  if (best > 0) {
    return;
  }
  // All on one line: the coordinate axis most nearly perpendicular to it.
  normal[0] = normal[1] = normal[2] = 0;
  int j = Absolute(d1[0]) > Absolute(d1[1]) ? 1 : 0;
  if (Absolute(d1[j]) > Absolute(d1[2])) j = 2;
  normal[j] = 1;
}

// Axes from the normal, then one walk that gives every vertex its u and v
// and takes the bounds as it goes; the orientation walk over the +1
// contours; and, when their area is negative, v turned over. Turning every
// v over maps the smallest v to the largest exactly (negation is exact and
// keeps ties), so the bounds of v swap and change sign instead of being
// taken again.
void ProjectWithNormal(Tesselator* tess, const float n[3]) {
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
  for (MeshVertex* v = first; v != vHead; v = v->next) {
    const float* p = v->position;
    const float u = (p[0] * uAxis[0] + p[1] * uAxis[1]) + p[2] * uAxis[2];
    const float w = (p[0] * vAxis[0] + p[1] * vAxis[1]) + p[2] * vAxis[2];
    v->u = u;
    v->v = w;
    if (v == first) {
      boundsMin[0] = boundsMax[0] = u;
      boundsMin[1] = boundsMax[1] = w;
      continue;
    }
    if (boundsMin[0] > u) boundsMin[0] = u;
    if (u > boundsMax[0]) boundsMax[0] = u;
    if (boundsMin[1] > w) boundsMin[1] = w;
    if (w > boundsMax[1]) boundsMax[1] = w;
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
    ProjectWithNormal(tess, NoVertexNormal);
    return true;
  }
  Extremes x;
  if (!ScanExtremes(head, first, x, true)) return false;
  float n[3];
  NormalFromExtremes(head, first, x, n);
  ProjectWithNormal(tess, n);
  return true;
}

}  // namespace orvanel
