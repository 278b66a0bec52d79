/*
 * Writes scope and frame marks as records, with beginRecord alone deciding whether one is written.
 * Only entering a scope has a payload, its code address; leaving carries none, so a reader must
 * pair the two by nesting.
 */
#include "core/qo/profile_scope.h"

#include "core/qo/events.h"
#include "core/qo/record_writer.h"

namespace qo::profile {

namespace {

void writeEmpty(std::uint8_t type) {
  transport::RecordWriter w;
  if (!transport::beginRecord(w, type, 0)) return;
  w.commit(w);
}

}  // namespace

void enterScope(mem::CodeAddress addr) {
  transport::RecordWriter w;
  if (!transport::beginRecord(w, events::kScopeEntered, transport::kCodeAddressBytes)) return;
  w.putCodeAddress(addr);
  w.commit(w);
}

void leaveScope() { writeEmpty(events::kScopeLeft); }
void frameBegin() { writeEmpty(events::kFrameBegins); }
void frameEnd() { writeEmpty(events::kFrameEnds); }

}  // namespace qo::profile
