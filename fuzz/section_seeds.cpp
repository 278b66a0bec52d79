// Writes the seeds of the section fuzz target: each importer's byte, then a
// section as the project's writers make it (texconv, the image writer, the
// scene writer's spline and described-record sections, the font tool).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font/font_data.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/sfx/sun.h"
#include "gfx/vfx/effects_holder_data.h"
#include "section_kinds.h"
#include "tools/fontbake/fontbake.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"
#include "tools/texconv/texconv.h"

namespace {

using fuzzsections::Kind;

// The kind goes out as a single leading byte, which the fuzz target reads back through kindOf().
// fclose comes before ok in the condition, so the file is closed even after a short write; its own
// failure counts too, since buffered bytes may only reach the disk then.
bool save(const std::string& path, Kind kind, const std::vector<std::uint8_t>& section) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const auto byte = static_cast<std::uint8_t>(kind);
  bool ok = std::fwrite(&byte, 1, 1, file) == 1 && std::fwrite(section.data(), 1, section.size(), file) == section.size();
  return std::fclose(file) == 0 && ok;
}

// The caller must already have added root to the writer, along with the arrays it points to. If
// the image cannot be made, no file is opened.
template <typename T>
bool saveImage(const std::string& path, Kind kind, datacompile::ImageWriter& writer, const T* root) {
  std::vector<std::uint8_t> bytes;
  return tools::scene::imageSection(writer, root, &bytes) && save(path, kind, bytes);
}

