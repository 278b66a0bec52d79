/*
 * Checks loaded font data, binds its texture, and builds fonts in code. A built font starts at
 * create(), has its glyph codes and edges filled in and kerning added by setKerning(), and can be
 * looked up after finish(). Both routes serve the two rules Font relies on: kerning pairs ascend
 * by code, and a character table entry is kNoGlyph or below the glyph count. destroy() deletes
 * each array on its own, so it fits only fonts made by create().
 */
#include "gfx/font/font_data.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/log/log_sink.h"
#include "datacompile/image/type_checks.h"
#include "scene/import_context.h"
#include "gfx/tex/texture_item_importer.h"

DATACOMPILE_REGISTER(font3::GlyphKerning);
DATACOMPILE_REGISTER(font3::GlyphKerningTable);
DATACOMPILE_REGISTER(font3::Glyph);
DATACOMPILE_REGISTER(font3::CharacterTable);
DATACOMPILE_REGISTER(font3::FontData);

namespace font3 {

bool GlyphKerningTable::checkLinks(const GlyphKerningTable& table) {
  const std::byte* pairs = datacompile::storedTarget(table.pairs);
  for (std::int32_t i = 1; i < table.count; ++i) {
    // Copying makes no demand on the alignment of the stored bytes. Equal codes pass: 65, 65, 70
    // is accepted, while 65, 70, 66 is refused at the third pair.
    GlyphKerning a, b;
    std::memcpy(&a, pairs + (i - 1) * sizeof a, sizeof a);
    std::memcpy(&b, pairs + i * sizeof b, sizeof b);
    if (b.code < a.code) {
      vel::logSinkf(vel::MSG_ERROR, "font", "A kerning table's pairs are not sorted by code");
      return false;
    }
  }
  return true;
}

bool FontData::check(const FontData& font) {
  // Before relocation a stored pointer is an offset: 0 is none.
  if (!font.characters) {
    vel::logSinkf(vel::MSG_ERROR, "font", "A font has no character table");
    return false;
  }
  return true;
}

bool FontData::checkLinks(const FontData& font) {
  const std::byte* table = datacompile::storedTarget(font.characters);
  for (std::uint32_t code = 0; code < kCharacterCount; ++code) {
    std::uint16_t entry;
    // The entries are the table's only field, so the one for code 65 lies at byte 130.
    std::memcpy(&entry, table + code * sizeof entry, sizeof entry);
    if (entry != kNoGlyph && entry >= font.glyphCount) {
      vel::logSinkf(vel::MSG_ERROR, "font", "Character %u of a font names glyph %u of %u", code, entry,
                    font.glyphCount);
      return false;
    }
  }
  return true;
}

void FontData::pass(FontData* font) {
  sbf2::ImportContext context = sbf2::currentImportContext();
  if (!context.loader) return;
  // A section stores its texture's section reference in the handle's slot.
  std::uintptr_t stored = 0;
  // The slot holds a plain number at this point, not a live handle, so it is read as bytes, and
  // before the next line overwrites it.
  std::memcpy(&stored, static_cast<const void*>(&font->texture), sizeof stored);
  // Makes a real, empty handle for the assignment below to work on; it stays empty when the
  // section names no texture.
  new (&font->texture) datamng::ExtPointerData();
  if (stored == 0) return;
  if (stored <= 0xFFFFFFFFu)
    font->texture = gfx::tex::TextureItemImporter::getTexture(context, static_cast<std::uint32_t>(stored));
  if (font->texture.isEmpty())
    vel::logSinkf(vel::MSG_ERROR, "font", "Font \"%s\": its texture section 0x%llX is not loaded",
                  font->name ? font->name : "", static_cast<unsigned long long>(stored));
}

FontData* FontData::create(const char* name, std::uint32_t glyphCount) {
  auto* font = new (std::nothrow) FontData;
  if (!font) return nullptr;
  std::size_t length = name ? std::strlen(name) : 0;
  char* copy = new (std::nothrow) char[length + 1];
  font->glyphs = glyphCount ? new (std::nothrow) Glyph[glyphCount] : nullptr;
  font->characters = new (std::nothrow) CharacterTable;
  // The name copy is not in the font yet and is freed on its own. glyphCount is still 0, so
  // destroy() skips the kerning loop and frees just what was allocated.
  if (!copy || (glyphCount && !font->glyphs) || !font->characters) {
    delete[] copy;
    destroy(font);
    return nullptr;
  }
  if (length) std::memcpy(copy, name, length);
  copy[length] = 0;
  font->name = copy;
  font->nameCount = static_cast<std::uint32_t>(length + 1);
  font->glyphCount = glyphCount;
  for (std::uint16_t& e : font->characters->entries) e = kNoGlyph;
  font->designWidth = -1;
  return font;
}

void FontData::destroy(FontData* font) {
  if (!font) return;
  for (std::uint32_t i = 0; font->glyphs && i < font->glyphCount; ++i) {
    if (GlyphKerningTable* k = font->glyphs[i].kerning) {
      delete[] k->pairs;
      delete k;
    }
  }
  delete font->characters;
  delete[] font->glyphs;
  delete[] font->name;
  delete font;
}

bool FontData::setKerning(std::uint32_t glyph, const GlyphKerning* pairs, std::int32_t count) {
  if (glyph >= glyphCount || count < 0 || (count && !pairs)) return false;
  auto* table = new (std::nothrow) GlyphKerningTable;
  GlyphKerning* copy = count ? new (std::nothrow) GlyphKerning[static_cast<std::size_t>(count)] : nullptr;
  if (!table || (count && !copy)) {
    delete table;
    delete[] copy;
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) copy[i] = pairs[i];
  table->count = count;
  table->pairs = copy;
  // The old table goes only once the copy is complete, so a failed call leaves the glyph's kerning
  // as it was.
  if (GlyphKerningTable* old = glyphs[glyph].kerning) {
    delete[] old->pairs;
    delete old;
  }
  glyphs[glyph].kerning = table;
  return true;
}

bool FontData::finish() {
  ascent = descent = maxWidth = 0;
  for (std::uint32_t i = 0; i < glyphCount; ++i) {
    Glyph& g = glyphs[i];
    // Edges 2 and 14 give width 12; a baseline of 26 in a height of 28 gives ascent 26 and descent
    // 2.
    g.width = g.right - g.left;
    g.height = g.bottom - g.top;
    g.ascent = g.baseline;
    g.descent = g.height - g.baseline;
    if (g.ascent > ascent) ascent = g.ascent;
    if (g.descent > descent) descent = g.descent;
    if (g.width > maxWidth) maxWidth = g.width;
  }
  for (std::uint32_t i = 0; i < glyphCount; ++i) {
    GlyphKerningTable* k = glyphs[i].kerning;
    if (!k) continue;
    // Stable: equal codes keep their order.
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (std::int32_t j = 1; j < k->count; ++j) {
        // Font::getKerning() takes the first of several pairs with one code, so the order they
        // were given in decides.
        if (k->pairs[j].code < k->pairs[j - 1].code) {
          std::swap(k->pairs[j], k->pairs[j - 1]);
          swapped = true;
        }
      }
    }
  }
  // Keeps every index clear of kNoGlyph, 65535, in the 16-bit entries.
  if (glyphCount > 65534 || !characters) return false;
  for (std::uint32_t i = 0; i < glyphCount; ++i) {
    // A glyph whose code was never set still has -1 and fails here.
    if (glyphs[i].code < 0 || static_cast<std::uint32_t>(glyphs[i].code) >= kCharacterCount) return false;
    // When two glyphs share a code, the later one wins.
    characters->entries[glyphs[i].code] = static_cast<std::uint16_t>(i);
  }
  return true;
}

}  // namespace font3
