/*
 * Turns a parsed water block into a "Water" section, its converted textures and a list of which
 * slot uses which texture. The record is assembled in local variables with real pointers between
 * them, and the image writer turns that graph into bytes. The addresses of the slots then serve as
 * keys to find their offsets in the section, so those variables must stay put until the end.
 */
#include "tools/levelc/water_section.h"

#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"
#include "tools/texconv/texconv.h"

namespace levelc {

namespace {

// The texture of the picture, converted once however many slots name it.
bool textureOf(const std::string& picture, const LevelSource& level, const std::filesystem::path& folder,
               tools::RunFiles& run, BuiltWater* out, std::uint32_t* index, std::string* error) {
  // The stem alone is the key: pictures that differ only in folder or extension share the texture
  // of the first.
  std::string stem = "water_" + std::filesystem::path(picture).stem().string();
  std::uint32_t t = 0;
  while (t < out->textures.size() && out->textures[t].stem != stem) ++t;
  *index = t;
  // For a new picture the index is already the current size, which is where the push_back below
  // puts it.
  if (t < out->textures.size()) return true;
  std::string path = (folder / picture).string();
  tools::texconv::Picture pixels;
  tools::texconv::Converted converted;
  BuiltWater::Texture texture{stem, {}, {}};
  std::string name = "scenes/" + level.name + "/" + stem;
  // The steps stop at the first failure, and then neither the texture nor the input is recorded.
  if (!tools::texconv::loadPicture(path, &pixels, error) ||
      !tools::texconv::convert({pixels}, tools::texconv::Options{}, &converted, error) ||
      !tools::texconv::writeSection(converted, name, &texture.section, error) ||
      !tools::texconv::writePixelFile(converted, name, &texture.pixels, error)) {
    *error = picture + ": " + *error;
    return false;
  }
  run.addInput(path);
  out->textures.push_back(std::move(texture));
  return true;
}

}  // namespace

bool buildWater(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run, BuiltWater* out,
                std::string* error) {
  *out = BuiltWater{};
  const WaterSource& source = level.water;
  if (!source.line) return true;
  game::WaterData record = source.record;
  game::WaterData::Texture foam, normal;
  // Sized once and not resized after, as record.caustics and the named slots point into it.
  std::vector<game::WaterData::Texture> frames(source.caustics.size());
  // An unset picture leaves a null pointer in the record and gets no slot.
  record.foam = source.foam.empty() ? nullptr : &foam;
  record.normalMap = source.normalMap.empty() ? nullptr : &normal;
  record.caustics = frames.data();
  record.causticsFrames = static_cast<std::int32_t>(frames.size());

  struct Named {
    const std::string* picture;
    const game::WaterData::Texture* slot;
  };
  std::vector<Named> named;
  if (record.foam) named.push_back({&source.foam, &foam});
  if (record.normalMap) named.push_back({&source.normalMap, &normal});
  for (std::size_t i = 0; i < frames.size(); ++i) named.push_back({&source.caustics[i], &frames[i]});
  std::vector<std::uint32_t> textures;
  // textures runs parallel to named; the slots at the end are paired by that index.
  for (const Named& n : named) {
    std::uint32_t t = 0;
    if (!textureOf(*n.picture, level, folder, run, out, &t, error)) return false;
    textures.push_back(t);
  }

  datacompile::ImageWriter writer;
  writer.add(&record);
  // The size check guards the four bytes read below.
  if (!tools::scene::imageSection(writer, &record, &out->section) || out->section.size() < 4) {
    *error = "the water cannot be written as an image";
    return false;
  }
  // The stream form's first word is the record's offset in the section.
  std::uint32_t root = 0;
  // Put together lowest byte first, whatever the host's order: bytes 16, 0, 0, 0 give 16.
  for (int k = 0; k < 4; ++k) root |= std::uint32_t{out->section[k]} << (8 * k);
  // Where the writer's offset 0 lies in the section. With root 16 and the record at writer offset
  // 0, image is 16, and a slot at writer offset 200 is at 216.
  const std::int64_t image = static_cast<std::int64_t>(root) - writer.offsetOf(&record);
  for (std::size_t i = 0; i < named.size(); ++i)
    out->slots.push_back({static_cast<std::uint32_t>(image + writer.offsetOf(named[i].slot)), textures[i]});
  return true;
}

}  // namespace levelc
