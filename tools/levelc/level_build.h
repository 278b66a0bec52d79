#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/render/render_settings_record.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/decal_sections.h"
#include "tools/levelc/level_source.h"
#include "tools/levelc/mesh_builder.h"
#include "tools/levelc/race_path.h"
#include "tools/levelc/water_section.h"

namespace levelc {

// Where the game finds a mesh's geometry file: scenes/LEVEL/MESH.geo, which
// writeLevel writes into the out folder's geometry/ folder.
std::string geometryNameOf(const LevelSource& level, const std::string& mesh);

// The meshes of a level, built from its source with the files beside it,
// read as inputs of the run. Empty with the reason when a file cannot be read
// or a name is unknown.
std::vector<std::unique_ptr<MeshBuilder>> buildLevel(const LevelSource& level, const std::filesystem::path& folder,
                                                      tools::RunFiles& run, std::string* error);

// The level's lighting presets from its rendersettings file, none without
// one. False with the reason when the file cannot be read or taken.
bool buildRenderSettings(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                         std::vector<game::RenderSettingsEIData>* out, std::string* error);

// The minimap's "Minimap" section and the "TexItem" sections of its distinct
// pictures, each with the pixel file its texture names.
struct BuiltMinimap {
  struct Texture {
    std::string stem;                   // the picture's file name without extension
    std::vector<std::uint8_t> section;  // the "TexItem" section
    std::vector<std::uint8_t> pixels;   // the data file of its pixels
  };
  std::vector<std::uint8_t> section;
  std::uint32_t slotAt[4] = {};  // byte offsets of the record's texture slots in the section
  std::uint32_t texture[4] = {};  // the texture each slot names
  std::vector<Texture> textures;
};

// The level's minimap, textures named "scenes/LEVEL/STEM"; none (true, empty)
// without a minimap line. False with the reason for a picture that cannot be
// read or converted.
bool buildMinimap(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                  BuiltMinimap* out, std::string* error);

// The race's "GameStat" section from the path line's polyline; none (true,
// empty) without a path line. False with the reason for a file that cannot be
// read or a path that cannot be built.
bool buildRace(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
               BuiltGameStat* out, std::string* error);

// Writes MESH.section for every mesh, rendersettingsN.section for every
// preset, minimap.section and texture_STEM.section for the minimap,
// volume_list.section and volume_placeK.section for the volumes (marker_...
// likewise for the markers), markertypes.section for the marker type names,
// grass.section and rubbish.section for the decals, occlusionK.section for the occlusion lines, spheresK.section for the occlusionspheres lines, gamestat.section for the race (its lap-volume slots naming the
// volumes' placing sections), staticshadows.section for the shadow grid, water.section and
// texture_water_STEM.section for the water, and
// NAME.txt, the manifest sbfpack packs them from, into the folder as outputs
// of the run, with the pictures' pixel files in its "pixels" folder (which is
// always made), and commits it. False with the reason, every target
// left as it was.
// The level's script as OUT/scripts/levels/NAME/script.lua (the folder made
// also without one).
bool writeLevelScript(const LevelSource& level, const std::filesystem::path& sourceFolder,
                      const std::filesystem::path& out, tools::RunFiles& run, std::string* error);

// The loading screen's scene as OUT/common/lscreen.sbf, one "LoadingScreen"
// record in its primary file, when the level has a loadingscreen line (the
// folder made also without one).
bool writeLoadingScreen(const LevelSource& level, const std::filesystem::path& out, tools::RunFiles& run,
                        std::string* error);

bool writeLevel(const LevelSource& level, std::vector<std::unique_ptr<MeshBuilder>>& meshes,
                const std::filesystem::path& out, tools::RunFiles& run, std::string* error,
                const std::vector<game::RenderSettingsEIData>& presets = {}, const BuiltMinimap& minimap = {},
                const std::vector<BuiltDecals>& decals = {}, const BuiltGameStat& race = {},
                const std::vector<std::uint8_t>& shadows = {}, const BuiltWater& water = {},
                const std::vector<std::vector<std::uint8_t>>& occlusion = {},
                const std::vector<std::vector<std::uint8_t>>& spheres = {});

}  // namespace levelc
