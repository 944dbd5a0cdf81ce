// The Delaunay pass's work list: half-edges waiting for the in-circle test,
// last in first out, in one contiguous array taken through the memory hooks
// (and kept for the next pass with the tessellator's other kept memory).
#pragma once

#include <cstdint>

#include "memory/memory_hooks.h"
#include "mesh/mesh.h"

namespace orvanel {

struct FlipStack {
  HalfEdge** edges;    // edges[0 .. count) with the top last; null when the first array could not be had
  uint32_t count;      // edges on the stack
  uint32_t capacity;   // room in edges
  MemoryHooks* hooks;  // supplies and takes back the array; never null
};

// Entries asked for the first array (4 KB): the initial marking of a few
// hundred triangles fits without growing. A kept array may give more.
constexpr uint32_t FlipStackFirstCapacity = 512;

// An empty stack with its first array (the kept one when it is large
// enough); edges is null when the hooks cannot give it (the stack is then
// unusable and needs no release).
FlipStack CreateFlipStack(MemoryHooks* hooks);

// Gives the array back (kept for the next pass when it fits); the edges still
// on the stack are dropped.
void DestroyFlipStack(FlipStack& stack);

// Moves the stack to an array of twice the room (allocate, copy, release: it
// needs no reallocate hook). False, stack unchanged, when the hooks cannot
// give the new array or its size does not fit in 32 bits.
bool GrowFlipStack(FlipStack& stack);

// Puts e on top. A push for which no room can be had is skipped: false, and
// the stack is unchanged.
inline bool PushFlip(FlipStack& stack, HalfEdge* e) {
  if (stack.count == stack.capacity && !GrowFlipStack(stack)) return false;
  stack.edges[stack.count++] = e;
  return true;
}

// Takes the top edge off; the stack must not be empty.
inline HalfEdge* PopFlip(FlipStack& stack) { return stack.edges[--stack.count]; }

}  // namespace orvanel
