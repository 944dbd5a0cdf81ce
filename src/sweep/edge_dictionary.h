// Edge dictionary: the regions crossing the sweep line, bottom to top, in a
// sorted circular list with a head node. Keys are opaque; the only comparison
// is the predicate given at creation. The nodes are also grouped into runs
// of consecutive nodes, each with a summary of its keys, and each node keeps
// a copy of what a search reads of its key, so that a search told how to
// read the keys can step over a whole run at once and test the others from
// the copies.
#pragma once

#include <cstdint>
#include <limits>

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
  float copy[4];         // what DictionaryFindSkipping's search last read of key; not in use while copy[0] is NaN
                         // (a node that joined a run, a changed key); unset while runs have not started
};

// Marks a node's copy as not in use.
inline void ForgetCopy(DictionaryNode* node) { node->copy[0] = std::numeric_limits<float>::quiet_NaN(); }

// Consecutive nodes of the list, `last` the highest; the lowest is the node
// above the highest node of whatever lies below (the head, a node in no run,
// or another run). A run's records come from the node pool.
struct DictionaryRun {
  DictionaryNode* last;  // highest node of the run; never null
  float summary[3];      // the search's summary of every key of the run (DictionaryFindSkipping); valid while fresh
  int32_t count;         // nodes in the run, at least 1 (more than RunSplitNodes only when a split found no record)
  int32_t fresh;         // 1 when summary covers the keys of the run's nodes as they are now: made from them,
                         // or since widened by a node that joined, and no key of the run changed since
  int32_t listed;        // 1 when fresh and list holds the copies of the run's present nodes, in order
  float (*list)[4];      // an array for the copies of the run's nodes, bottom to top (RunSplitNodes of them);
                         // null until a search asks for one, or when none could be had
  DictionaryRun* nextRun;  // the run of the node above last; null when that is the head or a node in no run
                           // (so that a search steps from run to run without reading the nodes between)
};

// A run of more nodes is cut in two, so that a search that cannot step over
// a run tests at most about this many of its nodes one by one.
constexpr int32_t RunSplitNodes = 64;
// A run that falls below this many nodes joins a neighbouring run where both
// fit under RunSplitNodes, so that removals do not leave a list of tiny runs.
constexpr int32_t RunMergeNodes = 8;
// Runs start when the list first holds this many nodes: a shorter list is
// searched faster by the plain walk than its runs cost to keep.
constexpr int32_t RunStartNodes = 256;
// Runs get arrays of their copies (read in one sweep of memory instead of
// node by node) once the list first holds this many nodes: below it the
// arrays' pool costs more than it saves.
constexpr int32_t RunListNodes = 1024;

// Nonzero when key1 is at or before key2 in the order.
using DictionaryPredicate = int (*)(void* context, void* key1, void* key2);

struct EdgeDictionary {
  DictionaryNode head;            // between the last node and the first; key and run null
  void* context;                  // first argument of every predicate call
  ItemPool* pool;                 // "Dict": DictionaryNode items and DictionaryRun records; never null
  DictionaryPredicate predicate;  // the order
  int32_t nodeCount;              // nodes in the list
  int32_t runs;                   // 1 once runs have started; 0 before (every node's run null); -1 when their
                                  // records could not be had (the plain walk serves every search)
  ItemPool* listPool;             // "Dict Lists": the runs' arrays of copies; null until first needed with
                                  // RunListNodes nodes in the list, and when it could not be had
  int32_t listPoolTried;          // 1 once the list pool was asked for
};

// A new empty dictionary with its node pool, or null. Clamps
// hooks.dictItemsPerBlock in place.
EdgeDictionary* DictionaryCreate(MemoryHooks* hooks, void* context, DictionaryPredicate predicate);

// Releases the node pool (and every node and run) and the record.
void DictionaryDestroy(MemoryHooks* hooks, EdgeDictionary* dictionary);

// Inserts key just above the nearest node below start whose key is at or
// before it (scanning down from start.prev; start itself is not tested).
// Null when no node can be had; the list is then unchanged. The new node,
// its copy not in use, joins a neighbour's run (whose summary is then
// stale); a run record that cannot be had only leaves the node, or a long
// run, as it is. The insertion that brings the list to RunStartNodes nodes
// groups the whole list into runs (or, without records, into none).
DictionaryNode* DictionaryInsertBefore(EdgeDictionary* dictionary, DictionaryNode* start, void* key);

// m has just been linked in: it joins the run below it, else the run above
// it (as that run's lowest node), else a run of its own. Returns the run m
// joined when that run was fresh and stays whole (its summary then covers
// every key of it but m's), else null; the run is stale either way.
DictionaryRun* DictionaryJoinRun(EdgeDictionary* dictionary, DictionaryNode* m);

