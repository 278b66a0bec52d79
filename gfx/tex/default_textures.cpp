/*
 * Makes textures at run time from 32-bit pixels and keeps each one with its name and device
 * texture until it is destroyed. Creation uploads to the current device first and adds an entry
 * only once that has worked, so a failure leaves the list unchanged. The default textures go
 * through the same list, whose destructor gives their device textures back.
 */
#include "gfx/tex/default_textures.h"

#include <cstring>

#include "core/log/log_sink.h"
#include "gfx/device/render_device.h"
#include "gfx/tex/texture.h"

namespace gfx::tex {

namespace gpu = platform::gpu;

TextureList::~TextureList() {
  for (Entry& e : entries_) release(e);
}

void TextureList::release(Entry& entry) {
  // With no current device the handle is simply dropped; either way it ends up cleared.
  if (gpu::Device* device = system::RenderDevice::currentDevice()) device->release(entry.texture->deviceTexture);
  entry.texture->deviceTexture = {};
}

win32::Texture* TextureList::createTexture(std::uint32_t width, std::uint32_t height, const std::uint32_t* pixels,
                                           const char* name) {
  gpu::Device* device = system::RenderDevice::currentDevice();
  // The texture record takes 16-bit sizes, so anything above 0xFFFF would be cut short by the
  // casts below.
  if (!device || !pixels || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Texture \"%s\" of %u x %u cannot be made", name ? name : "", width, height);
    return nullptr;
  }
  gpu::TextureHandle made;
  // Loading is tried only if creation succeeded, and both failures share one exit. A row is width
  // * 4 bytes, four per pixel.
  if (device->createTexture(width, height, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &made) != gpu::OK ||
      device->loadLevel(made, gpu::CUBEMAP_FACE_POSITIVE_X, 0, pixels, width * 4) != gpu::OK) {
    device->release(made);
    vel::logSinkf(vel::MSG_ERROR, "gfx", "The device cannot make texture \"%s\"", name ? name : "");
    return nullptr;
  }
  std::size_t length = name ? std::strlen(name) : 0;
  // The array starts zeroed, so the extra byte ends the string and a null name becomes an empty
  // one. It lives on the heap, so its address holds when the entry moves.
  Entry entry{std::make_unique<char[]>(length + 1), nullptr};
  if (length) std::memcpy(entry.name.get(), name, length);
  entry.texture = std::make_unique<win32::Texture>(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                                                   entry.name.get(), gpu::FMT_A8R8G8B8, false, 1);
  entry.texture->deviceTexture = made;
  entries_.push_back(std::move(entry));
  return entries_.back().texture.get();
}

bool TextureList::destroyTexture(const Texture* texture) {
  for (Entry& e : entries_) {
    if (e.texture.get() != texture) continue;
    // This must come before the entry is overwritten or popped, which frees the texture holding
    // the handle.
    release(e);
    if (&e != &entries_.back()) e = std::move(entries_.back());
    entries_.pop_back();
    return true;
  }
  return false;
}

DefaultTextures::DefaultTextures() {
  white = createFilledTexture(1, 1, 0xFFFFFFFF, "whiteTex");
  black = createFilledTexture(1, 1, 0xFF000000, "blackTex");
}

DefaultTextures::~DefaultTextures() = default;

win32::Texture* DefaultTextures::createFilledTexture(std::uint32_t width, std::uint32_t height, std::uint32_t argb,
                                                     const char* name) {
  // Checked before the pixels are allocated, as a huge size would ask for gigabytes; the null
  // pixels make the list report it and return null.
  if (width > 0xFFFF || height > 0xFFFF) return registry.createTexture(width, height, nullptr, name);  // refused
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, argb);
  return registry.createTexture(width, height, pixels.data(), name);
}

}  // namespace gfx::tex
