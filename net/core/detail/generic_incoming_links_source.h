#pragma once

#include <cstdint>
#include <mutex>

#include "net/core/detail/processor_array.h"
#include "net/core/processors.h"

namespace net::core::detail {

// A links source with a list of up to 8 links processors behind a re-entrant lock.
class GenericIncomingLinksSource : public IncomingLinksSource {
 public:
  using IncomingLinksSource::IncomingLinksSource;

  bool addLinksProcessor(IncomingLinksProcessor* processor) override;
  void removeLinksProcessor(IncomingLinksProcessor* processor) override;

  // Offers a new link to every processor; the result is non-null when one kept
  // it. A link nobody keeps is recycled before this returns.
  LinkRef emitLink(Link* link);

 protected:
  // Under the lock: true when the first processor arrives, false when the last goes.
  virtual void onProcessorsPresenceChanged(bool) {}

 private:
  std::recursive_mutex lock_;
  ProcessorArray<IncomingLinksProcessor> processors_;
};

}  // namespace net::core::detail
