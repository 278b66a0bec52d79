/*
 * Turns a font file into a scene file and a pixel file. bake renders the characters with FreeType,
 * packs one cell for each into an atlas and collects kerning; makeFontData copies that result into
 * a font record. writeFont drives the second half: it converts the atlas to a texture, adds the
 * texture and font sections to a scene, and has writeFontSection put the texture's reference into
 * the font's image. The reference exists only once the sections are added, so the font's bytes are
 * made after that.
 */
#include "tools/fontbake/fontbake.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>

#include "scene/scene_format.h"
#include "tools/host_file/host_file.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"
#include "tools/texconv/texconv.h"

#define STB_RECT_PACK_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_rect_pack.h>
#pragma GCC diagnostic pop

namespace tools::fontbake {

namespace {

// Returns false so that callers can set the reason and leave in one statement; a null error drops
// the text.
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The face has to go first, because FT_Done_FreeType also destroys the faces that belong to the
// library. The null checks cover a bake that stops half way through the setup.
struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeType() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// The stream form puts the image behind the root word, at the section's 16th byte.
constexpr std::size_t kImageStart = 16;

}  // namespace

// The ranges ascend without overlap and give 95 + 224 + 256 = 575 codes. The control codes 0x7F to
// 0x9F are left out.
std::vector<std::uint32_t> defaultCharacters() {
  std::vector<std::uint32_t> set;
  for (std::uint32_t c = 0x20; c <= 0x7E; ++c) set.push_back(c);
  for (std::uint32_t c = 0xA0; c <= 0x17F; ++c) set.push_back(c);
  for (std::uint32_t c = 0x400; c <= 0x4FF; ++c) set.push_back(c);
  return set;
}

// Works in passes over one list of cells: render, pack, copy the ink, then look up kerning. Cell
// i, rects[i] and baked.glyphs[i] stand for the same character throughout. *out is assigned only
// on success.
bool bake(const Options& options, Baked* out, std::string* error) {
  // Read here, so that a folder, a device or a FIFO never reaches FreeType.
  std::string font;
  if (std::string why = readHostFile(options.fontPath, &font); !why.empty())
    return fail(error, "not a font FreeType reads: " + why);
  // Declared after the font bytes so that it is destroyed before them: FT_New_Memory_Face does not
  // copy the buffer, which must outlive the face.
  FreeType ft;
  if (FT_Init_FreeType(&ft.library)) return fail(error, "FreeType cannot start");
  if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(font.data()), static_cast<FT_Long>(font.size()),
                         0, &ft.face))
    return fail(error, options.fontPath + ": not a font FreeType reads");
  if (options.pixelSize == 0 || options.pixelSize > 512 || FT_Set_Pixel_Sizes(ft.face, 0, options.pixelSize))
    return fail(error, "the pixel size " + std::to_string(options.pixelSize) + " cannot be set");
  // FreeType metrics are in 1/64 pixel, and adding 32 before the shift rounds to the nearest
  // pixel: 1184 is 18.5 pixels and gives 1216 >> 6 = 19. The descender is negative below the
  // baseline, so it is negated first.
  const std::int32_t ascender = static_cast<std::int32_t>((ft.face->size->metrics.ascender + 32) >> 6);
  const std::int32_t descender = static_cast<std::int32_t>((-ft.face->size->metrics.descender + 32) >> 6);
  const std::int32_t height = ascender + descender;

  struct Cell {
    std::uint32_t code;
    FT_UInt index;
    std::int32_t advance;
    std::int32_t left, top;  // bitmap position inside the cell
    std::uint32_t width, rows;
    std::vector<std::uint8_t> ink;
  };
  std::vector<Cell> cells;
  std::vector<std::uint32_t> codes = options.characters;
  // Sorted, unique codes give each character one cell, and put the glyphs and their kerning lists
  // in ascending code order.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  Baked baked;
  for (std::uint32_t code : codes) {
    if (code > 0xFFFF) return fail(error, "character " + std::to_string(code) + " is past the character table");
    FT_UInt index = FT_Get_Char_Index(ft.face, code);
    // Index 0 means that the font lacks the character. Such a character is skipped, as is one that
    // does not load or render, while a code past 0xFFFF ends the bake.
    if (!index || FT_Load_Glyph(ft.face, index, FT_LOAD_DEFAULT) ||
        FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL))
      continue;
    const FT_GlyphSlot g = ft.face->glyph;
    // The top is counted downwards from the cell's upper edge: with an ascender of 19 and a
    // bitmap_top of 17, the ink starts on row 2.
    Cell c{code, index, static_cast<std::int32_t>((g->advance.x + 32) >> 6), g->bitmap_left,
           ascender - g->bitmap_top, g->bitmap.width, g->bitmap.rows, {}};
    c.ink.resize(std::size_t{c.width} * c.rows);
    // The ink is copied because the next FT_Load_Glyph reuses the slot. It goes row by row since
    // the pitch can differ from the width, and the signed offset also allows a negative pitch.
    for (std::uint32_t r = 0; r < c.rows; ++r)
      std::memcpy(c.ink.data() + std::size_t{r} * c.width,
                  g->bitmap.buffer + static_cast<std::ptrdiff_t>(r) * g->bitmap.pitch, c.width);
    cells.push_back(std::move(c));
  }
  if (cells.empty()) return fail(error, "the font has none of the characters");

  // One texel of gap keeps filtering from bleeding into the neighbours.
  std::vector<stbrp_rect> rects(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    rects[i].id = static_cast<int>(i);
    // Cells are as wide as the advance, not the ink. An advance of 12 and a height of 24 reserve
    // 13 x 25 texels; a negative advance counts as 0.
    rects[i].w = std::max(cells[i].advance, 0) + 1;
    rects[i].h = height + 1;
  }
  std::uint32_t atlasHeight = 16;
  // Each try starts with a fresh context and doubles the height, from 16 up to 8192. The first one
  // that places every rectangle ends the loop and leaves the positions in rects, in input order.
  // One node for each column lets the packer work at full width resolution.
  for (;; atlasHeight *= 2) {
    if (atlasHeight > 8192) return fail(error, "the glyphs do not fit an atlas of 8192 rows");
    std::vector<stbrp_node> nodes(options.atlasWidth);
    stbrp_context context;
    stbrp_init_target(&context, static_cast<int>(options.atlasWidth), static_cast<int>(atlasHeight), nodes.data(),
                      static_cast<int>(nodes.size()));
    if (stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()))) break;
  }
  baked.atlasWidth = options.atlasWidth;
  baked.atlasHeight = atlasHeight;
  baked.coverage.assign(std::size_t{baked.atlasWidth} * atlasHeight, 0);

  std::vector<std::int32_t> glyphOf(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    BakedGlyph b;
    b.glyph.code = static_cast<std::int32_t>(c.code);
    b.glyph.left = rects[i].x;
    // The glyph's rectangle leaves out the gap texel that was packed with it.
    b.glyph.right = rects[i].x + std::max(c.advance, 0);
    b.glyph.top = rects[i].y;
    b.glyph.bottom = rects[i].y + height;
    b.glyph.baseline = ascender;
    std::uint32_t clipped = 0;
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      for (std::uint32_t col = 0; col < c.width; ++col) {
        std::uint8_t v = c.ink[std::size_t{r} * c.width + col];
        if (!v) continue;
        std::int32_t x = c.left + static_cast<std::int32_t>(col), y = c.top + static_cast<std::int32_t>(r);
        // Ink outside the cell would land in a gap or a neighbour, so it is dropped and counted.
        // With left = -1, the first bitmap column falls on x = -1 and is cut. Blank texels were
        // skipped before this, so they do not count.
        if (x < 0 || x >= c.advance || y < 0 || y >= height) {
          ++clipped;
          continue;
        }
        baked.coverage[static_cast<std::size_t>(b.glyph.top + y) * baked.atlasWidth +
                       static_cast<std::size_t>(b.glyph.left + x)] = v;
      }
    }
    if (clipped) ++baked.clippedGlyphs;
    baked.clippedTexels += clipped;
    baked.glyphs.push_back(std::move(b));
  }
  if (FT_HAS_KERNING(ft.face)) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Every ordered pair is tried, since the amount for "AV" can differ from that for "VA". The
      // entry goes to the left glyph i and names the right one by its code.
      for (std::size_t j = 0; j < cells.size(); ++j) {
        FT_Vector k{0, 0};
        if (FT_Get_Kerning(ft.face, cells[i].index, cells[j].index, FT_KERNING_DEFAULT, &k)) continue;
        // The default mode returns grid-fitted 1/64 pixels, so the shift yields whole pixels: -128
        // becomes -2.
        auto amount = static_cast<std::int32_t>(k.x >> 6);
        if (!amount) continue;
        baked.glyphs[i].kerning.push_back({static_cast<std::int32_t>(cells[j].code), amount});
        ++baked.kerningPairs;
      }
    }
  }
  *out = std::move(baked);
  return true;
}

