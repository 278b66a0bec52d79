/*
 * Owns the one heap block of lighting registers and sends it to both shader stages from register
 * 0.
 */
#include "game/render/scene_constants.h"

#include <new>

#include "gfx/device/device_wrappers.h"

namespace game {

namespace {
math::Vector4* gBlock = nullptr;
}  // namespace

math::Vector4* sceneConstantBlock() { return gBlock; }

bool createSceneConstantBlock() {
  if (gBlock) return true;
  // The empty parentheses zero the registers, and nothrow turns a failed allocation into a false
  // result.
  gBlock = new (std::nothrow) math::Vector4[kSceneConstantRegisters]();
  return gBlock != nullptr;
}

void destroySceneConstantBlock() {
  if (!gBlock) return;
  delete[] gBlock;
  gBlock = nullptr;
}

void uploadSceneConstants() {
  if (!gBlock) return;
  gfx::win32::setVertexShaderConstantsF(0, &gBlock[0].x, kSceneConstantRegisters);
  gfx::win32::setPixelShaderConstantsF(0, &gBlock[0].x, kSceneConstantRegisters);
}

}  // namespace game
