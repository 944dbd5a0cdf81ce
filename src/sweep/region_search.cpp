#include "sweep/region_search.h"

namespace orvanel {

void AuditRegionSearch(Tesselator* tess, const SweepRegion* probe, const DictionaryNode* found) {
  EdgeDictionary* dictionary = tess->dictionary;
  const RegionsBelowEvent bounds{tess, probe};
  if (Destination(probe->upperEdge) != tess->currentEvent) {
    ++tess->searchAuditFailures;  // the bounds' proof needs the probe to leave the event
  }
  auto atOrAfter = [tess, probe](void* key) { return RegionAtOrBelow(tess, probe, static_cast<SweepRegion*>(key)) != 0; };
  if (DictionaryFindWith(dictionary, atOrAfter) != found) {
    ++tess->searchAuditFailures;
  }
  if (!DictionaryRunsConsistent(dictionary)) {
    ++tess->searchAuditFailures;
    return;
  }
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
    bool copiesHold = true;
    for (;; n = n->next) {
      float now[4];
      bounds.Read(now, n->key);
      bounds.Add(actual, now);
      const bool holds = atOrAfter(n->key);
      anyAtOrAfter = anyAtOrAfter || holds;
      copiesHold = copiesHold && now[0] == n->copy[0] && now[1] == n->copy[1] && now[2] == n->copy[2] &&
                   now[3] == n->copy[3] && bounds.AtOrAfter(n->copy, n->key) == holds;
      if (n == run->last) break;
    }
    n = n->next;
    const float* kept = run->summary;
    const bool keptNaN = kept[2] != kept[2];
    const bool covers = kept[0] >= actual[0] && kept[1] <= actual[1] &&
                        (keptNaN || (actual[2] == actual[2] && kept[2] >= actual[2]));
    if (!covers || !copiesHold || (anyAtOrAfter && bounds.Excludes(kept))) {
      ++tess->searchAuditFailures;
    }
  }
}

}  // namespace orvanel
