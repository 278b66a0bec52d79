/*
 * Advances two clip nodes so that they arrive at matching event occurrences together. An
 * evaluation splits its time into cycles, each ending when both inputs reach their next
 * occurrence; distance measures the way there and stepOn moves the indices on. Once matching
 * cannot continue, a flag makes both inputs run at their own speeds until reset. The samples are
 * queued once at the end, using the time each input covered over all cycles.
 */
#include "anim/node/blend2_match_events_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/clip/clip.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "core/mem/allocation.h"
#include "datacompile/image/type_checks.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

namespace {

// A weight this close to 0 or 1 counts as being there, which saves a sample and a blend.
constexpr float kEdge = 0.0001f;
// Cycles one evaluation may pass; more means cycles too short to follow,
// and the inputs then run unmatched.
constexpr int kMaxCycles = 1024;

// A snapshot of a node's accessors. The bounds are in clip time, and rate is clip time per unit of
// network time.
struct Range {
  float start, end, len, rate;
  bool backwards, loop;
};

Range rangeOf(AnimationNode& n) {
  std::uint32_t mode = n.playback().value();
  float s = n.rangeStart().value();
  float e = n.rangeEnd().value();
  return {s, e, e - s, n.speed().value(), (mode & AnimationNode::kBackwards) != 0, (mode & AnimationNode::kLoop) != 0};
}

// The index is not checked here; it must lie within the record's first to last.
const TimeSeg& occurrence(const Blend2MatchEventsNode::Animation& r, std::int32_t i) {
  return r.event->segments[i];
}

}  // namespace

bool Blend2MatchEventsNode::Animation::checkLinks(const Animation& r) {
  const std::byte* event = datacompile::storedTarget(r.event);
  if (!event || !datacompile::storedTarget(r.node)) return false;
  // Widened to 64 bits, so the comparison with the signed indices is not done in unsigned
  // arithmetic.
  auto count = static_cast<std::int64_t>(datacompile::storedField(event, &Event::segmentCount));
  auto in = [&](std::int32_t i) { return i >= r.first && i <= r.last; };
  return r.first >= 0 && r.first <= r.last && r.last < count && in(r.current) && in(r.next);
}

// Finds the occurrences lying inside the play range. Segments at 0.1, 0.5 and 0.9 with a range of
// 0.3 to 1 give first 1 and last 2. The defaults, count for first and -1 for last, make the final
// test fail when either search finds nothing.
bool Blend2MatchEventsNode::setUp(Animation& r, AnimationNode* node, const char* eventName) {
  r.node = node;
  r.event = nullptr;
  const EventList* list = node && node->clip() ? node->clip()->eventList() : nullptr;
  for (std::uint32_t i = 0; list && eventName && i < list->count() && !r.event; ++i) {
    const Event* e = list->event(i);
    if (e->name && std::strcmp(e->name, eventName) == 0) r.event = e;
  }
  if (!r.event) return false;
  Range g = rangeOf(*node);
  auto count = static_cast<std::int32_t>(r.event->segmentCount);
  r.first = count;
  for (std::int32_t i = 0; i < count; ++i) {
    if (r.event->segments[i].start >= g.start && r.event->segments[i].end >= g.start) {
      r.first = i;
      break;
    }
  }
  r.last = -1;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    if (r.event->segments[i].start <= g.end && r.event->segments[i].end <= g.end) {
      r.last = i;
      break;
    }
  }
  return r.first <= r.last;
}

Blend2MatchEventsNode* Blend2MatchEventsNode::create(AnimationNode* a, AnimationNode* b, const Accessor<float>& weight,
                                                     const char* eventName, std::uint32_t mode) {
  Animation ra, rb;
  // Both records are built on the stack before anything is allocated, so a failure leaves the
  // nodes with the caller.
  if (!setUp(ra, a, eventName) || !setUp(rb, b, eventName)) return nullptr;
  auto* node = new (std::nothrow) Blend2MatchEventsNode(weight, mode);
  if (!node) return nullptr;
  node->a_ = ra;
  node->b_ = rb;
  node->reset();
  return node;
}

Blend2MatchEventsNode::~Blend2MatchEventsNode() {
  delete a_.node;
  delete b_.node;
}

std::uint32_t Blend2MatchEventsNode::typeName() const { return datacompile::makeRttiDef(kRttiName); }

// Current and next are neighbours, current being the earlier in clip time. With occurrences 1 to
// 4, forwards starts with 1 and 2, backwards with 3 and 4. A single occurrence fills both places.
void Blend2MatchEventsNode::resetRecord(Animation& r) {
  r.node->reset();
  Range g = rangeOf(*r.node);
  float t;
  if (g.backwards) {
    r.current = std::max(r.first, r.last - 1);
    r.next = r.last;
    t = occurrence(r, r.last).end;
  } else {
    r.current = r.first;
    r.next = std::min(r.first + 1, r.last);
    t = occurrence(r, r.first).start;
  }
  r.node->setTime(std::clamp(t - g.start, 0.0f, std::max(g.len, 0.0f)));
  r.scale = 1.0f;
}

void Blend2MatchEventsNode::reset() {
  resetRecord(a_);
  resetRecord(b_);
  done_ = 0;
}

