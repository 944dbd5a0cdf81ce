// The plane sweep of one pass: the arrangement of all contours, each face
// marked inside or not by the tessellator's fill rule.
#pragma once

#include <cstdint>

#include "engine/tesselator.h"

namespace orvanel {

// Computes the planar arrangement and sets `inside` on every face. 1 on
// success, 0 when the event queue cannot be built or a degenerate face cannot
// be removed; other failures jump to the recovery point.
int32_t ComputeArrangement(Tesselator* tess);

// After a pass left through its recovery point: releases the event queue, the
// dictionary and every region still in it (back to "Regions").
void ReleaseSweepState(Tesselator* tess);

// Steps of ComputeArrangement, exposed for tests.
void DropDegenerateEdges(Tesselator* tess);
int32_t FillEventQueue(Tesselator* tess);
void OpenEdgeDictionary(Tesselator* tess);
void CloseEdgeDictionary(Tesselator* tess);
int32_t DropDegenerateFaces(Tesselator* tess);

}  // namespace orvanel