// Groups the whole list into runs of RunSplitNodes / 2 nodes (the last one
// up to half again as long). Without enough records no node keeps a run and
// runs never start.
void DictionaryStartRuns(EdgeDictionary* dictionary);

// The second half of an insertion: a node for key linked just above n
// (the head, or the node the scan stopped at), joined to a run as
// DictionaryInsertBefore says. Null when no node can be had. Expanded in
// place: it runs on every insertion. joinedFresh, when not null, receives
// what DictionaryJoinRun returns (null without runs).
//   before:  n  <->  n.next          after:  n  <->  m  <->  n.next
inline DictionaryNode* DictionaryLinkAbove(EdgeDictionary* dictionary, DictionaryNode* n, void* key,
                                           DictionaryRun** joinedFresh = nullptr) {
  auto* m = static_cast<DictionaryNode*>(PoolAlloc(dictionary->pool));
  if (m == nullptr) {
    return nullptr;
  }
  m->key = key;
  m->next = n->next;
  n->next->prev = m;
  m->prev = n;
  n->next = m;
  ++dictionary->nodeCount;
  if (dictionary->runs == 1) {
    DictionaryRun* joined = DictionaryJoinRun(dictionary, m);
    if (joinedFresh != nullptr) {
      *joinedFresh = joined;
    }
  } else {
    m->run = nullptr;
    if (dictionary->runs == 0 && dictionary->nodeCount >= RunStartNodes) {
      DictionaryStartRuns(dictionary);
    }
  }
  return m;
}

// DictionaryInsertBefore with the dictionary's predicate given as
// `atOrBefore(nodeKey)` (predicate(nodeKey, key)), so that a caller that
// knows it can have it expanded in place. It must order exactly as the
// dictionary's predicate.
template <typename AtOrBefore>
DictionaryNode* DictionaryInsertBeforeWith(EdgeDictionary* dictionary, DictionaryNode* start, void* key,
                                           AtOrBefore atOrBefore) {
  DictionaryNode* n = start;
  do {
    n = n->prev;
  } while (n->key != nullptr && !atOrBefore(n->key));
  return DictionaryLinkAbove(dictionary, n, key);
}

// DictionaryInsertBeforeWith for a caller that also knows how the search
// reads keys (Summary, as DictionaryFindInRuns takes it): once runs have
// started, the new node's copy is made at once, and a fresh run that the
// node joins stays fresh, its summary widened to cover the new key (it
// covers every key of the run then, as a summary must); a key that cannot be
// copied leaves the run stale.
template <typename AtOrBefore, typename Summary>
DictionaryNode* DictionaryInsertBeforeCovered(EdgeDictionary* dictionary, DictionaryNode* start, void* key,
                                              AtOrBefore atOrBefore, const Summary& summary) {
  DictionaryNode* n = start;
  do {
    n = n->prev;
  } while (n->key != nullptr && !atOrBefore(n->key));
  DictionaryRun* joined = nullptr;
  DictionaryNode* m = DictionaryLinkAbove(dictionary, n, key, &joined);
  if (m != nullptr && m->run != nullptr && summary.Read(m->copy, key) && joined != nullptr) {
    summary.Add(joined->summary, m->copy);
    joined->fresh = 1;
    joined->listed = 0;  // the node has no place in the run's array
  }
  return m;
}

inline DictionaryNode* DictionaryInsert(EdgeDictionary* dictionary, void* key) {
  return DictionaryInsertBefore(dictionary, &dictionary->head, key);
}

// Unlinks node and returns it to the pool; the key is not touched.
void DictionaryRemove(EdgeDictionary* dictionary, DictionaryNode* node);

