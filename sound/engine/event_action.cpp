/*
 * Carries out the steps of an event. Stop, pause and resume work in layers: onEmitters picks the
 * emitters, forMatching or forScope picks resource instances on each, and the action's lambda acts
 * on them. Before that they cancel queued actions that would undo them, and Emitter::cancelPending
 * asks accepts about each one. Volume and pitch changes pass the emitters by and move an offset on
 * the shared tree node.
 */
#include "sound/engine/event_action.h"

#include "datacompile/type/compiled_type.h"
#include "sound/engine/audio_resource.h"
#include "sound/engine/emitter.h"
#include "sound/engine/params_modifier_resource.h"
#include "sound/engine/resource_instance.h"
#include "sound/sound_engine.h"

namespace sound::engine {

namespace {

// A fade's pass value; the voice ignores it.
constexpr std::int32_t kFadePass = 4;

// The fixed offset plus a fresh draw: an offset of 2 and a draw of 0.5 give 2.5. Two calls may
// differ, so callers keep the result when several instances should share it.
float drawValue(const ValueModifierResource& value) { return value.offset + value.draw(); }

// f on the posting emitter, or on every emitter in use, in slot order.
template <typename F>
void onEmitters(Emitter& emitter, bool all, F f) {
  SoundEngine* engine = SoundEngine::instance();
  // Without an engine there are no slots to walk, so even an action for all emitters falls back to
  // the posting one.
  if (!all || !engine) {
    f(emitter);
    return;
  }
  for (std::uint32_t i = 0; i < engine->slotCount(); ++i) {
    Emitter& e = engine->emitter(static_cast<std::int32_t>(i));
    if (e.refCount.load(std::memory_order_acquire) != 0) f(e);
  }
}

// A node counts as part of its own subtree; the walk goes up the parents until it meets root or
// runs out.
bool inSubtree(const ParamsModifierResource* node, const ParamsModifierResource* root) {
  for (; node; node = node->parent)
    if (node == root) return true;
  return false;
}

// f on the emitter's resource instance of the target, or, for a target with
// children, on each of those whose node lies in its subtree.
template <typename F>
void forMatching(Emitter& emitter, const ParamsModifierResource* target, F f) {
  if (!target) return;
  bool subtree = target->children.size() != 0;
  for (ResourceInstanceListItem* i = emitter.resourceInstances.first(); i != ResourceInstanceList::end();
       i = i->next) {
    const ParamsModifierResource* node = i->owner()->resource();
    if (subtree ? inSubtree(node, target) : node == target) {
      f(*i->owner());
      // An emitter keeps one resource instance per resource, so a target without children has no
      // second match.
      if (!subtree) return;
    }
  }
}

// What a pause or resume reaches: everything, the target's, or nothing.
template <typename F>
void forScope(Emitter& emitter, std::uint8_t scope, const ParamsModifierResource* target, F f) {
  // A scope of kAllButTarget matches neither branch and reaches nothing.
  if (scope == EventAction::kEverything) {
    for (ResourceInstanceListItem* i = emitter.resourceInstances.first(); i != ResourceInstanceList::end();
         i = i->next)
      f(*i->owner());
  } else if (scope == EventAction::kTarget) {
    forMatching(emitter, target, f);
  }
}

}  // namespace

void EventAction::execute(Emitter&) const {}

bool EventAction::accepts(const ParamsModifierResource* node) const {
  // The scope is that of the queued action, and node is the target of the one cancelling. A queued
  // resume with kAllButTarget and target A is cancelled by a pause of B, but not by a pause of A.
  // Nodes are compared directly, without regard to subtrees.
  switch (scope) {
    case kTarget:
      return target == node;
    case kEverything:
      return true;
    case kAllButTarget:
      return target != node;
    default:
      return false;
  }
}

void PlayEventAction::execute(Emitter& emitter) const {
  // The check is what makes the cast below valid, since a target may be a plain grouping node.
  if (!target || !target->isAudioResource()) return;
  Emitter::Playing p = emitter.play(static_cast<AudioResource*>(target));
  if (!p.instance) return;
  // The instance was made but has not started; if it cannot, its resource instance drops it again.
  if (!p.instance->play(drawValue(fade), kFadePass)) p.resourceInstance->drop(p.instance);
}

void StopEventAction::execute(Emitter& emitter) const {
  onEmitters(emitter, allEmitters != 0, [this](Emitter& e) {
    // Queued plays go first, or one coming due later would start the target again. The fade is
    // drawn once per emitter, so all matches on one emitter share it.
    e.cancelPending(kPlay, target);
    float seconds = drawValue(fade);
    forMatching(e, target, [seconds](ResourceInstance& ri) { ri.stop(seconds); });
  });
}

void PauseEventAction::execute(Emitter& emitter) const {
  onEmitters(emitter, allEmitters != 0, [this](Emitter& e) {
    // A queued resume left in place would end the pause when it came due.
    e.cancelPending(kResume, target);
    float seconds = drawValue(fade);
    forScope(e, scope, target, [seconds](ResourceInstance& ri) { ri.pause(seconds); });
  });
}

void ResumeEventAction::execute(Emitter& emitter) const {
  onEmitters(emitter, allEmitters != 0, [this](Emitter& e) {
    e.cancelPending(kPause, target);
    float seconds = drawValue(fade);
    forScope(e, scope, target, [seconds](ResourceInstance& ri) { ri.resume(seconds); });
  });
}

void ChangeVolumeEventAction::execute(Emitter&) const {
  // The node is shared, so one draw serves every emitter that plays it or its descendants.
  if (target) target->setVolumeOffset(drawValue(value), absolute != 0);
}

void ChangePitchEventAction::execute(Emitter&) const {
  if (target) target->setPitchOffset(drawValue(value), absolute != 0);
}

// kRttiName is looked up in the class that defines the function, so each class needs its own
// override for a call through the base to give the actual type.
std::uint32_t EventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t PlayEventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t StopEventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t PauseEventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t ResumeEventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t ChangeParamEventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t ChangeVolumeEventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }
std::uint32_t ChangePitchEventAction::typeId() const { return datacompile::makeRttiDef(kRttiName); }

}  // namespace sound::engine
