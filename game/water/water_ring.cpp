/*
 * Builds a water ring from its prop kind, plays its clip once and gets rid of it when done. The
 * constructor looks up the clip, hands a one-state machine in a network to the base class, places
 * the ring and offers its node to the fade lists. The end event only sets a flag; purgeFinished
 * later deletes the flagged rings it finds in WaterRingList and unlinks them.
 */
#include "game/water/water_ring.h"

#include <new>

#include "anim/clip/clip.h"
#include "anim/event/fired_events.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "game/environment/node_fade_registry.h"
#include "game/environment/scene_instance.h"
#include "game/npc/base_walking_npc_instance.h"
#include "game/water/water_ring_list.h"
#include "gfx/scene/scene_node.h"

namespace game {

namespace {

// As the game and the reader build their machines.
constexpr std::uint32_t kMachineRecords = 10, kMachineQueueBytes = 1024, kMachineEvents = 10;
constexpr float kFadeDuration = 1.0f;
constexpr std::uint32_t kPlayOnce = 0;

}  // namespace

WaterRing::WaterRing(const math::Vector4& position, const EnvironmentEntry* entry)
    : EnvironmentObject(entry, false, true) {
  markSplashed();
  const anim::Clip* clip = instance() ? anim::ClipSet::find(instance()->clips, kClip) : nullptr;
  if (clip) playRingOnce(*clip);
  // Row-vector matrix: no rotation, the position in the last row.
  math::Matrix44 placed = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {position.x, position.y, position.z, 1}}};
  setTransform(placed);
  setVisible(true);
  registerNode(position);
}

void WaterRing::playRingOnce(const anim::Clip& clip) {
  anim::EventList* events = npc::BaseWalkingNPCInstance::makeClipEventList(clip, kEndEvent, 0.0f);
  if (!events) return;
  // Ownership moves up one step at a time: the event list belongs to this method until the node is
  // made, the node until addState succeeds, the machine until the network exists. Each early
  // return therefore frees just what has not been handed on.
  auto* node = new (std::nothrow) anim::AnimationNode(&clip, instance()->nodeMapping, nullptr, 0, kPlayOnce, false,
                                                      nullptr, 0, 1.0f, false, events);
  if (!node) {
    delete events;
    return;
  }
  auto* machine = new (std::nothrow) anim::StateMachineNode(kMachineRecords, kMachineQueueBytes, kMachineEvents);
  if (!machine || !machine->addState(kState, node)) {
    delete node;
    delete machine;
    return;
  }
  machine->setInitialState(kState);
  auto* network = new (std::nothrow) anim::Network(machine, nullptr);
  if (!network) {
    delete machine;
    return;
  }
  network->addStateMachine(machine);
  network->reset();
  setNetwork(network);
  // Set last, so a ring that failed at an earlier step counts as having no clip and update
  // finishes it.
  hasClip_ = true;
}

void WaterRing::registerNode(const math::Vector4& position) {
  // Without the lists (their record could not be made) the ring is only drawn.
  gfx::SceneNode* node = instance() ? instance()->root : nullptr;
  if (!node || !NodeFadeRegistry::exists()) return;
  NodeFadeRegistry& lists = *NodeFadeRegistry::get();
  lists.addFade(node, kFadeDuration);
  lists.offerNear(node, position);
}

void WaterRing::update(float dt) {
  if (!hasClip_) finished_ = 1;
  EnvironmentObject::update(dt);
}

void WaterRing::onAnimationEvents(const anim::FiredEvents& events) {
  if (events.contains(kEndEvent)) finished_ = 1;
}

void WaterRing::purgeFinished() {
  WaterRingList* list = WaterRingList::get();
  if (!list) return;
  auto* node = list->rings().head();
  while (node) {
    // The successor is read first, because erase takes the node out of the list.
    auto* next = node->next;
    if (node->value->finished()) {
      delete node->value;
      list->rings().erase(node);
    }
    node = next;
  }
}

void WaterRing::releaseAll() {
  WaterRingList* list = WaterRingList::get();
  if (!list) return;
  for (WaterRing* ring : list->rings()) delete ring;
  list->rings().clear();
}

}  // namespace game