// Gives the network time to the next occurrence: the start of next when forwards, the end of
// current when backwards. On a loop from 0 to 2 at rate 2, going from 1.5 to a start at 0.3 takes
// (2 + 0.3 - 1.5) / 2 = 0.4. Standing exactly on the occurrence counts as a full lap, not as 0.
// The result is false if the way there needs a wrap and the node does not loop.
bool Blend2MatchEventsNode::distance(const Animation& r, float& d) {
  Range g = rangeOf(*r.node);
  // A node that does not move forwards in network time never gets there.
  if (!(g.rate > 0)) return false;
  float pos = r.node->time() + g.start;
  bool can = true;
  if (!g.backwards) {
    float a = occurrence(r, r.next).start;
    if (a > pos) {
      d = a - pos;
    } else {
      d = g.len + a - pos;
      can = g.loop;
    }
  } else {
    float b = occurrence(r, r.current).end;
    if (pos > b) {
      d = pos - b;
    } else {
      d = g.len + pos - b;
      can = g.loop;
    }
  }
  d /= g.rate;
  return can;
}

// Moves both indices one occurrence in the play direction: with 1 to 3, the pair 2 and 3 becomes 3
// and 1. A wrap without looping returns false, which ends the matching.
bool Blend2MatchEventsNode::stepOn(Animation& r) {
  Range g = rangeOf(*r.node);
  bool ok = true;
  if (!g.backwards) {
    ++r.current;
    ++r.next;
    if (r.current > r.last) r.current = r.first, ok = g.loop;
    if (r.next > r.last) r.next = r.first, ok = g.loop;
  } else {
    --r.current;
    --r.next;
    if (r.current < r.first) r.current = r.last, ok = g.loop;
    if (r.next < r.first) r.next = r.last, ok = g.loop;
  }
  return ok;
}

void Blend2MatchEventsNode::evaluate(OperationQueue* queue, FiredEvents& fired, float dt) {
  float r = dt;
  float accA = 0, accB = 0;
  bool usedUp = false;
  for (int cycles = 0; r > 0; ++cycles) {
    float dA = 0, dB = 0;
    // The flag stays set over later evaluations until reset clears it. The time left in r is then
    // spent unmatched below.
    if (done_ || cycles == kMaxCycles || !distance(a_, dA) || !distance(b_, dB)) {
      done_ = 1;
      break;
    }
    float w = weight_.value();
    // Distances 0.4 and 0.8 with weight 0.25 give a cycle of 0.5 and scales of 0.8 and 1.6. With
    // 0.3 left, the inputs move 0.24 and 0.48, each 60% of its way.
    float c = dA + (dB - dA) * w;
    // A cycle of no length would never use the time up.
    if (!(c > 0)) {
      done_ = 1;
      break;
    }
    a_.scale = dA / c;
    b_.scale = dB / c;
    bool reachA = a_.scale * r >= dA;
    bool reachB = b_.scale * r >= dB;
    // In exact arithmetic both arrive together. If rounding lets only one arrive, both are taken
    // as arrived and move their full distance, so the index pairs stay in step.
    float stepA = dA, stepB = dB;
    if (reachA == reachB && !reachA) {
      stepA = a_.scale * r;
      stepB = b_.scale * r;
    }
    a_.node->advance(fired, stepA);
    bool okA = reachA || reachA != reachB ? stepOn(a_) : true;
    b_.node->advance(fired, stepB);
    bool okB = reachB || reachA != reachB ? stepOn(b_) : true;
    // The samples need the whole time each input covered, not just that of the last cycle.
    accA += stepA;
    accB += stepB;
    done_ = (okA && okB) ? 0 : 1;
    if (reachA == reachB && !reachA) {
      usedUp = true;
      break;
    }
    r -= c;
  }
  if (!usedUp && r != 0) {
    a_.node->advance(fired, r);
    b_.node->advance(fired, r);
    accA += r;
    accB += r;
  }
  float w = weight_.value();
  // Both inputs have already advanced and raised their events, so leaving out a sample affects
  // only the pose.
  if (std::fabs(w) < kEdge) {
    a_.node->appendSample(queue, accA);
  } else if (std::fabs(1 - w) < kEdge && mode_ == kBlend) {
    b_.node->appendSample(queue, accB);
  } else {
    a_.node->appendSample(queue, accA);
    b_.node->appendSample(queue, accB);
    if (queue) queue->pushBlend(w, mode_);
  }
}

void Blend2MatchEventsNode::accept(NodeVisitor& visitor) { visitor.visitBlend2MatchEvents(this); }

void Blend2MatchEventsNode::visitChildren(NodeVisitor& visitor, std::uint32_t order) {
  visitChild(a_.node, visitor, order);
  visitChild(b_.node, visitor, order);
}

Node* Blend2MatchEventsNode::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) Blend2MatchEventsNode(cloneAccessor(weight_, c), mode_);
  if (!copy) return nullptr;
  // Registered before the inputs are cloned, so a reference back to this node resolves to the
  // copy.
  c.registerInstance(this, static_cast<Node*>(copy));
  // Copies the playing state along with the original's node pointers, which are replaced below.
  // The event pointers stay shared, as events belong to the clips.
  copy->a_ = a_;
  copy->b_ = b_;
  copy->done_ = done_;
  copy->a_.node = static_cast<AnimationNode*>(findOrClone(static_cast<Node*>(a_.node), c));
  copy->b_.node = static_cast<AnimationNode*>(findOrClone(static_cast<Node*>(b_.node), c));
  return copy;
}

void Blend2MatchEventsNode::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<Node*>(this));
  Node* na = a_.node;
  Node* nb = b_.node;
  destroyUnlessMet(na, c);
  destroyUnlessMet(nb, c);
  // The destructor deletes both nodes, so the pointers must be null before this object is deleted.
  a_.node = b_.node = nullptr;
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
