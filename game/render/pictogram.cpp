/*
 * Draws a car in chosen colours off screen and offers the result as a texture under the picture's
 * own name. Texture names and layer colours are stored first; colorize then reads them, draws,
 * registers the result under a fresh generated name and makes the picture name resolve to that.
 * The finished targets sit in a list that owns them, one per picture name, until a newer picture
 * replaces them or the list is released. The workspace passed in holds the temporary target and
 * the name counter.
 */
#include "game/render/pictogram.h"

#include <cstdio>
#include <cstring>

#include "app/orn/game_event_manager.h"
#include "datamng/data_management.h"
#include "datamng/do_nothing_pool.h"
#include "datamng/ext_pointer_entry.h"
#include "datamng/ext_pointer_table.h"
#include "core/log/log_sink.h"
#include "core/net/rpc/buffer.h"
#include "gfx/device/render_device.h"
#include "gfx/immediate/screen_quad.h"
#include "gfx/material/material.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/tex/texture.h"
#include "math/types/hsl.h"
#include "math/types/vector3.h"

namespace game {

namespace {

// 32-bit ARGB in the render-target table.
constexpr std::uint32_t kArgbTarget = 0;
constexpr std::uint32_t kClearAll = 7;

// Nulls the caller's pointer too, so a second call does nothing, and colorize can pass targets
// that were not created.
void destroyTarget(gfx::rhw::RenderTarget*& target) {
  if (!target) return;
  target->destroy();
  delete target;
  target = nullptr;
}

// The generated name no longer hands out the picture's texture.
void unregister(const char* generatedName) {
  datamng::ExtPointerTable* table = datamng::ExtPointerTable::get();
  if (datamng::ExtPointerEntry* e = table ? table->find(generatedName) : nullptr) e->destroy();
}

// The fixed parts take 13 characters and the terminator one, so 260 - 14 = 246 is the longest name
// that is not cut. The buffer must hold kNameCapacity characters.
void textureName(char* out, const char* name) { std::snprintf(out, Pictogram::kNameCapacity, "Textures/%s.tex", name); }

// Bound to the name and loaded at once when it is not yet.
datamng::ExtPointerData boundTexture(const char* name) {
  datamng::ExtPointerData handle(name);
  if (!handle.isResolved()) handle = datamng::loadNameSync(name);
  return handle;
}

bool copyInto(gfx::rhw::RenderTarget* from, gfx::rhw::RenderTarget* to) {
  platform::gpu::Device* d = gfx::system::RenderDevice::currentDevice();
  return d && d->stretchRect(from->surfaces->surface, nullptr, to->surfaces->surface, nullptr,
                             platform::gpu::TEXF_LINEAR) == platform::gpu::OK;
}

}  // namespace

Pictogram::Pictogram(PictureWorkspace* workspace) : workspace_(workspace) {}

Pictogram::~Pictogram() { releasePictures(); }

int Pictogram::onDeviceReset() {
  if (orn::GameEventManager* hub = orn::GameEventManager::get())
    hub->rpcOnDeviceRestored.call(net::rpc::ManagerBuffer::instance());
  return 0;
}

void Pictogram::setLayerColor(std::int32_t layer, float hue, float saturation, float lightness) {
  if (layer < 0 || layer > 3) return;
  float* c = layerColors[layer];
  math::hslToArgb(hue, saturation, lightness, &c[0], &c[1], &c[2]);
  c[3] = 0.0f;
}

bool Pictogram::setFileNames(const char* car, const char* upper, const char* picture) {
  // The three names are checked before the first is written, so a bad third name can't leave the
  // other two changed.
  for (const char* n : {car, upper, picture}) {
    if (!n || std::strlen(n) > kMaxName) {
      vel::logSinkf(vel::MSG_ERROR, "game", "Pictogram names must be texts of at most %zu characters", kMaxName);
      return false;
    }
  }
  textureName(carTextureName, car);
  textureName(upperTextureName, upper);
  textureName(pictureName, picture);
  return true;
}

bool Pictogram::colorize() {
  datamng::ExtPointerData car = boundTexture(carTextureName);
  datamng::ExtPointerData upper = boundTexture(upperTextureName);

  // A reference into the workspace: destroying colour below also nulls the workspace's pointer, on
  // both ways out.
  gfx::rhw::RenderTarget*& colour = workspace_->colourTarget;
  colour = gfx::rhw::createRenderTarget(kPictureWidth, kPictureHeight, kArgbTarget, 0, 0);
  gfx::rhw::RenderTarget* result =
      gfx::rhw::createRenderTarget(kPictureWidth, kPictureHeight, kArgbTarget, 0, gfx::rhw::kTargetTexture);
  gfx::Shader* shader = gfx::ShaderManager::exists() ? gfx::ShaderManager::get()->findShader("pictogramColor") : nullptr;
  // Set only if the shader and both targets exist, so the test below may use result once material
  // is known to be there.
  gfx::Material* material = shader && colour && result ? shader->createMaterial() : nullptr;
  gfx::system::RenderDevice* device = gfx::system::RenderDevice::get();
  if (!material || !device || !result->getTextureObject()) {
    delete material;
    destroyTarget(colour);
    destroyTarget(result);
    return false;
  }
  material->setTextureRef(material->getParamIndex("carTextureColor"), car);
  material->setTextureRef(material->getParamIndex("carUpperColor"), upper);
  const char* colourParams[4] = {"carColorMain", "carColorDecal1", "carColorDecal2", "carColorDecal3"};
  for (int i = 0; i < 4; ++i)
    material->setVector3ByName(colourParams[i], math::Vector3{layerColors[i][0], layerColors[i][1], layerColors[i][2], 0});

  if (gfx::RenderState* states = gfx::RenderState::get()) states->setDefaults();
  device->beginScene(colour, nullptr);
  device->clear(kClearAll, kClearColor, 1.0f, 0);
  gfx::drawScreenQuad(material, 0xFFFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1);
  device->endScene(0);
  delete material;
  // Has to come before colour is destroyed; the texture published below is the one of result.
  copyInto(colour, result);

  char generated[sizeof PictureEntry::generatedName];
  // The counter goes up before use: from 0, the first name ends in 1. A new number keeps this name
  // apart from the one still registered for the old picture.
  std::snprintf(generated, sizeof generated, "ReplacedTextureName___%d", ++workspace_->pictureCounter);
  gfx::tex::Texture* texture = result->getTextureObject();
  // Registered with the do-nothing pool because the texture belongs to result, which pictures_
  // keeps and destroys.
  datamng::ExtPointerTable::registerStatic(generated, texture, sizeof(gfx::tex::win32::Texture),
                                           mem::PoolRef(datamng::getDoNothingPool()));
  if (datamng::ExtPointerTable* table = datamng::ExtPointerTable::get()) {
    table->findOrInsert(pictureName);
    table->setReplacement(pictureName, generated, false);
  }
  destroyTarget(colour);

  // The old picture goes after the replacement has been set to the new name, so the picture name
  // isn't left leading to a destroyed texture. The erase invalidates the iterator, which the break
  // keeps the loop from using.
  for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
    if (std::strcmp(it->name, pictureName) != 0) continue;
    unregister(it->generatedName);
    destroyTarget(it->target);
    pictures_.erase(it);
    break;
  }
  PictureEntry entry{};
  std::memcpy(entry.name, pictureName, sizeof entry.name);
  std::memcpy(entry.generatedName, generated, sizeof entry.generatedName);
  entry.target = result;
  pictures_.push_back(entry);
  return true;
}

void Pictogram::releasePictures() {
  for (PictureEntry& e : pictures_) {
    // The name goes first, so that it can't hand out a texture whose target is gone.
    unregister(e.generatedName);
    destroyTarget(e.target);
  }
  pictures_.clear();
}

}  // namespace game
