#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "datamng/ext_pointer_data.h"
#include "scene/hdl_import.h"

namespace hud {

// A "Minimap" section's record. Sizes and centres are fractions of the
// screen; the local values place the map picture about the centre in units
// of Width and Height. Each texture slot names a "TexItem" section in the
// image and holds its texture once loaded: the map picture, then the marker
// pictures of kinds 0, 1 and 2.
struct MinimapData {
  static constexpr const char* kRttiName = "hud::MinimapData";
  template <typename F>
  static void fields(F& f) {
    f(&MinimapData::textures, &MinimapData::Width, &MinimapData::Height, &MinimapData::CenterX,
      &MinimapData::CenterY, &MinimapData::MarkerSizeX, &MinimapData::MarkerSizeY, &MinimapData::localCenterX,
      &MinimapData::localCenterY, &MinimapData::localSizeX, &MinimapData::localSizeY);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(MinimapData* data);

  // Sets the float field of that name; false, nothing changed, for any other name.
  bool setFloatByName(const char* name, float value);

  datamng::ExtPointerData textures[4];
  float Width = 0;
  float Height = 0;
  float CenterX = 0;
  float CenterY = 0;
  float MarkerSizeX = 0;
  float MarkerSizeY = 0;
  float localCenterX = 0;
  float localCenterY = 0;
  float localSizeX = 0;
  float localSizeY = 0;
};

struct MinimapMarker {
  float x, y;  // map units, 0.5 the centre
  std::int32_t kind;
};

// A part of the level's ground the map picture shows, on the world's x and
// z: its map units run from 0 at (minX, maxZ) to 1 at (maxX, minZ), so that
// north (+z) is up on the picture.
struct MinimapRegion {
  float minX, minZ, maxX, maxZ;
  bool contains(float x, float z) const { return x >= minX && x <= maxX && z >= minZ && z <= maxZ; }
  // Map units of a world point; a region of no width or depth puts it at 0.5.
  void toMap(float x, float z, float* u, float* v) const;
};

// The level's minimap: the picture and up to 20 markers a frame, drawn on the
// heads-up display through the HUD renderer.
class MinimapImport : public sbf2::HDL_IMPORT, public cstl::Singleton<MinimapImport> {
 public:
  static constexpr const char* kTypeName = "Minimap";
  static constexpr std::uint32_t kVersion = 6;
  static constexpr std::uint32_t kMaxMarkers = 20;

  MinimapImport() : HDL_IMPORT(kTypeName) {}

  // Another version, or an image that is refused, declines the section; a
  // second section replaces the first.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Forgets the record when it is this section's, so nothing draws from freed bytes.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // Kinds of the cars' markers.
  static constexpr std::int32_t kPlayerMarker = 0;
  static constexpr std::int32_t kOpponentMarker = 1;
  static constexpr std::uint32_t kMaxRegions = 4;

  // Dropped once 20 are held.
  void addMarker(float x, float y, std::int32_t kind);
  // The car at world x and z, marked when the map's first region holds it.
  void addVehicleMarker(float x, float z, bool opponent);
  // False, nothing changed, once four are held.
  bool addRegion(const MinimapRegion& region);
  void clearRegions() { regionCount = 0; }
  void clearMarkers() { markerCount = 0; }
  // The map and the markers of kinds 0 to 2 over the render device's viewport.
  void render();

  bool visible = true;
  MinimapData* data = nullptr;
  std::uint32_t markerCount = 0;
  MinimapMarker markers[kMaxMarkers] = {};
  std::uint32_t regionCount = 0;
  MinimapRegion regions[kMaxRegions] = {};
};

}  // namespace hud
