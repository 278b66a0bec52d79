#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cstl/singleton.h"

namespace gfx::tex {

class Texture;
namespace win32 {
class Texture;
}

// The textures made at run time from 32-bit pixels (glyphs, the defaults).
// It owns each texture, its name and its device texture; it grows as needed.
class TextureList {
 public:
  TextureList() = default;
  ~TextureList();
  TextureList(const TextureList&) = delete;
  TextureList& operator=(const TextureList&) = delete;

  // A managed A8R8G8B8 texture of one level filled from width x height ARGB
  // pixels, with its own copy of the name; null (reported) when the size does
  // not fit a texture record or the device cannot make it.
  win32::Texture* createTexture(std::uint32_t width, std::uint32_t height, const std::uint32_t* pixels,
                                const char* name);
  // False for a texture the list does not hold. The last entry takes its place.
  bool destroyTexture(const Texture* texture);
  std::uint32_t count() const { return static_cast<std::uint32_t>(entries_.size()); }

 private:
  struct Entry {
    std::unique_ptr<char[]> name;
    std::unique_ptr<win32::Texture> texture;
  };
  static void release(Entry& entry);

  std::vector<Entry> entries_;
};

// The registry with the 1 x 1 textures "whiteTex" and "blackTex", made after the render system.
class DefaultTextures : public cstl::Singleton<DefaultTextures> {
 public:
  DefaultTextures();
  ~DefaultTextures();

  win32::Texture* createFilledTexture(std::uint32_t width, std::uint32_t height, std::uint32_t argb, const char* name);
  bool destroyTexture(const Texture* texture) { return registry.destroyTexture(texture); }

  win32::Texture* white = nullptr;
  win32::Texture* black = nullptr;
  TextureList registry;
};

}  // namespace gfx::tex
