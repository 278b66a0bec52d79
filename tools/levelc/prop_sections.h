#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of an "EnvironmentObject" section (a prop kind; layout in
// game/environment/environment_importer.h): the wrapper image whose slot
// takes the mesh section's reference, the physics data, the game-data image.
namespace levelc {

struct PropParameters {
  std::uint32_t create = 1;
  std::uint32_t fadeClass = 0;
  float breakImpulse = 0;
  std::vector<std::uint32_t> partKeys;
  std::vector<float> partMasses;
};

struct PropSection {
  std::vector<std::uint8_t> bytes;
  // Where the 32-bit reference of the kind's "Mesh" section goes.
  std::uint32_t meshSlotAt = 0;
  std::uint32_t physicsCountAt = 0;  // the physics data's byte count
  std::uint32_t gameDataAt = 0;      // the game-data record
};

struct MeshSource;

// The parameters a prop line gives.
PropParameters propParametersOf(const MeshSource& source);

// False with the reason when an image cannot be written.
bool propSection(const std::vector<std::uint8_t>& physics, const PropParameters& parameters, PropSection* out,
                 std::string* error);

}  // namespace levelc
