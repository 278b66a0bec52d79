#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/host_file/host_file.h"
#include "tools/levelc/level_source.h"

namespace levelc {

// The "Water" section and the "TexItem" sections of its distinct pictures,
// each with the pixel file its texture, "scenes/LEVEL/water_STEM", names.
struct BuiltWater {
  struct Texture {
    std::string stem;                   // the picture's file name without extension
    std::vector<std::uint8_t> section;  // the "TexItem" section
    std::vector<std::uint8_t> pixels;   // the data file of its pixels
  };
  struct Slot {
    std::uint32_t at;       // byte offset of a texture slot in the section
    std::uint32_t texture;  // the texture it names
  };
  std::vector<std::uint8_t> section;
  std::vector<Slot> slots;
  std::vector<Texture> textures;
};

// None (true, empty) without a water block. False with the reason for a
// picture that cannot be read or converted.
bool buildWater(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run, BuiltWater* out,
                std::string* error);

}  // namespace levelc
