/*
 * Loads the minimap's record, gathers markers during a frame and draws both as textured quads.
 * Import leaves the record in data, and render() draws nothing without it. Cars arrive as world
 * points, pass through the first region into map units and join the marker list. Drawing does not
 * empty that list, so it has to be cleared for each frame.
 */
#include "game/hud/minimap_import.h"

#include <cstring>

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "gfx/device/render_device.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/immediate/fast_hud_renderer.h"

DATACOMPILE_REGISTER(hud::MinimapData);

namespace hud {

void MinimapData::pass(MinimapData* data) {
  for (datamng::ExtPointerData& t : data->textures) gfx::resolveTextureReference(t, "the minimap");
}

// Names are matched exactly, case included, against a table of member pointers; a new float field
// needs a row here before it can be set by name.
bool MinimapData::setFloatByName(const char* name, float value) {
  struct Field {
    const char* name;
    float MinimapData::*field;
  };
  static constexpr Field kFields[] = {
      {"Width", &MinimapData::Width},           {"Height", &MinimapData::Height},
      {"CenterX", &MinimapData::CenterX},       {"CenterY", &MinimapData::CenterY},
      {"MarkerSizeX", &MinimapData::MarkerSizeX}, {"MarkerSizeY", &MinimapData::MarkerSizeY},
      {"localCenterX", &MinimapData::localCenterX}, {"localCenterY", &MinimapData::localCenterY},
      {"localSizeX", &MinimapData::localSizeX}, {"localSizeY", &MinimapData::localSizeY},
  };
  if (!name) return false;
  for (const Field& f : kFields) {
    if (std::strcmp(f.name, name) == 0) {
      this->*f.field = value;
      return true;
    }
  }
  return false;
}

bool MinimapImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* section,
                                 fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  MinimapData* loaded =
      sbf2::importRecordSection<MinimapData>(loader, version, kVersion, section, reader, reference, "hud", "Minimap");
  // A declined section leaves an earlier section's record in place.
  if (!loaded) return false;
  data = loaded;
  return true;
}

void MinimapImport::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* section,
                              fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // Compared before the release below, while the section's bytes still stand. Releasing a section
  // that was replaced leaves the newer record alone.
  if (sbf2::isSectionRoot(section, reader, data)) data = nullptr;
  sbf2::releaseRecordSection(loader, section, reader, reference);
}

void MinimapImport::addMarker(float x, float y, std::int32_t kind) {
  if (markerCount < kMaxMarkers) markers[markerCount++] = {x, y, kind};
}

// With minX -100 and maxX 300, x = 0 gives u = 0.25. With minZ 0 and maxZ 200, z = 150 gives v =
// 0.25, counted down from the north edge.
void MinimapRegion::toMap(float x, float z, float* u, float* v) const {
  float width = maxX - minX, depth = maxZ - minZ;
  *u = width > 0 ? (x - minX) / width : 0.5f;
  *v = depth > 0 ? (maxZ - z) / depth : 0.5f;
}

void MinimapImport::addVehicleMarker(float x, float z, bool opponent) {
  if (regionCount == 0 || !regions[0].contains(x, z)) return;
  float u, v;
  regions[0].toMap(x, z, &u, &v);
  addMarker(u, v, opponent ? kOpponentMarker : kPlayerMarker);
}

bool MinimapImport::addRegion(const MinimapRegion& region) {
  if (regionCount >= kMaxRegions) return false;
  regions[regionCount++] = region;
  return true;
}

namespace {

// A quad of fractional size (w, h) about the fractional centre (cx, cy) of a W x H screen.
void drawQuad(float cx, float cy, float w, float h, float W, float H, const datamng::ExtPointerData& texture) {
  const float left = cx * W - w * W / 2, right = cx * W + w * W / 2;
  const float top = cy * H - h * H / 2, bottom = cy * H + h * H / 2;
  // The corners run round the outline, as a fan needs.
  const gfx::HudInputVertex quad[4] = {{left, top, 0, 0}, {left, bottom, 0, 1}, {right, bottom, 1, 1},
                                       {right, top, 1, 0}};
  gfx::FastHUDRenderer::get()->drawTriangles(quad, 4, 0xFFFFFFFF, gfx::textureOf(texture), 0.0f, gfx::kPolyFan);
}

}  // namespace

void MinimapImport::render() {
  if (!data || !visible || !gfx::FastHUDRenderer::exists() || !gfx::system::RenderDevice::exists()) return;
  platform::gpu::Viewport v = gfx::system::RenderDevice::get()->getViewport();
  const float W = static_cast<float>(v.width), H = static_cast<float>(v.height);
  const MinimapData& d = *data;
  // The local centre is added as a screen fraction, while the local size scales Width and Height.
  // CenterX 0.85, Width 0.2, local centre 0 and local size 1 on 1920 pixels span 1440 to 1824.
  drawQuad(d.localCenterX + d.CenterX, d.localCenterY + d.CenterY, d.localSizeX * d.Width, d.localSizeY * d.Height,
           W, H, d.textures[0]);
  for (std::uint32_t i = 0; i < markerCount; ++i) {
    const MinimapMarker& m = markers[i];
    // Slot 0 holds the map, so kinds 0 to 2 take slots 1 to 3; other kinds have no marker picture
    // to index.
    if (m.kind < 0 || m.kind > 2) continue;
    // With the numbers above, a marker at x = 0.75 lies at 0.25 × 0.2 + 0.85 = 0.9 of the screen's
    // width.
    drawQuad((m.x - 0.5f) * d.Width + d.CenterX, (m.y - 0.5f) * d.Height + d.CenterY, d.MarkerSizeX, d.MarkerSizeY, W,
             H, d.textures[1 + m.kind]);
  }
  gfx::FastHUDRenderer::get()->flush();
}

}  // namespace hud
