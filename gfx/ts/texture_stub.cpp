/*
 * Loads texture stub records and draws the current one as a HUD quad. The record's pass resolves
 * its texture reference, a successful import makes that record the shown one, and draw() reads the
 * pointer afresh on each call. The importer does not own the record: the pointer is valid only
 * until its section is released.
 */
#include "gfx/ts/texture_stub.h"

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/tex/texture.h"

DATACOMPILE_REGISTER(ts::TextureStubData);

namespace ts {

void TextureStubData::pass(TextureStubData* data) { gfx::resolveTextureReference(data->texture, "a texture stub"); }

bool TextureStubImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* section,
                                     fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  TextureStubData* loaded = sbf2::importRecordSection<TextureStubData>(loader, version, kVersion, section, reader,
                                                                       reference, "ts", "TextureStub");
  // A declined section leaves data alone, so an earlier stub goes on showing.
  if (!loaded) return false;
  data = loaded;
  return true;
}

void TextureStubImport::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* section,
                                  fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // Only the stub of this section is forgotten: a later one may be showing.
  if (sbf2::isSectionRoot(section, reader, data)) data = nullptr;
  // Comes after the test above, which needs the section and its reader as they were loaded.
  sbf2::releaseRecordSection(loader, section, reader, reference);
}

void TextureStubImport::draw() {
  gfx::tex::Texture* texture = data ? gfx::textureOf(data->texture) : nullptr;
  if (!texture || !gfx::FastHUDRenderer::exists()) return;
  float w = texture->width, h = texture->height;
  // Each vertex is x, y, u, v. The two triangles share the diagonal from top right to bottom left;
  // a 256 x 128 texture spans (0, 0) to (256, 128), one texel per pixel.
  const gfx::HudInputVertex quad[6] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1},
                                       {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
  gfx::FastHUDRenderer::get()->drawTriangles(quad, 6, 0xFFFFFFFF, texture, 0.0f, gfx::kPolyList);
}

}  // namespace ts
