#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/vmrk/manager_params.h"

// The level text's names of marker type keys (words as level_source.h splits
// them):
//   markertype KEY NAME...          KEY (a signed integer) shows as NAME, the
//                                   rest of the line; a key named twice shows
//                                   its first name
//   markertexts TEXT TEXT TEXT      the three texts the record carries beside
//                                   the names
// Together the scene's "VMRKManagerParams" section.
namespace levelc {

struct MarkerTypeName {
  std::int32_t key = 0;
  std::string name;
};

struct MarkerTypesSource {
  std::vector<MarkerTypeName> names;  // in file order
  std::string texts[3];
  std::uint32_t textsLine = 0;  // 0 without a markertexts line
  bool empty() const { return names.empty() && textsLine == 0; }
};

// False with the reason for a line that cannot be taken; w[0] is the directive.
bool parseMarkerType(const std::vector<std::string>& w, MarkerTypesSource* out, std::string* error);
bool parseMarkerTexts(const std::vector<std::string>& w, std::uint32_t line, MarkerTypesSource* out,
                      std::string* error);

// The record, its texts and names pointing into the source; false when the
// list has no room.
bool fillMarkerTypes(const MarkerTypesSource& source, vmrk::VMRKManagerParams* out);
// The section's bytes, the record's image in its stream form.
bool markerTypesSection(const MarkerTypesSource& source, std::vector<std::uint8_t>* out, std::string* error);

}  // namespace levelc
