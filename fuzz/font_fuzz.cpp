// A "Font3" section's image comes from scene files: whatever it holds, an
// image the checks let through must be one findGlyph and the kerning search
// can walk without a read outside it. Input: the section bytes (stream form).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "gfx/font/font.h"
#include "gfx/font/font_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The loader hands sections over 16-byte aligned.
  struct alignas(16) Unit {
    std::byte bytes[16];
  };
  std::vector<Unit> copy(size / 16 + 1);
  std::memcpy(copy.data(), data, size);
  std::size_t position = 0;
  datacompile::ImageRelocator relocator;
  auto* font = relocator.relocateStream<font3::FontData>(copy.data()->bytes, &position, size);
  if (!font) return 0;
  font3::Font instance(font, platform::gpu::Viewport{0, 0, 640, 480, 0.0f, 1.0f});
  float sum = 0;
  const font3::Glyph* previous = nullptr;
  for (std::uint32_t code = 0; code < font3::kCharacterCount; ++code) {
    const font3::Glyph* glyph = instance.findGlyph(code);
    if (!glyph) continue;
    sum += static_cast<float>(glyph->width + glyph->ascent);
    for (std::uint32_t next : {0u, 65u, code, 0xFFFFu}) sum += instance.getKerning(glyph, next);
    if (previous) sum += instance.getKerning(previous, code);
    previous = glyph;
  }
  float width = 0, ascent = 0, descent = 0;
  const char16_t text[] = u"AV To \tЖ\xFFFF";
  font3::layoutTextWithKerning(instance, text, &width, &ascent, &descent, -1);
  if (sum + width == -1.0f) std::fputc(0, stderr);  // keeps the reads
  return 0;
}