// The owner of the keys reports here every change of what a search's
// search reads of node's key, before the next search: node's copy goes out
// of use and its run's summary is stale until a search has passed every
// node of the run again.
inline void DictionaryKeyChanged(DictionaryNode* node) {
  ForgetCopy(node);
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

// The array for the copies of a stale run's nodes (run->list, made now
// when the run has none), or null: when the run has more nodes than an array
// holds, when the list is still short (RunListNodes), or when no array can
// be had (its search then tests the nodes' own copies).
float (*DictionaryListFor(EdgeDictionary* dictionary, DictionaryRun* run))[4];

// The node DictionaryFindWith returns, found by stepping over whole runs
// whose summary proves atOrAfter false for every key in them. Summary
// supplies:
//   bool Read(float c[4], void* key)     c = what the search reads of key
//                                        now; false (and c[0] NaN) when that
//                                        cannot serve as a copy;
//   Start(float s[3])                    the summary of no key;
//   Add(float s[3], const float c[4])    s widened to cover a key read as c;
//   bool Excludes(const float s[3])      true only when atOrAfter is false
//                                        for every key that s covers;
//   int32_t FromCopy(const float c[4])   atOrAfter (1 or 0) of a key read
//                                        as c, or -1 when c cannot tell;
//   int32_t FirstNotFalse(const float (*c)[4], int32_t count)
//                                        the lowest i < count whose
//                                        FromCopy(c[i]) is not 0, else count.
// A fresh run is stepped over when Excludes holds. Every other node below
// the answer is tested in list order: from its copy (in the run's list when
// the run is listed) when the copy is in use and tells, else with atOrAfter
// itself (and a copy not in use is made); a search that passes a whole
// stale run whose every key could be copied stores the run's summary
// (fresh) and, where the run has an array, its list of copies (listed). The answer is the same as the walk from
// the bottom: a run is stepped over only when no node in it could be the
// answer, and every other node gets the same result. Sound as long as every
// change of what Read reads is reported (DictionaryKeyChanged) before the
// next search, so that a copy in use and a fresh summary describe the keys
// as they are; a run that lost nodes keeps a summary that still covers
// those left. Summary is taken by value: a record of the search's own, which
// its stores to copies cannot change, so what it holds is read once.
template <typename AtOrAfter, typename Summary>
[[gnu::noinline]] DictionaryNode* DictionaryFindInRuns(EdgeDictionary* dictionary, AtOrAfter atOrAfter,
                                                       const Summary summary) {
  DictionaryNode* n = dictionary->head.next;
  // At the top of the loop n is the head, a node in no run, or the lowest
  // node of its run: runs are consecutive and each ends at its `last`.
  while (n->key != nullptr) {
    DictionaryRun* run = n->run;
    DictionaryNode* last = n;
    bool summing = false;        // a stale run's summary is being made
    bool listing = false;        // the run's list is being made (a stale run, or a fresh one not listed)
    float (*list)[4] = nullptr;  // where, when the run has an array
    if (run != nullptr) {
      last = run->last;
      if (run->fresh) {
        if (summary.Excludes(run->summary)) {
          // The runs above that are fresh and excluded too, record to record.
          for (DictionaryRun* above = run->nextRun;
               above != nullptr && above->fresh && summary.Excludes(above->summary); above = above->nextRun) {
            run = above;
          }
          n = run->last->next;
          continue;
        }
        if (run->listed) {
          // The copies in one array: find the first that does not say
          // false, then go on node by node from its node.
          const int32_t i = summary.FirstNotFalse(run->list, run->count);
          if (i == run->count) {
            n = last->next;
            continue;
          }
          for (int32_t k = i; k > 0; --k) {
            n = n->next;
          }
        } else {
          // Made again on the way as well: a summary widened by insertions
          // is made tight again by a search that passes the whole run.
          summing = listing = true;
        }
      } else {
        summing = listing = true;
      }
      if (listing) {
        list = DictionaryListFor(dictionary, run);
      }
    }
    float s[3];
    summary.Start(s);
    int32_t index = 0;
    for (;;) {
      float* copy = n->copy;
      const bool inUse = copy[0] == copy[0];
      const int32_t verdict = inUse ? summary.FromCopy(copy) : -1;
      if (verdict < 0) {
        if (atOrAfter(n->key)) {
          return n;
        }
        if (!inUse && !summary.Read(copy, n->key)) {
          summing = false;  // a key that cannot be copied: the run stays stale
          list = nullptr;
        }
      } else if (verdict != 0) {
        return n;
      }
      if (summing) {
        summary.Add(s, copy);
      }
      if (list != nullptr) {
        list[index][0] = copy[0];
        list[index][1] = copy[1];
        list[index][2] = copy[2];
        list[index][3] = copy[3];
        ++index;
      }
      if (n == last) {
        break;
      }
      n = n->next;
    }
    if (summing) {
      run->summary[0] = s[0];
      run->summary[1] = s[1];
      run->summary[2] = s[2];
      run->fresh = 1;
    }
    if (listing) {
      run->listed = run->fresh && list != nullptr;
    }
    n = n->next;
  }
  return n;
}

// The search of the comment above: the plain walk while the list has no
// runs (kept out of the loop over runs, so that each is compiled tight).
template <typename AtOrAfter, typename Summary>
DictionaryNode* DictionaryFindSkipping(EdgeDictionary* dictionary, AtOrAfter atOrAfter, const Summary& summary) {
  if (dictionary->runs != 1) {
    return DictionaryFindWith(dictionary, atOrAfter);
  }
  return DictionaryFindInRuns(dictionary, atOrAfter, summary);
}

// True when the runs are well formed: every run's nodes are consecutive, end
// at its last node and number its count, and its nextRun is the run of the
// node above. For tests and audits: it walks the whole list.
bool DictionaryRunsConsistent(const EdgeDictionary* dictionary);

}  // namespace orvanel
