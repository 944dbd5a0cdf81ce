// Edge dictionary: the regions crossing the sweep line, bottom to top, in a
// sorted circular list with a head node. Keys are opaque; the only comparison
// is the predicate given at creation.
#pragma once

#include "memory/item_pool.h"
#include "memory/memory_hooks.h"

namespace orvanel {

struct DictionaryNode {
  void* key;             // the stored key; null in the head only
  DictionaryNode* next;  // next node upwards; the head after the last node
  DictionaryNode* prev;  // next node downwards; the head before the first node
};

// Nonzero when key1 is at or before key2 in the order.
using DictionaryPredicate = int (*)(void* context, void* key1, void* key2);

struct EdgeDictionary {
  DictionaryNode head;            // between the last node and the first; key null
  void* context;                  // first argument of every predicate call
  ItemPool* pool;                 // "Dict": DictionaryNode items; never null
  DictionaryPredicate predicate;  // the order
};

// A new empty dictionary with its node pool, or null. Clamps
// hooks.dictItemsPerBlock in place.
EdgeDictionary* DictionaryCreate(MemoryHooks* hooks, void* context, DictionaryPredicate predicate);

// Releases the node pool (and every node) and the record.
void DictionaryDestroy(MemoryHooks* hooks, EdgeDictionary* dictionary);

// Inserts key just above the nearest node below start whose key is at or
// before it (scanning down from start.prev; start itself is not tested).
// Null when no node can be had; the list is then unchanged.
DictionaryNode* DictionaryInsertBefore(EdgeDictionary* dictionary, DictionaryNode* start, void* key);

inline DictionaryNode* DictionaryInsert(EdgeDictionary* dictionary, void* key) {
  return DictionaryInsertBefore(dictionary, &dictionary->head, key);
}

// Unlinks node and returns it to the pool; the key is not touched.
void DictionaryRemove(EdgeDictionary* dictionary, DictionaryNode* node);

// The first node from the bottom whose key is at or after key (predicate
// called with key first); the head when there is none. A linear walk from
// the bottom: the predicate need not be monotone along the list, and the
// lowest node for which it holds is the answer (see the .cpp).
DictionaryNode* DictionaryFind(EdgeDictionary* dictionary, void* key);

// The same walk with the dictionary's predicate given as `atOrAfter(key,
// nodeKey)`, so that a caller that knows it can have it expanded in place
// (the walk is the sweep's hottest loop). It must order exactly as the
// dictionary's predicate.
template <typename AtOrAfter>
DictionaryNode* DictionaryFindWith(EdgeDictionary* dictionary, AtOrAfter atOrAfter) {
  DictionaryNode* n = &dictionary->head;
  do {
    n = n->next;
  } while (n->key != nullptr && !atOrAfter(n->key));
  return n;
}

}  // namespace orvanel
