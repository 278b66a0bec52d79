#pragma once

#include <vector>

#include "anim/reader/network_reader.h"

namespace anim {

// The eight readers in the order they are registered: "Animation", "Blend2",
// "Blend2MatchEvents", "Filter", "SingleFrame", "StateMachine", "null",
// "RandomContainer".
std::vector<INodeReader*> makeNodeReaders();

}  // namespace anim
