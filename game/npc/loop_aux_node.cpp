/*
 * Wraps a looping clip node and counts its loops by watching for the marker event placed at the
 * clip's end. evaluate() lets the inner node run first, then looks through what it fired and adds
 * the wrapper's own event when the count is reached. The wrapper owns the inner node and the
 * event, and clone() and destroyInContext() use the context to handle a shared node once.
 */
#include "game/npc/loop_aux_node.h"

#include <cstring>
#include <new>

#include "anim/clip/clip.h"
#include "anim/event/event.h"
#include "anim/event/fired_events.h"
#include "anim/node/animation_node.h"
#include "core/mem/allocation.h"
#include "game/npc/base_walking_npc_instance.h"

namespace game::npc {

namespace {

anim::EventList* eventNamed(const char* name) {
  auto* list = new (std::nothrow) anim::EventList(1);
  if (!list) return nullptr;
  anim::TimeSeg at{0, 0};
  // A null name is stored as an empty string. The list is handed out only with its single event
  // set; otherwise it is freed and the wrapper runs without an event.
  if (list->count() != 1 || !list->setEvent(0, name ? name : "", &at, 1)) {
    delete list;
    return nullptr;
  }
  return list;
}

}  // namespace

LoopAuxNode::LoopAuxNode(const anim::Clip* clip, const anim::NodeMapping* skeleton, const char* eventName,
                         std::int32_t loops)
    : LoopAuxNode(new (std::nothrow) anim::AnimationNode(
                      clip, skeleton, nullptr, 0, anim::AnimationNode::kLoop, false, nullptr, 0, 1.0f, false,
                      clip ? BaseWalkingNPCInstance::makeClipEventList(*clip, kLoopEndEvent, 0) : nullptr),
                  eventName, loops) {}

LoopAuxNode::LoopAuxNode(anim::AnimationNode* inner, const char* eventName, std::int32_t loops)
    : inner_(inner), loops_(loops), event_(eventNamed(eventName)) {}

LoopAuxNode::~LoopAuxNode() { delete inner_; }

std::uint32_t LoopAuxNode::typeName() const { return anim::Node::typeName(); }

const char* LoopAuxNode::eventName() const {
  const anim::Event* e = event_ ? event_->event(0) : nullptr;
  return e ? e->name : "";
}

anim::Node* LoopAuxNode::clone(datacompile::CreateContext* given) {
  anim::ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<anim::Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) LoopAuxNode(nullptr, eventName(), loops_);
  if (!copy) return nullptr;
  // Registered before the inner node is cloned, so that a lookup of this node during that step
  // finds the copy. The pointer goes in as anim::Node* because findInstance() returns a void* that
  // is cast back to exactly that type.
  c.registerInstance(this, static_cast<anim::Node*>(copy));
  copy->inner_ = anim::findOrClone(inner_, c);
  return copy;
}

void LoopAuxNode::destroyInContext(datacompile::CreateContext* given) {
  anim::ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<anim::Node*>(this));
  anim::destroyUnlessMet(inner_, c);
  mem::deleteFromPool(static_cast<anim::Node*>(this), c.pool(), mem::ownCodeAddress());
}

void LoopAuxNode::reset() {
  if (inner_) inner_->reset();
  count_ = 0;
}

void LoopAuxNode::evaluate(anim::OperationQueue* queue, anim::FiredEvents& fired, float dt) {
  if (!inner_) return;
  // The list may already hold events from nodes evaluated earlier, even another wrapper's marker
  // of the same name, so only entries from this index on are examined.
  const std::uint32_t before = fired.count();
  inner_->evaluate(queue, fired, dt);
  bool looped = false;
  for (std::uint32_t i = before; i < fired.count(); ++i)
    if (fired[i].event && fired[i].event->name && std::strcmp(fired[i].event->name, kLoopEndEvent) == 0) looped = true;
  if (!looped) return;
  ++count_;
  // With loops_ at 3, the third marker raises the event and the count starts again from 0. Several
  // markers within one evaluation count as one loop. A loops_ of 0 does not match, since count_ is
  // already 1 at the first comparison.
  if (count_ == loops_) {
    if (event_ && event_->event(0)) fired.push(event_->event(0), 0);
    count_ = 0;
  }
}

}  // namespace game::npc
