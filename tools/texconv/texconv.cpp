/*
 * Turns image files into texture data for the renderer. A file is decoded to RGBA bytes, then each
 * face and its mip chain is encoded into one block of pixels, and the result is wrapped as a
 * record section, a pixel data file or a whole scene. Converted carries everything between the two
 * halves: the record takes only its fields and the pixel file only its bytes, so both must be
 * written under the same name to belong together. The loading, converting and writing steps return
 * false on failure, with the reason passed through the error pointer.
 */
#include "tools/texconv/texconv.h"

#include <squish.h>

#include <climits>
#include <cstring>

#include "gfx/tex/level_layout.h"
#include "gfx/tex/texture.h"
#include "tools/datafile/data_file_writer.h"
#include "tools/host_file/host_file.h"
#include "tools/image_writer/image_writer.h"
#include "scene/scene_format.h"
#include "tools/scene/scene_writer.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace tools::texconv {

namespace gpu = platform::gpu;

namespace {

// The result is false in every case, so a check can set the reason and leave in one statement. A
// null error pointer just drops the reason.
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Counts the levels down to 1x1, holding a side at 1 once it gets there. The rounding has to match
// halve(), or the count and the pictures drift apart. For 8x2 the levels are 8x2, 4x1, 2x1 and
// 1x1, so the result is 4.
std::uint32_t fullChain(std::uint32_t width, std::uint32_t height) {
  std::uint32_t levels = 1;
  while ((width | height) > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

// Whatever is neither DXT1 nor DXT3 is taken for DXT5, so uncompressed formats must be sorted out
// before the call, as encodeLevel does.
int squishFlags(gpu::Format format) {
  int kind = format == gpu::FMT_DXT1 ? squish::kDxt1 : format == gpu::FMT_DXT3 ? squish::kDxt3 : squish::kDxt5;
  return kind | squish::kColourClusterFit;
}

// Appends one level of RGBA pixels in the target format.
void encodeLevel(const Picture& level, gpu::Format format, std::vector<std::uint8_t>* out) {
  std::size_t n = std::size_t{level.width} * level.height;
  const std::uint8_t* p = level.rgba.data();
  if (format == gpu::FMT_A8R8G8B8) {
    // The 32-bit pixel is stored low byte first, so the order in memory is blue, green, red,
    // alpha: RGBA 1, 2, 3, 4 is written as 3, 2, 1, 4.
    for (std::size_t i = 0; i < n; ++i, p += 4) out->insert(out->end(), {p[2], p[1], p[0], p[3]});
  } else if (format == gpu::FMT_R5G6B5) {
    for (std::size_t i = 0; i < n; ++i, p += 4) {
      // The low bits of each channel are cut off, not rounded, and alpha is lost. Red 255, green
      // 128, blue 8 become 31, 32 and 1, which pack to 0xFC01 and are stored as 01 FC.
      auto v = static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
      out->insert(out->end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    }
  } else {
    int flags = squishFlags(format);
    int w = static_cast<int>(level.width), h = static_cast<int>(level.height);
    // The offset is kept because the resize may move the buffer; the destination pointer is formed
    // only afterwards. Sizes count whole 4x4 blocks, so even a 1x1 level takes 8 bytes in DXT1 and
    // 16 in DXT3 or DXT5.
    std::size_t at = out->size();
    out->resize(at + static_cast<std::size_t>(squish::GetStorageRequirements(w, h, flags)));
    squish::CompressImage(level.rgba.data(), w, h, out->data() + at, flags);
  }
}

Picture halve(const Picture& from) {
  Picture to;
  to.width = from.width > 1 ? from.width / 2 : 1;
  to.height = from.height > 1 ? from.height / 2 : 1;
  to.rgba.resize(std::size_t{to.width} * to.height * 4);
  stbir_resize_uint8(from.rgba.data(), static_cast<int>(from.width), static_cast<int>(from.height), 0, to.rgba.data(),
                     static_cast<int>(to.width), static_cast<int>(to.height), 0, 4);
  return to;
}

}  // namespace

bool loadPicture(const std::string& path, Picture* out, std::string* error) {
  // Read here, so that a folder, a device or a FIFO never reaches the decoder.
  std::string file;
  if (std::string why = readHostFile(path, &file); !why.empty()) return fail(error, why);
  // The decoder takes the length as an int, so a larger size would not survive the cast below.
  if (file.size() > static_cast<std::size_t>(INT_MAX)) return fail(error, path + ": too large a picture");
  int w = 0, h = 0, channels = 0;
  // The last argument forces four channels whatever the file holds; channels receives the file's
  // own count and is not used.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), static_cast<int>(file.size()),
                                        &w, &h, &channels, 4);
  if (!data) return fail(error, path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "cannot be read"));
  out->width = static_cast<std::uint32_t>(w);
  out->height = static_cast<std::uint32_t>(h);
  out->rgba.assign(data, data + std::size_t{out->width} * out->height * 4);
  stbi_image_free(data);
  return true;
}

// Everything is built in a local result and moved out at the end, so *out keeps its old value when
// a check fails.
bool convert(const std::vector<Picture>& faces, const Options& options, Converted* out, std::string* error) {
  gpu::Format f = options.format;
  if (f != gpu::FMT_A8R8G8B8 && f != gpu::FMT_R5G6B5 && f != gpu::FMT_DXT1 && f != gpu::FMT_DXT3 &&
      f != gpu::FMT_DXT5)
    return fail(error, "the format is not one the renderer loads");
  if (faces.size() != 1 && faces.size() != 6) return fail(error, "a texture has one picture, a cube six");
  const Picture& first = faces[0];
  // The record holds sizes in 16 bits. The same limit keeps a full chain to 16 levels, well inside
  // the 8-bit level count.
  if (first.width == 0 || first.height == 0 || first.width > 0xFFFF || first.height > 0xFFFF)
    return fail(error, "the picture's size does not fit a texture");
  for (const Picture& face : faces) {
    if (face.width != first.width || face.height != first.height)
      return fail(error, "the faces of a cube differ in size");
    // The encoders read width * height * 4 bytes without looking at the vector's size, so a short
    // one has to be stopped here.
    if (face.rgba.size() != std::size_t{face.width} * face.height * 4) return fail(error, "a picture lacks pixels");
  }
  if (faces.size() == 6 && first.width != first.height) return fail(error, "the faces of a cube are not square");
  Converted c;
  c.width = static_cast<std::uint16_t>(first.width);
  c.height = static_cast<std::uint16_t>(first.height);
  c.format = f;
  c.cube = faces.size() == 6;
  c.levels = static_cast<std::uint8_t>(options.mips ? fullChain(first.width, first.height) : 1);
  // The pixels run face by face, each face with its whole chain before the next face starts.
  for (const Picture& face : faces) {
    Picture level = face;
    for (std::uint32_t i = 0; i < c.levels; ++i) {
      // Each smaller level is made from the one before it, not from the full picture.
      if (i) level = halve(level);
      encodeLevel(level, f, &c.pixels);
    }
  }
  // Cross-checks the encoded bytes against the loader's own arithmetic. An 8x8 DXT1 picture with
  // mips comes to 32 + 8 + 8 + 8 = 56 bytes.
  std::uint64_t expected = 0;
  if (!gfx::tex::pixelDataSize(f, c.width, c.height, c.levels, c.cube, &expected) || expected != c.pixels.size())
    return fail(error, "the levels do not come out at the size the loader reads");
  *out = std::move(c);
  return true;
}

bool writeSection(const Converted& texture, const std::string& name, std::vector<std::uint8_t>* out,
                  std::string* error) {
  gfx::tex::win32::Texture record(texture.width, texture.height, name.c_str(), texture.format, texture.cube,
                                  texture.levels);
  datacompile::ImageWriter writer;
  writer.add(&record);
  if (!tools::scene::imageSection(writer, &record, out)) return fail(error, "the record's image cannot be written");
  return true;
}

bool writePixelFile(const Converted& texture, const std::string& name, std::vector<std::uint8_t>* out,
                    std::string* error) {
  tools::datafile::DataFileWriter writer;
  // Built from iterators, so that zero bytes among the pixels do not end the string.
  writer.addRaw(name, std::string(texture.pixels.begin(), texture.pixels.end()));
  if (!writer.write(out)) return fail(error, writer.error());
  return true;
}

bool writeScene(const Converted& texture, const std::string& name, std::vector<std::uint8_t>* out,
                std::string* error, std::uint32_t* reference, std::uint32_t kind) {
  tools::scene::SceneWriter writer;
  tools::scene::SceneSection section{"TexItem", kind, 0, 0, {}, {}};
  // The bytes must be in place before the section is moved into the writer.
  if (!writeSection(texture, name, &section.bytes, error)) return false;
  std::uint16_t index = writer.addSection(std::move(section));
  writer.setRootDependencies({index});
  std::vector<std::vector<std::uint8_t>> files;
  tools::scene::SceneLayout layout;
  if (!writer.write(&files, &layout)) return fail(error, writer.error());
  *out = std::move(files[0]);
  // The layout is filled by write(), so the reference can be worked out only now: the start of the
  // section table plus one entry size for each section before this one.
  if (reference) *reference = layout.sectionTable + sbf2::kSectionEntrySize * index;
  return true;
}

// The match is exact and case-sensitive: "DXT1" is refused, and *out is then left as it was.
bool parseFormat(const std::string& text, gpu::Format* out) {
  static const struct {
    const char* name;
    gpu::Format format;
  } kFormats[] = {{"argb", gpu::FMT_A8R8G8B8}, {"rgb565", gpu::FMT_R5G6B5}, {"dxt1", gpu::FMT_DXT1},
                  {"dxt3", gpu::FMT_DXT3},     {"dxt5", gpu::FMT_DXT5}};
  for (const auto& f : kFormats)
    if (text == f.name) {
      *out = f.format;
      return true;
    }
  return false;
}

}  // namespace tools::texconv
