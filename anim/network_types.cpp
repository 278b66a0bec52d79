// The network's records in the type table, before the first image loads.
#include "anim/network/condition_checker.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/network/transition.h"
#include "anim/node/animation_node.h"
#include "anim/node/blend2_match_events_node.h"
#include "anim/node/blend2_node.h"
#include "anim/node/filter_node.h"
#include "anim/node/null_node.h"
#include "anim/node/random_container_node.h"
#include "anim/node/single_frame_node.h"
#include "anim/node/blend_node_list.h"
#include "anim/node/node.h"
#include "anim/node/parameters.h"
#include "datacompile/type/compiled_type.h"

// The network, its nodes and its parameters.
DATACOMPILE_REGISTER(anim::Network);
DATACOMPILE_REGISTER(anim::Node);
// Its field list starts with the Node and EventOwner bases, followed by its time, clip, mapping
// and accessors.
DATACOMPILE_REGISTER(anim::AnimationNode);
DATACOMPILE_REGISTER(anim::NullNode);
DATACOMPILE_REGISTER(anim::Blend2Node);
DATACOMPILE_REGISTER(anim::Blend2MatchEventsNode);
// Held by value, twice, inside each Blend2MatchEventsNode. Its checkLinks tests the occurrence
// indices against the event's segment count.
DATACOMPILE_REGISTER(anim::Blend2MatchEventsNode::Animation);
DATACOMPILE_REGISTER(anim::FilterNode);
DATACOMPILE_REGISTER(anim::FilterData);
DATACOMPILE_REGISTER(cstl::BitSet);
DATACOMPILE_REGISTER(anim::RandomContainerNode);
DATACOMPILE_REGISTER(anim::RandomContainerNode::Entry);
DATACOMPILE_REGISTER(anim::SingleFrameNode);
DATACOMPILE_REGISTER(cstl::StringF<64, char>);
DATACOMPILE_REGISTER(anim::GlobalParameterHolder);
DATACOMPILE_REGISTER(anim::StringWrapper);
// Instantiations of one template are unrelated types in C++, so each value type has its own line.
DATACOMPILE_REGISTER(anim::ParameterHolder<float>);
DATACOMPILE_REGISTER(anim::ParameterHolder<anim::StringWrapper>);
DATACOMPILE_REGISTER(anim::ParameterHolder<unsigned int>);
// The form used for a clip node's speed and range, the event-matched blend's weight and the mix
// time of a MixTransition.
DATACOMPILE_REGISTER(anim::Accessor<float>);
// The form used for a clip node's playback bits.
DATACOMPILE_REGISTER(anim::Accessor<unsigned int>);
DATACOMPILE_REGISTER(anim::Accessor<float>::_Pair);
DATACOMPILE_REGISTER(anim::Accessor<unsigned int>::_Pair);

// State machines.
DATACOMPILE_REGISTER(anim::StateMachineNode);
DATACOMPILE_REGISTER(anim::State);
DATACOMPILE_REGISTER(anim::Transition);
// Its fields begin with the Transition base, so a change to Transition's fields also changes what
// is described here.
DATACOMPILE_REGISTER(anim::MixTransition);
DATACOMPILE_REGISTER(anim::TransitionConditionChecker);
DATACOMPILE_REGISTER(anim::ParameterTransitionConditionChecker);
DATACOMPILE_REGISTER(anim::ListConditionChecker);
DATACOMPILE_REGISTER(anim::BlendNodeList);
DATACOMPILE_REGISTER(anim::NodeBlendRecord);
// The generic records that other subsystems' lists and references are loaded as.
DATACOMPILE_REGISTER(cstl::Pointer<char>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalList<char, char>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalList<anim::StateMachineNode>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalListItem<anim::StateMachineNode, anim::StateMachineNode>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalList<anim::State>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalListItem<anim::State, anim::State>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalList<anim::Transition>);
// Transition names this item type as its base in its field list. The links that chain transitions
// together are thus described apart from Transition's own members.
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalListItem<anim::Transition, anim::Transition>);
