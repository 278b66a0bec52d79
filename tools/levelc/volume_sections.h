#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/vmrk/volume.h"
#include "math/r3d/records.h"

// The bytes of the volume and marker sections of a scene (layouts in
// game/vmrk/volume_import.h and marker_import.h): a list section holds a
// file's items with their shapes and names, a placing section an index and
// the list section's reference.
namespace levelc {

struct VolumeItem {
  std::string name;
  r3dBVOL shape{};
  std::string label;  // placed with a name label when not empty
};

struct MarkerItem {
  std::string name;
  std::int32_t typeKey = 0;
  r3dMATR matrix{};
};

std::vector<std::uint8_t> volumeListBytes(const std::vector<VolumeItem>& items);
std::vector<std::uint8_t> markerListBytes(const std::vector<MarkerItem>& items);
// label null: no name label.
std::vector<std::uint8_t> volumePlacementBytes(std::uint32_t index, std::uint32_t listReference, const char* label);
std::vector<std::uint8_t> markerPlacementBytes(std::uint32_t index, std::uint32_t listReference, const char* label);

}  // namespace levelc
