#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/mem/pool.h"
#include "scene/datacompile_multi_importer.h"
#include "gfx/font/font.h"
#include "gfx/font/font_data.h"
#include "gfx/tex/default_textures.h"
#include "platform/gpu/device.h"

namespace font3 {

// The importer of "Font3" sections and the source of every font instance:
// up to 256 loaded fonts (the built-in default font among them), instances
// by font name, all of them rescaled when the screen mode changes. The
// entries are the main thread's; the instance list is guarded by a lock.
class FontLibrary : public sbf2::ext::DatacompileMultiImporter<FontLibrary, FontData, 256> {
 public:
  static constexpr const char* kTypeName = "Font3";
  static constexpr std::uint32_t kVersion = 12;
  static constexpr const char* kPoolName = "sys-font-FontLibrary";
  static constexpr std::size_t kGamePoolSize = 2u << 20;
  static constexpr const char* kDefaultFontName = "DefaultFont";
  static constexpr std::uint32_t kDefaultTextureWidth = 256;
  static constexpr std::uint32_t kDefaultTextureHeight = 168;

  FontLibrary(std::size_t poolSize, bool withDefaultFont);
  ~FontLibrary() override;

  // The first loaded font of that name, letter case aside; null for none.
  Font* createFont(const char* name);
  Font* createDefaultFont();
  // False (and nothing changes) for an instance the library did not hand out.
  bool releaseFont(Font* font);
  // Rescales every instance when the viewport differs from the stored one.
  void setScreenMode(const platform::gpu::Viewport& viewport);

  const FontData* defaultFontData() const { return defaultData_; }
  Font* defaultFont() const { return defaultFont_; }
  std::size_t liveFontCount();
  // Where font instances, baked glyphs and text layouts live.
  const mem::PoolRef& pool() const { return pool_; }

 protected:
  // Instances of the font being unloaded move to the default font, or to an
  // empty font that draws nothing, so none reads the released image.
  void beforeUnload(FontData* data) override;

 private:
  Font* makeInstance(const FontData* data);
  bool buildDefaultFont();

  std::mutex lock_;
  std::vector<Font*> live_;
  Font* defaultFont_ = nullptr;
  FontData* defaultData_ = nullptr;
  platform::gpu::Viewport screen_{0, 0, 0, 0, 0.0f, 0.0f};
  mem::PoolRef pool_;
  gfx::tex::TextureList textures_;
  FontData empty_;
};

// The default font's cells: one coverage byte a texel, 256 x 168, top row first.
extern const std::uint8_t kDefaultFontCoverage[FontLibrary::kDefaultTextureWidth * FontLibrary::kDefaultTextureHeight];

}  // namespace font3
