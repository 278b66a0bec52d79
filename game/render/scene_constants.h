#pragma once

#include "math/types/vector4.h"

namespace game {

// The scene constant block: the nine lighting registers the level fills
// from its preset and every scene pass starts from. Made zeroed by the frame
// renderer when missing; null until then.
inline constexpr unsigned kSceneConstantRegisters = 9;
math::Vector4* sceneConstantBlock();
// True when the block exists afterwards.
bool createSceneConstantBlock();
void destroySceneConstantBlock();
// The block to registers 0 to 8 of the vertex and the pixel stage; nothing without one.
void uploadSceneConstants();

}  // namespace game
