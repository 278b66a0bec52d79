/*
 * Builds the default font and hands out Font instances that share font data. Each instance is
 * recorded in live_, and release, rescaling and unloading work through that list under the lock.
 * The default font is added as an entry like a loaded one, so createFont() finds it by name too.
 * An instance holds a bare pointer to its data, which is why unloading must first move it to other
 * data.
 */
#include "gfx/font/font_library.h"

#include <algorithm>
#include <cstring>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"
#include "gfx/tex/texture.h"

namespace font3 {

namespace {

// A character's position here is its glyph index and its cell in the coverage image, so the order
// must match the image.
constexpr char kDefaultCharacters[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

bool sameViewport(const platform::gpu::Viewport& a, const platform::gpu::Viewport& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.minZ == b.minZ &&
         a.maxZ == b.maxZ;
}

}  // namespace

FontLibrary::FontLibrary(std::size_t poolSize, bool withDefaultFont) : DatacompileMultiImporter(kTypeName, kVersion) {
  pool_ = mem::createBufferPool(kPoolName, poolSize, mem::getSystemDefaultPool(), true);
  if (withDefaultFont && buildDefaultFont()) {
    addEntry(defaultData_, nullptr, 0xFFFFFFFFu);
    defaultFont_ = makeInstance(defaultData_);
  }
}

FontLibrary::~FontLibrary() {
  // Done before the lock below is taken: releaseFont() locks the same mutex, which one thread
  // cannot lock twice.
  releaseFont(defaultFont_);
  defaultFont_ = nullptr;
  if (defaultData_) {
    std::int32_t at = findEntry(nullptr, 0xFFFFFFFFu);
    if (at >= 0) removeEntryAt(static_cast<std::uint32_t>(at));
    // The texture is reached through the font data, so it goes first.
    textures_.destroyTexture(static_cast<const gfx::tex::Texture*>(defaultData_->texture.get()));
    FontData::destroy(defaultData_);
    defaultData_ = nullptr;
  }
  std::lock_guard<std::mutex> hold(lock_);
  for (Font* f : live_) mem::deleteFromPool(f, pool_, mem::ownCodeAddress());
  live_.clear();
}

bool FontLibrary::buildDefaultFont() {
  const std::uint32_t count = sizeof kDefaultCharacters - 1;
  FontData* font = FontData::create(kDefaultFontName, count);
  if (!font) return false;
  font->designWidth = 0;
  // The glyphs are 12 wide, so the advance becomes 10.
  font->spacing = -2;
  std::vector<std::uint32_t> pixels(std::size(kDefaultFontCoverage));
  // White texels with the coverage as alpha: 0x80 becomes 0x80FFFFFF.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint32_t>(kDefaultFontCoverage[i]) << 24 | 0x00FFFFFFu;
  if (gfx::tex::Texture* t =
          textures_.createTexture(kDefaultTextureWidth, kDefaultTextureHeight, pixels.data(), kDefaultFontName))
    font->texture.setStatic(t);
  for (std::uint32_t i = 0; i < count; ++i) {
    Glyph& g = font->glyphs[i];
    // Sixteen cells a row, each 16 by 28 texels. 'A' is index 33, column 1 of row 2: left 18,
    // right 30, top 56, bottom 84.
    const auto c = static_cast<std::int32_t>(i % 16), r = static_cast<std::int32_t>(i / 16);
    g.code = static_cast<unsigned char>(kDefaultCharacters[i]);
    g.left = 16 * c + 2;
    g.right = 16 * c + 14;
    g.top = 28 * r;
    g.bottom = 28 * r + 28;
    g.baseline = 26;
  }
  if (!font->finish()) {
    textures_.destroyTexture(static_cast<const gfx::tex::Texture*>(font->texture.get()));
    FontData::destroy(font);
    return false;
  }
  defaultData_ = font;
  return true;
}

Font* FontLibrary::makeInstance(const FontData* data) {
  if (!data) return nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  Font* font = new (MEM_NEW_IN(pool_)) Font(data, screen_);
  if (font) live_.push_back(font);
  return font;
}

Font* FontLibrary::createFont(const char* name) {
  if (!name) return nullptr;
  for (std::uint32_t i = 0; i < entryCount(); ++i) {
    const FontData* data = entryAt(i).data;
    if (data->name && cstl::compareNoCase(data->name, name) == 0) return makeInstance(data);
  }
  return nullptr;
}

Font* FontLibrary::createDefaultFont() { return makeInstance(defaultData_); }

bool FontLibrary::releaseFont(Font* font) {
  if (!font) return false;
  std::lock_guard<std::mutex> hold(lock_);
  auto at = std::find(live_.begin(), live_.end(), font);
  if (at == live_.end()) return false;
  live_.erase(at);
  // Keeps defaultFont() from returning a freed instance.
  if (font == defaultFont_) defaultFont_ = nullptr;
  mem::deleteFromPool(font, pool_, mem::ownCodeAddress());
  return true;
}

void FontLibrary::setScreenMode(const platform::gpu::Viewport& viewport) {
  if (sameViewport(viewport, screen_)) return;
  // Stored as well as applied, since makeInstance() gives it to later instances.
  screen_ = viewport;
  std::lock_guard<std::mutex> hold(lock_);
  for (Font* f : live_) f->updateScreenScale(screen_);
}

std::size_t FontLibrary::liveFontCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return live_.size();
}

void FontLibrary::beforeUnload(FontData* data) {
  // The default data cannot stand in for itself. In empty_ there is no character table and
  // maxWidth is 0, so lookups find nothing and a missing glyph advances by 0.
  const FontData* replacement = defaultData_ && defaultData_ != data ? defaultData_ : &empty_;
  std::lock_guard<std::mutex> hold(lock_);
  for (Font* f : live_)
    if (f->getData() == data) f->rebind(replacement, screen_);
}

}  // namespace font3
