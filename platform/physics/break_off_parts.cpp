/*
 * Collects contact points that exceed a body's mark and later hands them to the listener, one
 * event per body. Marks are set through markBody and markPart; offer tests each point against them
 * and queues it, and dispatch empties the queue, adds the new bodies and drops the marks that were
 * used up. Bodies are held by reference both while marked and while queued, so the raw pointers
 * used as map keys stay valid.
 */
#include "platform/physics/break_off_parts.h"

#include <algorithm>

#include "platform/physics/world.h"

namespace platform::physics {

cstl::RefPtr<BreakOffPartsUtil> BreakOffPartsUtil::create(World& world, BreakOffPartsListener* listener) {
  if (world.breakOff_) return {};
  cstl::RefPtr<BreakOffPartsUtil> util = physics::create<BreakOffPartsUtil>(world, listener);
  if (util) world.breakOff_ = util.get();
  return util;
}

BreakOffPartsUtil::BreakOffPartsUtil(World& world, BreakOffPartsListener* listener)
    : world_(&world), listener_(listener) {}

BreakOffPartsUtil::~BreakOffPartsUtil() {
  // The world keeps only a plain pointer to the utility, which must not outlive it.
  if (world_ && world_->breakOff_ == this) world_->breakOff_ = nullptr;
}

void BreakOffPartsUtil::markBody(RigidBody* body, float maxImpulse) {
  if (!body) return;
  Marks& marks = marks_[body];
  marks.body.reset(body);
  marks.whole = maxImpulse;
}

void BreakOffPartsUtil::markPart(RigidBody* body, int key, float maxImpulse) {
  if (!body) return;
  Marks& marks = marks_[body];
  marks.body.reset(body);
  // Marking a key again replaces its impulse, so a key appears at most once in the list.
  for (auto& part : marks.parts)
    if (part.first == key) {
      part.second = maxImpulse;
      return;
    }
  marks.parts.emplace_back(key, maxImpulse);
}

bool BreakOffPartsUtil::markOf(const RigidBody& body, int key, float* maxImpulse) const {
  auto at = marks_.find(&body);
  if (at == marks_.end()) return false;
  const Marks& marks = at->second;
  // A whole mark overrides the part marks. Zero counts as a mark; only a negative value means
  // none.
  if (marks.whole >= 0) {
    *maxImpulse = marks.whole;
    return true;
  }
  for (const auto& part : marks.parts)
    if (part.first == key) {
      *maxImpulse = part.second;
      return true;
    }
  return false;
}

void BreakOffPartsUtil::offer(RigidBody& body, const BreakOffPoint& point) {
  float mark = 0;
  // The impulse must be strictly greater: with a mark of 50, a point at exactly 50 is ignored.
  if (!markOf(body, point.key, &mark) || !(point.impulse > mark)) return;
  // The index is the slot the new event is about to take: with two bodies queued, a third gets 2.
  auto [at, fresh] = pendingIndex_.try_emplace(&body, pending_.size());
  if (fresh) {
    pending_.emplace_back();
    pending_.back().body.reset(&body);
  }
  Pending& event = pending_[at->second];
  event.points.push_back(point);
  // The point holds the other object by plain pointer, so this reference keeps it alive until its
  // event is dispatched.
  if (point.other) event.others.emplace_back(point.other);
}

void BreakOffPartsUtil::dispatch() {
  if (pending_.empty()) return;
  // The listener's work may step nothing but may move bodies in and out of
  // the world: the events are taken out first.
  std::vector<Pending> events;
  events.swap(pending_);
  pendingIndex_.clear();
  BreakOffKeys keys;
  BreakOffBodies bodies;
  for (Pending& event : events) {
    keys.clear();
    bodies.clear();
    RigidBody* body = event.body.get();
    // Without a listener the event counts as failed, so the marks stay.
    int result = BreakOffPartsListener::kFailure;
    if (listener_) {
      BreakOffEvent e{body, event.points.data(), static_cast<int>(event.points.size())};
      result = listener_->breakOffSubPart(e, keys, bodies);
    }
    // Bodies the listener returned join the world even when it reports failure.
    if (world_)
      for (const auto& piece : bodies) world_->addRigidBody(piece.get());
    if (result != BreakOffPartsListener::kSuccess) continue;
    // Looked up only now, since the listener may have changed the marks.
    auto at = marks_.find(body);
    if (at == marks_.end()) continue;
    auto& parts = at->second.parts;
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [&](const auto& part) {
                                 return std::find(keys.begin(), keys.end(), part.first) != keys.end();
                               }),
                parts.end());
    // Erasing the entry also releases its hold on the body; the event still holds it until the
    // loop is done.
    if (at->second.whole >= 0 || parts.empty()) marks_.erase(at);
  }
}

}  // namespace platform::physics
