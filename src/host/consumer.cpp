// The consumers of shown pictures, and the outputs that failed.
#include "host/consumer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

struct TAttached {
  const TPictureConsumer* pConsumer;
  bool bFailed;
};

std::vector<TAttached> gvConsumers;
std::set<std::string> gReportedOutputs;

}  // namespace

void AttachConsumer(const TPictureConsumer& consumer) {
  gvConsumers.reserve(8);  // attached at start-up: the retraces never allocate
  gvConsumers.push_back({&consumer, false});
}

void DetachConsumer(const TPictureConsumer& consumer) {
  std::erase_if(gvConsumers, [&](const TAttached& a) { return a.pConsumer == &consumer; });
}

void ReportOutputFailure(const std::string& file, const std::string& reason) {
  if (!gReportedOutputs.insert(file).second) return;
  std::fprintf(stderr, "vgaspin: %s: %s\n", file.c_str(), reason.c_str());
}

bool AnyOutputFailed() { return !gReportedOutputs.empty(); }

void OfferPicture(uint64_t nRetrace, int64_t tNs, const TShownPicture& picture) {
  for (TAttached& attached : gvConsumers) {
    if (attached.bFailed || !attached.pConsumer->Picture) continue;
    if (!attached.pConsumer->Picture(nRetrace, tNs, picture)) attached.bFailed = true;
  }
}

bool AnyConsumer() {
  return std::any_of(gvConsumers.begin(), gvConsumers.end(), [](const TAttached& a) { return !a.bFailed; });
}

bool FinishConsumers() {
  // Taken out first: a Finish that ends up in an exit path again finds nothing left to finish.
  std::vector<TAttached> finishing;
  finishing.swap(gvConsumers);
  bool ok = true;
  for (const TAttached& attached : finishing) {
    if (attached.pConsumer->Finish && !attached.pConsumer->Finish()) ok = false;
  }
  return ok;
}

void ResetConsumers() {
  gvConsumers.clear();
  gReportedOutputs.clear();
}
