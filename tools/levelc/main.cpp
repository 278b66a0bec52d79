// levelc: a level's text, OBJ files and lighting presets as the sections of its scene.
//   levelc <level.txt> <out folder>
// Writes MESH.section per mesh, a section per lighting preset, the grass and
// rubbish sections, the loading screen's scene common/lscreen.sbf and NAME.txt,
// the manifest that sbfpack packs into scenes/NAME/NAME.sbf (format at the
// top of tools/levelc/level_source.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/levelc/level_build.h"
#include "tools/levelc/occlusion_bake.h"
#include "tools/levelc/occlusion_spheres.h"
#include "tools/levelc/static_shadows_bake.h"

// The steps run in a fixed order and share one run and one error string; the first step that fails
// prints its reason to stderr and ends the program. The exit code is 2 for a wrong argument count,
// 1 for a failed step and 0 once the script, the loading screen and the level are written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: levelc <level.txt> <out folder>\n");
    return 2;
  }
  std::filesystem::path source = argv[1];
  tools::RunFiles run;
  std::string text;
  if (!run.read(argv[1], &text)) {
    std::fprintf(stderr, "levelc: %s\n", run.error().c_str());
    return 1;
  }
  levelc::LevelSource level;
  std::string error;
  if (!levelc::parseLevel(text, &level, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // The steps get the folder of the level text, not the working folder; for a bare name such as
  // level.txt that folder is the empty path.
  auto meshes = levelc::buildLevel(level, source.parent_path(), run, &error);
  // An empty result means failure only when the level text names meshes; a level without any is
  // valid and goes on.
  if (meshes.empty() && !level.meshes.empty()) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<game::RenderSettingsEIData> presets;
  if (!levelc::buildRenderSettings(level, source.parent_path(), run, &presets, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  levelc::BuiltMinimap minimap;
  if (!levelc::buildMinimap(level, source.parent_path(), run, &minimap, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  levelc::BuiltGameStat race;
  if (!levelc::buildRace(level, source.parent_path(), run, &race, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<levelc::BuiltDecals> decals;
  for (const levelc::DecalSource& block : level.decals) {
    // The result is built in place, so decals keeps the order of level.decals. The pointer from
    // emplace_back is good for this call only, as the next block may move the vector's elements.
    if (!levelc::buildDecals(block, level, source.parent_path(), run, &decals.emplace_back(), &error)) {
      std::fprintf(stderr, "levelc: %s: line %u: %s\n", argv[1], block.line, error.c_str());
      return 1;
    }
  }
  std::vector<std::uint8_t> shadows;
  if (!levelc::buildStaticShadows(level, source.parent_path(), run, &shadows, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  levelc::BuiltWater water;
  if (!levelc::buildWater(level, source.parent_path(), run, &water, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> occlusion;
  if (!levelc::buildOcclusion(level, source.parent_path(), run, &occlusion, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> spheres;
  if (!levelc::buildOcclusionSpheres(level, source.parent_path(), run, &spheres, &error)) {
    std::fprintf(stderr, "levelc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // The || chain stops at the first writer that fails: when the script cannot be written, neither
  // the loading screen nor the level is tried. The level takes what the steps above built.
  if (!levelc::writeLevelScript(level, source.parent_path(), argv[2], run, &error) ||
      !levelc::writeLoadingScreen(level, argv[2], run, &error) ||
      !levelc::writeLevel(level, meshes, argv[2], run, &error, presets, minimap, decals, race, shadows, water, occlusion,
                          spheres)) {
    std::fprintf(stderr, "levelc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
