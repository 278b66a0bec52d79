/*
 * Manages a link's verdicts, one per radius class, each with an obstacle array that nothing frees
 * by itself. Reserving and copying both build the new set aside and install it only once complete,
 * so running out of memory leaves the link unchanged.
 */
#include "nav/visgrh/visibility_graph.h"

namespace nav::visgrh {

bool DirectLink::reserveVerdicts(std::uint32_t n) {
  Vector<PreprocessedInfo> fresh;
  if (!fresh.reserve(n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) fresh.push(PreprocessedInfo{});
  freeVerdicts();
  perClass = fresh;
  return true;
}

void DirectLink::freeVerdicts() {
  // The lists go first, since their pointers live in the array freed next.
  for (PreprocessedInfo& v : perClass) v.obstacles.freeItems();
  perClass.freeItems();
}

bool DirectLink::copyFrom(const DirectLink& other) {
  DirectLink copy;
  // Room for the count only: the room past it is a loaded vector's, not the link's.
  bool ok = copy.perClass.reserve(other.perClass.count);
  for (std::uint32_t i = 0; ok && i < other.perClass.count; ++i) {
    const PreprocessedInfo& from = other.perClass[i];
    // The list starts empty because copying the verdict whole would share one array between two
    // links.
    copy.perClass.push(PreprocessedInfo{from.status, from.cost, {}});
    Vector<Ptr<Obstacle>>& list = copy.perClass[i].obstacles;
    ok = list.reserve(from.obstacles.count);
    for (const Ptr<Obstacle>& o : from.obstacles) list.push(o);
  }
  if (!ok) {
    copy.freeVerdicts();
    return false;
  }
  cost = other.cost;
  perClass = copy.perClass;
  copy.perClass = {};
  return true;
}

}  // namespace nav::visgrh
