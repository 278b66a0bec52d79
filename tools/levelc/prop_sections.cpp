/*
 * Builds a prop's section as one run of bytes: a mesh wrapper, the size of the physics data, the
 * physics data itself, and the prop's game data. propSection appends them in that order and notes
 * in the PropSection where the mesh slot, the size and the game data landed. Offsets count from
 * the start of the section, so nothing may be put in front afterwards.
 */
#include "tools/levelc/prop_sections.h"

#include <cstring>

#include "datacompile/type/compiled_type.h"
#include "game/environment/environment_records.h"
#include "tools/image_writer/image_writer.h"
#include "tools/levelc/level_source.h"

namespace levelc {

namespace {

// Appends the stream form of the root's image at the end of bytes; the
// offset of the root in the section.
template <typename T>
bool appendStream(datacompile::ImageWriter& writer, const T* root, std::vector<std::uint8_t>* bytes,
                  std::uint32_t* rootAt) {
  datacompile::ImageBuffer image;
  std::size_t position = bytes->size();
  if (!writer.writeStream(image, position, root)) return false;
  auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
  // The word at the first multiple of 4 from the old end holds the root's offset: for a position
  // of 21 it is read at 24.
  std::size_t wordAt = (position + 3) / 4 * 4;
  std::memcpy(rootAt, data + wordAt, sizeof *rootAt);
  // Only the part from the old end on is added; what the image holds before it is already in
  // bytes.
  bytes->insert(bytes->end(), data + position, data + image.size());
  return true;
}

}  // namespace

PropParameters propParametersOf(const MeshSource& source) {
  PropParameters p;
  p.create = source.create;
  p.fadeClass = source.fadeClass;
  p.breakImpulse = source.breakImpulse;
  p.partKeys = source.partKeys;
  p.partMasses = source.partMasses;
  return p;
}

bool propSection(const std::vector<std::uint8_t>& physics, const PropParameters& parameters, PropSection* out,
                 std::string* error) {
  *out = PropSection{};
  game::LevelMeshWrapper wrapper{nullptr};
  datacompile::ImageWriter wrapperWriter;
  wrapperWriter.add(&wrapper);
  std::uint32_t wrapperAt = 0;
  if (!appendStream(wrapperWriter, &wrapper, &out->bytes, &wrapperAt)) {
    *error = "the prop's mesh wrapper cannot be written as an image";
    return false;
  }
  out->meshSlotAt = wrapperAt;
  out->physicsCountAt = static_cast<std::uint32_t>(out->bytes.size());
  auto count = static_cast<std::uint32_t>(physics.size());
  // Lowest byte first whatever the host's order: 300 is stored as 44, 1, 0, 0.
  for (int k = 0; k < 4; ++k) out->bytes.push_back(static_cast<std::uint8_t>(count >> (8 * k)));
  // Zeros up to a multiple of 16 from the section's start, so the physics data begins aligned: a
  // size field ending at 36 puts it at 48.
  out->bytes.resize((out->bytes.size() + 15) / 16 * 16, 0);
  out->bytes.insert(out->bytes.end(), physics.begin(), physics.end());

  game::EnvironmentGameData data{};
  data.createFlag = parameters.create;
  data.breakImpulse = parameters.breakImpulse;
  data.fadeClass = parameters.fadeClass;
  // Local copies for the record to point at; they must live until appendStream has written it.
  std::vector<std::uint32_t> keys = parameters.partKeys;
  std::vector<float> masses = parameters.partMasses;
  data.partKeyCount = static_cast<std::uint32_t>(keys.size());
  data.partKeys = keys.empty() ? nullptr : keys.data();
  data.partCount = static_cast<std::uint32_t>(masses.size());
  data.partMasses = masses.empty() ? nullptr : masses.data();
  datacompile::ImageWriter dataWriter;
  dataWriter.add(&data);
  if (!appendStream(dataWriter, &data, &out->bytes, &out->gameDataAt)) {
    *error = "the prop's game data cannot be written as an image";
    return false;
  }
  return true;
}

}  // namespace levelc
