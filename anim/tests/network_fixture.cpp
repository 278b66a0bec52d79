/*
 * Builds event lists and empty clips for the network tests, turns queued operations and hits into
 * plain values to compare, and implements cloning and destruction for the test nodes. A context
 * maps each node to its copy, or records it as met while destroying, so a node reached by two
 * paths is handled once.
 */
#include "network_fixture.h"

#include "anim/pose/operation_records.h"
#include "core/mem/allocation.h"

namespace nettest {

anim::EventList* events(std::initializer_list<Mark> marks) {
  auto* list = new anim::EventList(static_cast<std::uint32_t>(marks.size()));
  std::uint32_t i = 0;
  for (const Mark& m : marks) {
    anim::TimeSeg seg{m.start, m.end};
    list->setEvent(i++, m.name, &seg, 1);
  }
  return list;
}

// Walks the queue from record to record by the stored size of each code. Fields that a code does
// not have stay zero or null. A size of 0 ends the walk, since the position would not move, but
// that last op is still listed.
std::vector<Op> decode(const anim::OperationQueue& queue) {
  std::vector<Op> ops;
  const std::uint8_t* at = queue.records();
  std::uint32_t pos = 0;
  while (at && pos < queue.end()) {
    std::uint32_t code;
    anim::records::get(at + pos, code);
    Op op{code, nullptr, 0, 0, 0, 0};
    if (code == anim::kOpSampleKeyed || code == anim::kOpSampleUniform) {
      anim::SampleRecord r = anim::records::loadSample(at + pos);
      op.clip = r.clip;
      op.time = r.time;
      op.step = r.step;
    } else if (code == anim::kOpBlend) {
      anim::BlendRecord r = anim::records::loadBlend(at + pos);
      op.weight = r.weight;
      op.mode = r.mode;
    }
    ops.push_back(op);
    std::uint32_t size = anim::records::storedSize(code);
    if (size == 0) break;
    pos += size;
  }
  return ops;
}

std::vector<Hit> hits(const anim::FiredEvents& fired) {
  std::vector<Hit> out;
  for (std::uint32_t i = 0; i < fired.count(); ++i) out.push_back(Hit{fired[i].event->name, fired[i].offset});
  return out;
}

anim::ClipUniform* emptyClip(float duration) { return new anim::ClipUniform(duration, 0, 0, -1, 2, 1.0f); }

anim::Node* CountingNode::clone(datacompile::CreateContext* given) {
  anim::ContextScope scope(given);
  if (void* found = scope.get().findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new CountingNode(destroyed_);
  // Registered as Node* because findInstance gives back an untyped pointer that is cast straight
  // to Node*.
  scope.get().registerInstance(this, static_cast<Node*>(copy));
  return copy;
}

void CountingNode::destroyInContext(datacompile::CreateContext* given) {
  anim::ContextScope scope(given);
  scope.get().registerInstance(this, static_cast<Node*>(this));
  delete this;
}

anim::Node* PairNode::clone(datacompile::CreateContext* given) {
  anim::ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  auto* copy = new PairNode(nullptr, nullptr);
  // The copy is registered before its inputs are cloned, so a path leading back to this node finds
  // it. If both inputs are the same node, the second lookup yields the first copy.
  c.registerInstance(this, static_cast<Node*>(copy));
  copy->first = anim::findOrClone(first, c);
  copy->second = anim::findOrClone(second, c);
  return copy;
}

void PairNode::destroyInContext(datacompile::CreateContext* given) {
  anim::ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<Node*>(this));
  anim::destroyUnlessMet(first, c);
  anim::destroyUnlessMet(second, c);
  delete this;
}

}  // namespace nettest
