#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/compiled_type.h"
#include "platform/gpu/device.h"

// A device texture handle is a plain 32-bit value in compiled data.
namespace datacompile {
template <typename Tag>
struct FieldTraitsCheck<platform::gpu::Handle<Tag>> {
  static void write(const platform::gpu::Handle<Tag>& h, const PlatformTraits* p, detail::IPlatformWriter& w) {
    FieldTraitsCheck<std::uint32_t>::write(h.value, p, w);
  }
  static int alignment(const PlatformTraits* p) { return FieldTraitsCheck<std::uint32_t>::alignment(p); }
};
}  // namespace datacompile

namespace gfx::tex {

// A texture as materials name it: its size and name.
class Texture {
 public:
  static constexpr const char* kRttiName = "gfx::tex::Texture";
  template <typename F>
  static void fields(F& f) {
    f(&Texture::width, &Texture::height, &Texture::name);
  }

  Texture(std::uint16_t width, std::uint16_t height, const char* name) : width(width), height(height), name(name) {}
  explicit Texture(const datacompile::FieldVisitor&) {}
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Nothing to visit: kept for the kinds of texture that have something.
  virtual void visit(void* context, std::uint32_t flags);

  std::uint16_t width = 0;
  std::uint16_t height = 0;
  const char* name = nullptr;
};

namespace win32 {

// The texture with what the device needs: the format, the cube flag, the mip
// level count, the device texture (empty until made) and the pixel data.
//
// In compiled data the record is loaded from a "TexItem" section: its pixel
// handle is bound to the external data of the texture's own name (loaded at
// once when it is not yet), and its device texture is made from those levels
// in the load pass. Releasing the image releases both.
class Texture : public tex::Texture {
 public:
  static constexpr const char* kRttiName = "gfx::tex::win32::Texture";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<tex::Texture>, &Texture::format, &Texture::cube, &Texture::mipLevels, &Texture::deviceTexture,
      &Texture::pixels);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(Texture* texture);
  static void undo(Texture* texture);

  Texture(std::uint16_t width, std::uint16_t height, const char* name, platform::gpu::Format format, bool cube,
          std::uint8_t mipLevels)
      : tex::Texture(width, height, name), format(format), cube(cube ? 1 : 0), mipLevels(mipLevels) {}
  explicit Texture(const datacompile::FieldVisitor& v) : tex::Texture(v) {}

  void visit(void* context, std::uint32_t flags) override;

  platform::gpu::Format format = platform::gpu::FMT_UNKNOWN;
  std::uint8_t cube = 0;
  std::uint8_t mipLevels = 0;
  platform::gpu::TextureHandle deviceTexture;
  datamng::ExtPointerData pixels;
};

}  // namespace win32

// The device that texture records loaded from data are made on: the render
// device's unless one is set (tests that draw on a device of their own); null
// goes back to the render device's.
void setLoadDevice(platform::gpu::Device* device);
platform::gpu::Device* loadDevice();

// The device texture of a texture; empty for none.
platform::gpu::TextureHandle getDeviceTexture(const tex::Texture* texture);

}  // namespace gfx::tex
