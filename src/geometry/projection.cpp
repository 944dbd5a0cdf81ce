#include "geometry/projection.h"

namespace orvanel {
namespace {

inline float Absolute(float d) { return 0 > d ? -d : d; }

// Sign-bit negation: +0 becomes -0 and the reverse.
inline float Negate(float d) { return -d; }

}  // namespace

void EstimateNormal(Tesselator* tess, float normal[3]) {
  Mesh* mesh = tess->mesh;
  MeshVertex* head = &mesh->vertexHead;
  MeshVertex* first = head->next;
  if (first == head) {
    normal[0] = 0;
    normal[1] = 0;
    normal[2] = 1;
    return;
  }
  float minVal[3], maxVal[3];
  MeshVertex* minVert[3];
  MeshVertex* maxVert[3];
  for (int k = 0; k < 3; ++k) {
    minVal[k] = maxVal[k] = first->position[k];
    minVert[k] = maxVert[k] = first;
  }
  for (MeshVertex* v = first; v != head; v = v->next) {
    for (int k = 0; k < 3; ++k) {
      const float c = v->position[k];
      if (minVal[k] > c) {
        minVal[k] = c;
        minVert[k] = v;
      }
      if (c > maxVal[k]) {
        maxVal[k] = c;
        maxVert[k] = v;
      }
    }
  }
  int i = 0;
  if (maxVal[1] - minVal[1] > maxVal[0] - minVal[0]) i = 1;
  if (maxVal[2] - minVal[2] > maxVal[i] - minVal[i]) i = 2;
  if (minVal[i] >= maxVal[i]) {
    normal[0] = 0;
    normal[1] = 0;
    normal[2] = 1;
    return;
  }
  float d1[3];
  for (int k = 0; k < 3; ++k) d1[k] = minVert[i]->position[k] - maxVert[i]->position[k];
  float best = 0;
  for (MeshVertex* w = first; w != head; w = w->next) {
    float d2[3];
    for (int k = 0; k < 3; ++k) d2[k] = w->position[k] - maxVert[i]->position[k];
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

void ProjectContours(Tesselator* tess) {
  float n[3];
  EstimateNormal(tess, n);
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
  for (MeshVertex* v = vHead->next; v != vHead; v = v->next) {
    const float* p = v->position;
    v->u = (p[0] * uAxis[0] + p[1] * uAxis[1]) + p[2] * uAxis[2];
    v->v = (p[0] * vAxis[0] + p[1] * vAxis[1]) + p[2] * vAxis[2];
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
    for (MeshVertex* v = vHead->next; v != vHead; v = v->next) v->v = Negate(v->v);
    vAxis[0] = Negate(vAxis[0]);
    vAxis[1] = Negate(vAxis[1]);
    vAxis[2] = Negate(vAxis[2]);
  }

  MeshVertex* first = vHead->next;
  if (first == vHead) return;
  tess->boundsMin[0] = tess->boundsMax[0] = first->u;
  tess->boundsMin[1] = tess->boundsMax[1] = first->v;
  for (MeshVertex* v = first->next; v != vHead; v = v->next) {
    if (tess->boundsMin[0] > v->u) tess->boundsMin[0] = v->u;
    if (v->u > tess->boundsMax[0]) tess->boundsMax[0] = v->u;
    if (tess->boundsMin[1] > v->v) tess->boundsMin[1] = v->v;
    if (v->v > tess->boundsMax[1]) tess->boundsMax[1] = v->v;
  }
}

}  // namespace orvanel