bool textures(const std::string& folder) {
  namespace tc = tools::texconv;
  // 8 x 8 pixels of four bytes each make 256 bytes.
  tc::Picture picture{8, 8, std::vector<std::uint8_t>(256)};
  // The cast keeps the low byte, so the pattern wraps: index 37 gives 259, stored as 3.
  for (std::size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<std::uint8_t>(i * 7);
  const struct {
    const char* name;
    platform::gpu::Format format;
    // One seed is uncompressed with mips, the other block-compressed without, so the two differ in
    // both respects.
    bool mips;
  } seeds[] = {{"texitem_argb", platform::gpu::FMT_A8R8G8B8, true}, {"texitem_dxt1", platform::gpu::FMT_DXT1, false}};
  std::string error;
  for (const auto& s : seeds) {
    tc::Converted converted;
    std::vector<std::uint8_t> bytes;
    if (!tc::convert({picture}, {s.format, s.mips}, &converted, &error) ||
        !tc::writeSection(converted, fuzzsections::kPixelFile, &bytes, &error) ||
        !save(folder + "/" + s.name, fuzzsections::kTexItem, bytes))
      return false;
  }
  ts::TextureStubData stub;
  datacompile::ImageWriter writer;
  writer.add(&stub);
  return saveImage(folder + "/texture_stub", fuzzsections::kTextureStub, writer, &stub);
}

bool sun(const std::string& folder) {
  sfx::Sun sun{};
  // sun points at this array rather than holding the flares, so it must stay alive until the image
  // is written.
  sfx::LensFlare flares[2];
  sun.direction[2] = 1;
  sun.sunSize = 2;
  sun.sunShineDistance = 100;
  sun.sunShineSize = 20;
  sun.color = 0xFFFFE0C0;
  flares[0].position = 0.25f;
  flares[1].position = 0.75f;
  flares[1].color = 0x80FF0000;
  sun.lensFlares = flares;
  sun.lensFlareCount = 2;
  datacompile::ImageWriter writer;
  writer.add(&sun);
  // Added as a block of its own because sun.lensFlares points to it; the count matches
  // lensFlareCount.
  writer.add(flares, 2);
  return saveImage(folder + "/sun", fuzzsections::kSun, writer, &sun);
}

bool effects(const std::string& folder) {
  char name[] = "Car_Nitro";
  char group[] = "nitro";
  vfx::EffectsHolderAttachment at[2]{};
  // Bounded by the size of the name array, so a longer name would be cut and still end in a zero.
  std::snprintf(at[0].name, sizeof at[0].name, "Roof");
  std::snprintf(at[1].name, sizeof at[1].name, "Exhaust");
  // Both handlers hold null, so the record has particle slots that refer to no parameters.
  vfx::AnimDirectionalParamsHandler handlers[2] = {{nullptr}, {nullptr}};
  vfx::EffectsHolderData record{};
  record.name = name;
  record.groupName = group;
  record.attachmentCount = 2;
  record.attachments = at;
  record.particles = handlers;
  record.particleCount = 2;
  datacompile::ImageWriter writer;
  writer.add(&record);
  writer.add(at, 2);
  writer.add(handlers, 2);
  return saveImage(folder + "/effect_holder", fuzzsections::kEffectHolder, writer, &record);
}

bool particles(const std::string& folder) {
  parttest::Record record(5);
  // Frames are added before link() is called, since growing the vector can move them; nothing may
  // be added between link() and the writer's use of frames.data().
  record.frames.push_back({8, 0, 8, 8, 1, 1, 1, 1});
  record.params.atlasColumns = 2;
  record.params.maxParticles = 32;
  // Lifetime and duration are short enough for the fuzz target's four steps of 0.05, 0.2 in all,
  // to cover both.
  record.params.lifetime = 0.1f;
  record.params.duration = 0.2f;
  record.params.playMode = part::kCyclePlaying;
  record.link();
  datacompile::ImageWriter writer;
  writer.add(&record.params);
  writer.add(record.frames.data(), record.frames.size());
  return saveImage(folder + "/particles", fuzzsections::kParticles, writer, &record.params);
}

bool splines(const std::string& folder) {
  const struct {
    const char* name;
    std::uint32_t kind;
  } seeds[] = {{"spline_linear", curve::kLinear}, {"spline_hermite", curve::kHermite}, {"spline_bezier3", curve::kBezier3}};
  for (const auto& s : seeds) {
    curve::Curve* c = curve::create(s.kind, curve::kHold, curve::kRepeat);
    if (!c || !curve::resizeKeys(c, 3)) return false;
    for (std::uint32_t i = 0; i < 3; ++i) {
      // The key is filled by offset, as its size depends on the kind: the time at byte 4, then the
      // same value in each following float that still fits in keySize. Key 2 gets time 1.0 and
      // value 4. The first four bytes are left as resizeKeys() made them.
      auto* key = static_cast<std::uint8_t*>(curve::keyAt(c, i));
      float time = static_cast<float>(i) * 0.5f, value = static_cast<float>(i * i);
      std::memcpy(key + 4, &time, sizeof time);
      for (std::uint32_t at = 8; at + 4 <= c->keySize; at += 4) std::memcpy(key + at, &value, sizeof value);
    }
    // The section is a byte vector of its own, so the curve can be destroyed before the file is
    // saved, whether or not that succeeds.
    std::vector<std::uint8_t> bytes = tools::scene::splineSection(s.name, c);
    curve::destroy(c);
    if (!save(folder + "/" + s.name, fuzzsections::kSpline, bytes)) return false;
  }
  // A section written for a null curve, so the importer also meets a spline that is absent.
  return save(folder + "/spline_none", fuzzsections::kSpline, tools::scene::splineSection("none", nullptr));
}

bool font(const std::string& folder) {
  // The deleter is the font's own destroy function, so every early return below frees it.
  std::unique_ptr<font3::FontData, void (*)(font3::FontData*)> font(font3::FontData::create("Seed", 40),
                                                                    &font3::FontData::destroy);
  if (!font) return false;
  for (std::uint32_t i = 0; i < 40; ++i) {
    font3::Glyph& g = font->glyphs[i];
    // The codes run from 0x20 to 0x47. That includes A, 0x41, but not V, 0x56, so the target's
    // text meets a missing glyph as well.
    g.code = static_cast<std::int32_t>(0x20 + i);
    // Cells are 8 wide with one column left free between them: glyph 1 spans 8 to 15.
    g.left = static_cast<std::int32_t>(i * 8);
    g.right = g.left + 7;
    g.bottom = 12;
    g.baseline = 10;
    // Every glyph gets the same two pairs; 0x41 is the code 65 that layout() asks about.
    const font3::GlyphKerning pairs[] = {{0x41, -1}, {0x56, -2}};
    if (!font->setKerning(i, pairs, 2)) return false;
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  // finish() comes after all kerning is set and before the section is written; a failure at any
  // step leaves no seed file.
  return font->finish() && tools::fontbake::writeFontSection(*font, 0, &bytes, &error) &&
         save(folder + "/font", fuzzsections::kFont, bytes);
}

bool vibra(const std::string& folder) {
  const vdm::VibraActionData actions[] = {{2, 0.1f, 0.2f, 0.3f, 200, 0, 0, 0, 0}, {7, 0.5f, 0.5f, 0.5f, 30, 0.2f, 0.1f, 0, 1}};
  for (const auto& a : actions) {
    std::vector<std::uint8_t> bytes = tools::scene::recordBytes(a);
    // The file is named after Action, so two records with the same value would overwrite each
    // other.
    if (!save(folder + "/vibra_" + std::to_string(a.Action), fuzzsections::kVibra, bytes)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: section_seeds <folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  // Stops at the first group that fails; files already written stay. The folder must exist, as
  // fopen does not create it.
  bool ok = textures(folder) && sun(folder) && effects(folder) && particles(folder) && splines(folder) &&
            font(folder) && vibra(folder);
  if (!ok) std::fprintf(stderr, "section_seeds: cannot write the seeds into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
