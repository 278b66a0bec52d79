#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/render/render_settings_record.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/level_source.h"
#include "tools/levelc/mesh_builder.h"

namespace levelc {

// The meshes of a level, built from its source with the files beside it,
// read as inputs of the run. Empty with the reason when a file cannot be read
// or a name is unknown.
std::vector<std::unique_ptr<MeshBuilder>> buildLevel(const LevelSource& level, const std::filesystem::path& folder,
                                                      tools::RunFiles& run, std::string* error);

// The level's lighting presets from its rendersettings file, none without
// one. False with the reason when the file cannot be read or taken.
bool buildRenderSettings(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                         std::vector<game::RenderSettingsEIData>* out, std::string* error);

// Writes MESH.section for every mesh, rendersettingsN.section for every
// preset and NAME.txt, the manifest sbfpack packs them from, into the folder
// as outputs of the run, and commits it. False with the reason, every target
// left as it was.
bool writeLevel(const LevelSource& level, std::vector<std::unique_ptr<MeshBuilder>>& meshes,
                const std::filesystem::path& out, tools::RunFiles& run, std::string* error,
                const std::vector<game::RenderSettingsEIData>& presets = {});

}  // namespace levelc