font3::FontData* makeFontData(const Baked& baked, const Options& options) {
  font3::FontData* font = font3::FontData::create(options.name.c_str(), static_cast<std::uint32_t>(baked.glyphs.size()));
  if (!font) return nullptr;
  font->designWidth = options.designWidth;
  font->spacing = options.spacing;
  font->leading = options.leading;
  bool ok = true;
  for (std::size_t i = 0; i < baked.glyphs.size(); ++i) {
    font->glyphs[i] = baked.glyphs[i].glyph;
    // The record gets its kerning through setKerning alone, so no pointer from the baked glyph
    // stays in the copy.
    font->glyphs[i].kerning = nullptr;
    const auto& k = baked.glyphs[i].kerning;
    if (!k.empty())
      ok = ok && font->setKerning(static_cast<std::uint32_t>(i), k.data(), static_cast<std::int32_t>(k.size()));
  }
  // finish runs only once every kerning list is set. On either failure the record is destroyed
  // here, so the caller has nothing to free.
  if (!ok || !font->finish()) {
    font3::FontData::destroy(font);
    return nullptr;
  }
  return font;
}

bool writeFontSection(const font3::FontData& font, std::uint32_t textureReference, std::vector<std::uint8_t>* out,
                      std::string* error) {
  datacompile::ImageWriter writer;
  writer.add(&font);
  if (!tools::scene::imageSection(writer, &font, out)) return fail(error, "the font's image cannot be written");
  std::int64_t at = writer.offsetOf(&font.texture);
  // The sign is tested before the cast, which would turn -1 into a huge offset. With 8-byte
  // pointers, a slot at image offset 40 fills bytes 56 to 63 of the section, so out must hold at
  // least 64.
  if (at < 0 || kImageStart + static_cast<std::size_t>(at) + sizeof(std::uintptr_t) > out->size())
    return fail(error, "the font's texture slot is not in its image");
  // The loader binds the slot to the texture of the section it names.
  std::uintptr_t stored = textureReference;
  // The 32-bit reference is widened to pointer size first, so the copy overwrites the whole slot.
  std::memcpy(out->data() + kImageStart + static_cast<std::size_t>(at), &stored, sizeof stored);
  return true;
}

