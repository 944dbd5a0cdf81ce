#include "sweep/region_search.h"

#include <cstring>

namespace orvanel {

void AuditRegionSearch(Tesselator* tess, const SweepRegion* probe, const DictionaryNode* found) {
  EdgeDictionary* dictionary = tess->dictionary;
  const RegionsBelowEvent bounds{tess, probe};
  auto atOrAfter = [tess, probe](void* key) { return RegionAtOrBelow(tess, probe, static_cast<SweepRegion*>(key)) != 0; };
  int32_t failures = 0;
  if (Destination(probe->upperEdge) != tess->currentEvent) {
    ++failures;  // the proofs need the probe's edge to leave the event
  }
  if (DictionaryFindWith(dictionary, atOrAfter) != found) {
    ++failures;
  }
  if (!DictionaryRunsConsistent(dictionary)) {
    tess->searchAuditFailures += failures + 1;
    return;
  }
  if (dictionary->runs != 1) {
    tess->searchAuditFailures += failures;  // the plain walk: no copies or summaries in use
    return;
  }
  // Every copy in use is the key as it is now and tests as the key does.
  for (DictionaryNode* n = dictionary->head.next; n != &dictionary->head; n = n->next) {
    if (n->copy[0] != n->copy[0]) continue;
    float now[4];
    bounds.Read(now, n->key);
    const int32_t verdict = bounds.FromCopy(n->copy);
    if (std::memcmp(now, n->copy, sizeof now) != 0 || (verdict >= 0 && (verdict != 0) != atOrAfter(n->key))) {
      ++failures;
    }
  }
  // Every fresh summary bounds its run's keys as they are now, and excludes
  // them only when none holds the predicate.
  DictionaryNode* n = dictionary->head.next;
  while (n != &dictionary->head) {
    DictionaryRun* run = n->run;
    if (run == nullptr || !run->fresh) {
      n = run == nullptr ? n->next : run->last->next;
      continue;
    }
    float actual[3];
    bounds.Start(actual);
    bool anyAtOrAfter = false;
    int32_t index = 0;
    for (;; n = n->next, ++index) {
      if (run->listed && std::memcmp(run->list[index], n->copy, sizeof n->copy) != 0) {
        ++failures;  // a listed run's array holds its nodes' copies in order
      }
      float now[4];
      if (!bounds.Read(now, n->key)) {
        ++failures;  // a fresh run holds only regions that can be copied
      }
      bounds.Add(actual, now);
      anyAtOrAfter = anyAtOrAfter || atOrAfter(n->key);
      if (n == run->last) break;
    }
    n = n->next;
    const float* kept = run->summary;
    const bool covers = kept[0] >= actual[0] && kept[1] <= actual[1] && kept[2] >= actual[2];
    if (!covers || (anyAtOrAfter && bounds.Excludes(kept))) {
      ++failures;
    }
  }
  tess->searchAuditFailures += failures;
}

}  // namespace orvanel
