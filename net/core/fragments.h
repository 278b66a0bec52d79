#pragma once

#include "net/core/link.h"

namespace net::core {

// Calls visit(data, size) for every non-empty range of a packet in order
// while it returns true; false when a visit stopped the walk.
template <typename Visit>
bool forEachRange(const Fragment* f, Visit& visit) {
  if (!f) return true;
  if (!forEachRange(f->before, visit)) return false;
  if (f->size && !visit(f->data, f->size)) return false;
  return forEachRange(f->after, visit);
}

}  // namespace net::core