bool writeFont(const Baked& baked, const Options& options, const std::string& textureName, Output* out,
               std::string* error) {
  tools::texconv::Picture picture;
  picture.width = baked.atlasWidth;
  picture.height = baked.atlasHeight;
  picture.rgba.reserve(baked.coverage.size() * 4);
  for (std::uint8_t a : baked.coverage) picture.rgba.insert(picture.rgba.end(), {255, 255, 255, a});
  tools::texconv::Options texture;
  texture.mips = false;
  tools::texconv::Converted converted;
  if (!tools::texconv::convert({picture}, texture, &converted, error)) return false;

  // The deleter frees the record on each of the early returns below.
  std::unique_ptr<font3::FontData, void (*)(font3::FontData*)> font(makeFontData(baked, options),
                                                                     &font3::FontData::destroy);
  if (!font) return fail(error, "the glyphs do not make a font");

  tools::scene::SceneWriter writer;
  tools::scene::SceneSection textureSection{"TexItem", tools::texconv::kTexItemKind, 0, 0, {}, {}};
  if (!tools::texconv::writeSection(converted, textureName, &textureSection.bytes, error)) return false;
  std::uint16_t textureIndex = writer.addSection(std::move(textureSection));
  // The texture section comes first because the font lists its index as a dependency. The font's
  // bytes stay empty here and are set once the texture's reference is known.
  std::uint16_t fontIndex = writer.addSection({"Font3", kFont3Version, 0, 0, {textureIndex}, {}});
  writer.setRootDependencies({textureIndex, fontIndex});
  Output o;
  o.textureReference = writer.sectionReference(textureIndex);
  o.fontReference = writer.sectionReference(fontIndex);
  if (!o.textureReference || !o.fontReference) return fail(error, writer.error());
  std::vector<std::uint8_t> fontBytes;
  if (!writeFontSection(*font, o.textureReference, &fontBytes, error)) return false;
  writer.setSectionBytes(fontIndex, std::move(fontBytes));
  std::vector<std::vector<std::uint8_t>> files;
  if (!writer.write(&files)) return fail(error, writer.error());
  o.scene = std::move(files[0]);
  // The pixel file is made with the same textureName as the section above. *out is filled only
  // after this last step succeeds.
  if (!tools::texconv::writePixelFile(converted, textureName, &o.pixels, error)) return false;
  *out = std::move(o);
  return true;
}

}  // namespace tools::fontbake
