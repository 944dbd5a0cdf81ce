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
  DestroyPool(dictionary->pool);
  KeepBlock(hooks, KeptDictionaryRecord, dictionary, sizeof(EdgeDictionary));
}

//   before:  n  <->  n.next          after:  n  <->  m  <->  n.next
DictionaryNode* DictionaryInsertBefore(EdgeDictionary* dictionary, DictionaryNode* start, void* key) {
  DictionaryNode* n = start;
  do {
    n = n->prev;
  } while (n->key != nullptr && !dictionary->predicate(dictionary->context, n->key, key));
  auto* m = static_cast<DictionaryNode*>(PoolAlloc(dictionary->pool));
  if (m == nullptr) {
    return nullptr;
  }
  m->key = key;
  m->next = n->next;
  n->next->prev = m;
  m->prev = n;
  n->next = m;
  return m;
}

void DictionaryRemove(EdgeDictionary* dictionary, DictionaryNode* node) {
  node->next->prev = node->prev;
  node->prev->next = node->next;
  PoolFree(dictionary->pool, node);
}

// The search is linear on purpose; do not replace it by a bisection, a tree
// or a skip list without a proof. Those return the same node only when the
// predicate is monotone along the list for the given key (false ... false,
// true ... true). The sweep keeps the order with float tests at the ends of
// neighbouring edges, so two edges that cross within rounding can stay in
// their old order, and a vertex between them sees true below false. In
// 2,000 random sets of thin near-collinear triangles, 18 of 54,390 searches
// met such a list and a bisection changed the output of 9 sets (corpus case
// cases/thin-triangles-unsorted-search is one, reduced); on 20,000 other
// random inputs (1 million searches) every list was monotone, which proves
// nothing. Skipping a run of nodes is sound only with a summary that bounds
// every edge of the run (the vertex strictly above every end, its u inside
// every edge's u range, a margin whose float products cannot underflow to
// 0). The keys are opaque here and the sweep moves edge ends (splits,
// splices, replaced upper edges) without telling the dictionary, so such a
// summary needs a notice from every one of those places. The cost: a random
// star of 10^5 vertices makes 33,285 searches of 3,199 steps, about 83 % of
// its pass (10^4: 320 steps, about 43 %); exact summaries over runs of 32
// nodes would leave a fifth of those steps. The earcut water fixtures spend
// under 4 % here.
DictionaryNode* DictionaryFind(EdgeDictionary* dictionary, void* key) {
  DictionaryNode* n = &dictionary->head;
  do {
    n = n->next;
  } while (n->key != nullptr && !dictionary->predicate(dictionary->context, key, n->key));
  return n;
}

}  // namespace orvanel
