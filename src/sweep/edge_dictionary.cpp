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

DictionaryNode* DictionaryFind(EdgeDictionary* dictionary, void* key) {
  DictionaryNode* n = &dictionary->head;
  do {
    n = n->next;
  } while (n->key != nullptr && !dictionary->predicate(dictionary->context, key, n->key));
  return n;
}

}  // namespace orvanel
