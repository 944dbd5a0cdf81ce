// Edge dictionary: the regions crossing the sweep line, bottom to top, in a
// sorted circular list with a head node. Keys are opaque; the only comparison
// is the predicate given at creation. The nodes are also grouped into runs
// of consecutive nodes, each with a summary of its keys, and each node keeps
// a copy of what a search reads of its key, so that a search told how to
// read the keys can step over a whole run at once and test the others from
// the copies.
#pragma once

#include <cstdint>

#include "memory/item_pool.h"
#include "memory/memory_hooks.h"

namespace orvanel {

struct DictionaryRun;

struct DictionaryNode {
  void* key;             // the stored key; null in the head only
  DictionaryNode* next;  // next node upwards; the head after the last node
  DictionaryNode* prev;  // next node downwards; the head before the first node
  DictionaryRun* run;    // the run holding this node; null in the head, and in a node for which no run record
                         // could be had (searches then test it on its own)
  float copy[4];         // what DictionaryFindSkipping's search read of key; valid while the run is fresh
};

// Consecutive nodes of the list, `last` the highest; the lowest is the node
// above the highest node of whatever lies below (the head, a node in no run,
// or another run). A run's records come from the node pool.
struct DictionaryRun {
  DictionaryNode* last;  // highest node of the run; never null
  float summary[3];      // the search's summary of every key of the run (DictionaryFindSkipping); valid while fresh
  int32_t count;         // nodes in the run, at least 1 (more than RunSplitNodes only when a split found no record)
  int32_t fresh;         // 1 when summary and every node's copy were made from the run's present nodes and keys
                         // and no key changed since
};

// A run of more nodes is cut in two, so that a search that cannot step over
// a run tests at most about this many of its nodes one by one.
constexpr int32_t RunSplitNodes = 64;
// A run of fewer nodes joins a neighbouring run where both fit under
// RunSplitNodes, so that removals do not leave a list of tiny runs.
constexpr int32_t RunMergeNodes = 8;

// Nonzero when key1 is at or before key2 in the order.
using DictionaryPredicate = int (*)(void* context, void* key1, void* key2);

struct EdgeDictionary {
  DictionaryNode head;            // between the last node and the first; key and run null
  void* context;                  // first argument of every predicate call
  ItemPool* pool;                 // "Dict": DictionaryNode items and DictionaryRun records; never null
  DictionaryPredicate predicate;  // the order
};

// A new empty dictionary with its node pool, or null. Clamps
// hooks.dictItemsPerBlock in place.
EdgeDictionary* DictionaryCreate(MemoryHooks* hooks, void* context, DictionaryPredicate predicate);

// Releases the node pool (and every node and run) and the record.
void DictionaryDestroy(MemoryHooks* hooks, EdgeDictionary* dictionary);

// Inserts key just above the nearest node below start whose key is at or
// before it (scanning down from start.prev; start itself is not tested).
// Null when no node can be had; the list is then unchanged. The new node
// joins a neighbour's run (whose summary is then stale); a run record that
// cannot be had only leaves the node, or a long run, as it is.
DictionaryNode* DictionaryInsertBefore(EdgeDictionary* dictionary, DictionaryNode* start, void* key);

inline DictionaryNode* DictionaryInsert(EdgeDictionary* dictionary, void* key) {
  return DictionaryInsertBefore(dictionary, &dictionary->head, key);
}

// Unlinks node and returns it to the pool; the key is not touched.
void DictionaryRemove(EdgeDictionary* dictionary, DictionaryNode* node);

// The owner of the keys reports here every change of what a search's
// summary reads of node's key, before the next search: the run's summary and
// copies are stale until a search has read every node of the run again.
inline void DictionaryKeyChanged(DictionaryNode* node) {
  if (node->run != nullptr) {
    node->run->fresh = 0;
  }
}

// The first node from the bottom whose key is at or after key (predicate
// called with key first); the head when there is none. A linear walk from
// the bottom: the predicate need not be monotone along the list, and the
// lowest node for which it holds is the answer (see the .cpp).
DictionaryNode* DictionaryFind(EdgeDictionary* dictionary, void* key);

// The same walk with the dictionary's predicate given as `atOrAfter(key,
// nodeKey)`, so that a caller that knows it can have it expanded in place.
// It must order exactly as the dictionary's predicate.
template <typename AtOrAfter>
DictionaryNode* DictionaryFindWith(EdgeDictionary* dictionary, AtOrAfter atOrAfter) {
  DictionaryNode* n = &dictionary->head;
  do {
    n = n->next;
  } while (n->key != nullptr && !atOrAfter(n->key));
  return n;
}

// The node DictionaryFindWith returns, found by stepping over whole runs
// whose summary proves atOrAfter false for every key in them. Summary
// supplies:
//   Read(float c[4], void* key)          what the search reads of key now;
//   Start(float s[3])                    the summary of no key;
//   Add(float s[3], const float c[4])    s widened to cover a key read as c;
//   bool Excludes(const float s[3])      true only when atOrAfter is false
//                                        for every key that s covers;
//   bool AtOrAfter(const float c[4], void* key)
//                                        atOrAfter(key) for a key read as c.
// A run that is fresh is stepped over when Excludes holds, else its nodes
// are tested from their copies; a stale run is walked node by node with
// atOrAfter itself, and a walk that passes all of it stores every node's
// copy and the run's summary (fresh). The answer is the same as the walk
// from the bottom: a run is stepped over only when no node in it could be
// the answer, and every other node below the answer is tested in list order
// with the same result. Sound as long as every change of what Read reads is
// reported (DictionaryKeyChanged) before the next search, so that a fresh
// run's copies are what Read would give now; a run that lost nodes keeps a
// summary that still covers those left.
template <typename AtOrAfter, typename Summary>
DictionaryNode* DictionaryFindSkipping(EdgeDictionary* dictionary, AtOrAfter atOrAfter, const Summary& summary) {
  DictionaryNode* n = dictionary->head.next;
  // At the top of the loop n is the head, a node in no run (tested on its
  // own), or the lowest node of its run: runs are consecutive and each ends
  // at its `last`.
  while (n->key != nullptr) {
    DictionaryRun* run = n->run;
    DictionaryNode* last = n;
    if (run != nullptr) {
      last = run->last;
      if (run->fresh) {
        if (!summary.Excludes(run->summary)) {
          for (;;) {
            if (summary.AtOrAfter(n->copy, n->key)) {
              return n;
            }
            if (n == last) {
              break;
            }
            n = n->next;
          }
        }
        n = last->next;
        continue;
      }
    }
    // A stale run, or a node in no run (a run of one whose copy is not kept).
    float s[3];
    summary.Start(s);
    for (;;) {
      if (atOrAfter(n->key)) {
        return n;
      }
      summary.Read(n->copy, n->key);
      summary.Add(s, n->copy);
      if (n == last) {
        break;
      }
      n = n->next;
    }
    if (run != nullptr) {
      run->summary[0] = s[0];
      run->summary[1] = s[1];
      run->summary[2] = s[2];
      run->fresh = 1;
    }
    n = n->next;
  }
  return n;
}

// True when the runs are well formed: every run's nodes are consecutive, end
// at its last node and number its count. For tests and audits: it walks the
// whole list.
bool DictionaryRunsConsistent(const EdgeDictionary* dictionary);

}  // namespace orvanel
