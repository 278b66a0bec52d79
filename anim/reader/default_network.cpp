/*
 * Builds a state machine straight from a clip set, with one animation state per distinct clip name
 * and a still starting state, then links the states and wraps the machine in a network.
 */
#include "anim/reader/default_network.h"

#include <vector>

#include "anim/clip/clip.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/single_frame_node.h"

namespace anim {

namespace {
constexpr const char* kInitialState = "initialState";
}

Network* createDefaultNetwork(const ClipSet* clips, const NodeMapping* mapping) {
  if (!clips || clips->count == 0) return nullptr;
  auto* machine = new StateMachineNode(10, 1024, 10);
  // The fraction 0 puts the sample at time 0 of the first clip.
  State* initial = machine->addState(kInitialState, new SingleFrameNode(clips->entries[0].clip, mapping, Accessor<float>(0.0f)));
  machine->setInitialState(kInitialState);
  std::vector<State*> states;
  for (std::uint32_t i = 0; i < clips->count; ++i) {
    const ClipSet::Entry& e = clips->entries[i];
    auto* node = new AnimationNode(e.clip, mapping, nullptr, 0, 0, false, nullptr, 0, 1.0f, false, nullptr);
    State* s = machine->addState(e.name, node);
    // A clip whose name a state has already gets no state of its own.
    if (!s) {
      // The machine did not take the node, so it is freed here.
      delete node;
      continue;
    }
    states.push_back(s);
  }
  for (State* a : states) {
    // The inner loop includes a itself, so a clip state can be re-entered. Three clip states get
    // nine transitions among them and three from the initial state, to which none lead back.
    for (State* b : states) State::addTransition(a, "", b, nullptr, 0, 0, false, false, nullptr);
    State::addTransition(initial, "", a, nullptr, 0, 0, false, false, nullptr);
  }
  auto* network = new Network(machine, nullptr);
  network->addStateMachine(machine);
  return network;
}

}  // namespace anim
