#include "sweep/edge_dictionary.h"

#include "memory/kept_memory.h"

namespace orvanel {

EdgeDictionary* DictionaryCreate(MemoryHooks* hooks, void* context, DictionaryPredicate predicate) {
  auto* dictionary = static_cast<EdgeDictionary*>(TakeBlock(hooks, KeptDictionaryRecord, sizeof(EdgeDictionary)));
  if (dictionary == nullptr) {
    return nullptr;
  }
  dictionary->head.key = nullptr;
  dictionary->head.next = &dictionary->head;
  dictionary->head.prev = &dictionary->head;
  dictionary->head.run = nullptr;
  dictionary->nodeCount = 0;
  dictionary->runs = 0;
  dictionary->listPool = nullptr;
  dictionary->listPoolTried = 0;
  dictionary->context = context;
  dictionary->predicate = predicate;
  ClampItemsPerBlock(hooks->dictItemsPerBlock);
  dictionary->pool = CreatePool("Dict", sizeof(DictionaryNode), hooks->dictItemsPerBlock, hooks);
  if (dictionary->pool == nullptr) {
    KeepBlock(hooks, KeptDictionaryRecord, dictionary, sizeof(EdgeDictionary));
    return nullptr;
  }
  return dictionary;
}

void DictionaryDestroy(MemoryHooks* hooks, EdgeDictionary* dictionary) {
  if (dictionary->listPool != nullptr) {
    DestroyPool(dictionary->listPool);
  }
  DestroyPool(dictionary->pool);
  KeepBlock(hooks, KeptDictionaryRecord, dictionary, sizeof(EdgeDictionary));
}

namespace {

static_assert(sizeof(DictionaryRun) <= sizeof(DictionaryNode) && alignof(DictionaryRun) <= alignof(DictionaryNode),
              "run records are items of the node pool");

// A run record without a list, or null.
DictionaryRun* NewRun(EdgeDictionary* dictionary) {
  auto* run = static_cast<DictionaryRun*>(PoolAlloc(dictionary->pool));
  if (run != nullptr) {
    run->list = nullptr;
    run->listed = 0;
  }
  return run;
}

// Gives a run record back, with its list.
void FreeRun(EdgeDictionary* dictionary, DictionaryRun* run) {
  if (run->list != nullptr) {
    PoolFree(dictionary->listPool, run->list);
  }
  PoolFree(dictionary->pool, run);
}

// The lowest node of run.
DictionaryNode* FirstOf(const DictionaryRun* run) {
  DictionaryNode* n = run->last;
  for (int32_t i = 1; i < run->count; ++i) {
    n = n->prev;
  }
  return n;
}

// Gives the `moved` nodes from run's last downwards to run `to`.
void MoveTopNodes(DictionaryRun* run, int32_t moved, DictionaryRun* to) {
  DictionaryNode* n = run->last;
  for (int32_t i = 0; i < moved; ++i) {
    n->run = to;
    n = n->prev;
  }
  run->last = n;
  run->count -= moved;
  to->count += moved;
}

//   before:  [ run: count nodes ........................ last ]
//   after:   [ run: count - count/2 nodes ] [ upper: count/2 nodes, last ]
// Without a record the run stays whole: searches still test its nodes.
void SplitRun(EdgeDictionary* dictionary, DictionaryRun* run) {
  DictionaryRun* upper = NewRun(dictionary);
  if (upper == nullptr) {
    return;
  }
  upper->last = run->last;
  upper->count = 0;
  upper->fresh = 0;
  upper->nextRun = run->nextRun;
  run->nextRun = upper;
  MoveTopNodes(run, run->count / 2, upper);
  run->fresh = 0;
}

}  // namespace

[[gnu::noinline]] DictionaryRun* DictionaryJoinRun(EdgeDictionary* dictionary, DictionaryNode* m) {
  DictionaryRun* run = m->prev->run;
  if (run != nullptr) {
    if (run->last == m->prev) {
      run->last = m;
    }
  } else if ((run = m->next->run) == nullptr) {
    run = NewRun(dictionary);
    if (run == nullptr) {
      m->run = nullptr;
      ForgetCopy(m);
      return nullptr;
    }
    // Between nodes in no run (or the head): no run ends below m, and none
    // follows.
    run->last = m;
    run->count = 0;
    run->fresh = 0;
    run->nextRun = nullptr;
  }
  m->run = run;
  ++run->count;
  DictionaryRun* const wasFresh = run->fresh ? run : nullptr;
  run->fresh = 0;
  ForgetCopy(m);
  if (run->count > RunSplitNodes) {
    SplitRun(dictionary, run);
    return nullptr;  // both halves stale
  }
  return wasFresh;
}

namespace {

// A run that has just become small joins the run above it, else the one
// below, when they fit together; the joined run's summary is stale.
//   [ below ] [ run ] [ above ]   ->   [ below ] [ above + run ]   or   [ below + run ] [ above ]
void MergeSmallRun(EdgeDictionary* dictionary, DictionaryRun* run) {
  DictionaryRun* above = run->nextRun;
  if (above != nullptr && above->count + run->count <= RunSplitNodes) {
    DictionaryNode* n = run->last;
    for (int32_t i = 0; i < run->count; ++i) {
      n->run = above;
      n = n->prev;
    }
    // n is the node below the run: the run it ends, if any, now meets above.
    if (n->run != nullptr) {
      n->run->nextRun = above;
    }
    above->count += run->count;
    above->fresh = 0;
    FreeRun(dictionary, run);
    return;
  }
  DictionaryRun* below = FirstOf(run)->prev->run;
  if (below != nullptr && below->count + run->count <= RunSplitNodes) {
    below->last = run->last;
    below->nextRun = run->nextRun;
    MoveTopNodes(run, run->count, below);
    below->fresh = 0;
    FreeRun(dictionary, run);
  }
}

}  // namespace

[[gnu::noinline]] void DictionaryStartRuns(EdgeDictionary* dictionary) {
  DictionaryNode* head = &dictionary->head;
  DictionaryNode* n = head->next;
  int32_t left = dictionary->nodeCount;
  while (n != head) {
    DictionaryRun* run = NewRun(dictionary);
    if (run == nullptr) {
      // Give back every record made so far: the lowest node of each run
      // names it, and its nodes follow.
      DictionaryNode* m = head->next;
      while (m != n) {
        DictionaryRun* made = m->run;
        for (DictionaryNode* k = m; k != made->last->next; k = k->next) k->run = nullptr;
        m = made->last->next;
        FreeRun(dictionary, made);
      }
      dictionary->runs = -1;
      return;
    }
    run->count = 0;
    run->fresh = 0;
    run->nextRun = nullptr;
    if (n->prev->run != nullptr) {
      n->prev->run->nextRun = run;
    }
    const int32_t take = left < RunSplitNodes / 2 + RunSplitNodes / 4 ? left : RunSplitNodes / 2;
    left -= take;
    for (int32_t i = 0; i < take; ++i) {
      ForgetCopy(n);
      n->run = run;
      run->last = n;
      ++run->count;
      n = n->next;
    }
  }
  dictionary->runs = 1;
}

DictionaryNode* DictionaryInsertBefore(EdgeDictionary* dictionary, DictionaryNode* start, void* key) {
  return DictionaryInsertBeforeWith(dictionary, start, key, [dictionary, key](void* nodeKey) {
    return dictionary->predicate(dictionary->context, nodeKey, key) != 0;
  });
}

void DictionaryRemove(EdgeDictionary* dictionary, DictionaryNode* node) {
  node->next->prev = node->prev;
  node->prev->next = node->next;
  --dictionary->nodeCount;
  // The run's summary still covers the nodes left: it stays fresh.
  DictionaryRun* run = node->run;
  if (dictionary->runs == 1) {
    // The run that ended below the node now meets what follows it (the
    // node's run, unless the node was all of it).
    DictionaryRun* below = node->prev->run;
    if (below != nullptr && (run == nullptr || run->count == 1)) {
      below->nextRun = node->next->run;
    }
  }
  if (run != nullptr) {
    if (run->last == node) {
      run->last = node->prev;
    }
    run->listed = 0;  // the copies after the node's would stand one place too high
    if (--run->count == 0) {
      FreeRun(dictionary, run);
    } else if (run->count == RunMergeNodes - 1) {
      // Tried once, as the run becomes small: a run too small for its
      // neighbours to take it stays as it is.
      MergeSmallRun(dictionary, run);
    }
  }
  PoolFree(dictionary->pool, node);
}

float (*DictionaryListFor(EdgeDictionary* dictionary, DictionaryRun* run))[4] {
  if (run->list != nullptr || run->count > RunSplitNodes) {
    return run->count > RunSplitNodes ? nullptr : run->list;
  }
  if (dictionary->listPool == nullptr) {
    if (dictionary->listPoolTried || dictionary->nodeCount < RunListNodes) {
      return nullptr;
    }
    dictionary->listPoolTried = 1;
    MemoryHooks* hooks = dictionary->pool->hooks;
    // Sixteen arrays of 1 KiB to a block.
    dictionary->listPool = CreatePool("Dict Lists", static_cast<int32_t>(sizeof(float[RunSplitNodes][4])),
                                      MinItemsPerBlock, hooks);
    if (dictionary->listPool == nullptr) {
      return nullptr;
    }
  }
  run->list = static_cast<float(*)[4]>(PoolAlloc(dictionary->listPool));
  return run->list;
}

bool DictionaryRunsConsistent(const EdgeDictionary* dictionary) {
  const DictionaryNode* head = &dictionary->head;
  if (head->run != nullptr) {
    return false;
  }
  const DictionaryNode* n = head->next;
  while (n != head) {
    const DictionaryRun* run = n->run;
    if (run == nullptr) {
      n = n->next;
      continue;
    }
    // n is the lowest node of its run: its count nodes up to last, then another run.
    if (n->prev->run == run || run->count < 1) {
      return false;
    }
    for (int32_t i = 1; i < run->count; ++i) {
      n = n->next;
      if (n == head || n->run != run) {
        return false;
      }
    }
    if (n != run->last || n->next->run == run || run->nextRun != n->next->run) {
      return false;
    }
    n = n->next;
  }
  return true;
}

// The search returns the lowest node whose predicate holds, and no
// bisection, tree descent or skip list may replace the walk by itself: they
// return the same node only when the predicate is monotone along the list
// for the given key (false ... false, true ... true). The sweep keeps the
// order with float tests at the ends of neighbouring edges, so two edges
// that cross within rounding can stay in their old order, and a vertex
// between them sees true below false. In 2,000 random sets of thin
// near-collinear triangles, 18 of 54,390 searches met such a list and a
// bisection changed the output of 9 sets (corpus case
// cases/thin-triangles-unsorted-search is one, reduced). What the sweep's
// search does instead (DictionaryFindSkipping) still tests every node below
// the answer but those of runs proved to hold no answer, from run summaries
// and node copies whose float evaluation gives the predicate's own result
// (the proof: sweep/region_search.h). A random star of 10^5 vertices makes
// 33,322 searches with 3,166 nodes below the answer on average: the plain
// walk tested them all (83 % of the pass); with runs a search steps over
// about 66 runs and tests some 590 nodes, mostly from their copies. This
// plain walk serves lists shorter than RunStartNodes and the tests.
DictionaryNode* DictionaryFind(EdgeDictionary* dictionary, void* key) {
  DictionaryNode* n = &dictionary->head;
  do {
    n = n->next;
  } while (n->key != nullptr && !dictionary->predicate(dictionary->context, key, n->key));
  return n;
}

}  // namespace orvanel
