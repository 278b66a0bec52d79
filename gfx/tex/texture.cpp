#include "gfx/tex/texture.h"

#include <new>

#include "datamng/data_management.h"
#include "core/log/log_sink.h"
#include "scene/import_context.h"
#include "gfx/device/render_device.h"
#include "gfx/tex/device_texture.h"

DATACOMPILE_REGISTER(gfx::tex::Texture);
DATACOMPILE_REGISTER(gfx::tex::win32::Texture);

namespace gfx::tex {

namespace {

platform::gpu::Device* gLoadDevice = nullptr;

}  // namespace

void setLoadDevice(platform::gpu::Device* device) { gLoadDevice = device; }

platform::gpu::Device* loadDevice() { return gLoadDevice ? gLoadDevice : system::RenderDevice::currentDevice(); }

void Texture::visit(void*, std::uint32_t) {}

platform::gpu::TextureHandle getDeviceTexture(const tex::Texture* texture) {
  // Every texture the renderer makes is a device texture; the base exists for the data's sake.
  const auto* t = static_cast<const win32::Texture*>(texture);
  return t ? t->deviceTexture : platform::gpu::TextureHandle{};
}

namespace win32 {

void Texture::visit(void*, std::uint32_t) {}

void Texture::pass(Texture* texture) {
  // Whatever a scene section stored in these slots is no handle or texture of ours.
  if (sbf2::currentImportContext().loader) new (&texture->pixels) datamng::ExtPointerData();
  texture->deviceTexture = {};
  if (texture->pixels.isEmpty()) {
    if (!texture->name || !*texture->name) {
      vel::logSinkf(vel::MSG_ERROR, "gfx", "A texture without a name has no pixel data");
      return;
    }
    texture->pixels.setName(texture->name);
  }
  if (!texture->pixels.isResolved() && texture->pixels.getName())
    texture->pixels = datamng::loadNameSync(texture->pixels.getName());
  if (!texture->pixels.isResolved()) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Texture \"%s\": its pixel data cannot be loaded",
                  texture->name ? texture->name : "");
    return;
  }
  platform::gpu::Device* device = loadDevice();
  if (!device) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Texture \"%s\": there is no render device", texture->name);
    return;
  }
  // The handle keeps the pixels until undo, which frees the device texture first.
  createDeviceTexture(*device, *texture, texture->pixels.get(), texture->pixels.getSize(), true);
}

void Texture::undo(Texture* texture) {
  // The pixel handle is released by its own undo, after this one.
  if (platform::gpu::Device* device = loadDevice()) device->release(texture->deviceTexture);
  texture->deviceTexture = {};
}

}  // namespace win32
}  // namespace gfx::tex
