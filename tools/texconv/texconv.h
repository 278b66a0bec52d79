#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/codes.h"

// The texture tool: pictures (PNG, TGA, BMP, JPG; six of them for a cube)
// become a "TexItem" record and its pixel data in one of the formats the
// renderer loads, with or without a mip chain.
namespace tools::texconv {

// RGBA bytes, top row first.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// False (the reason in *error) for a file stb_image cannot read.
bool loadPicture(const std::string& path, Picture* out, std::string* error);

struct Options {
  platform::gpu::Format format = platform::gpu::FMT_A8R8G8B8;  // A8R8G8B8, R5G6B5, DXT1, DXT3 or DXT5
  bool mips = true;
};

// The record's fields and its pixel data, laid out as the texture loader reads them.
struct Converted {
  std::uint16_t width = 0, height = 0;
  platform::gpu::Format format = platform::gpu::FMT_UNKNOWN;
  bool cube = false;
  std::uint8_t levels = 0;
  std::vector<std::uint8_t> pixels;
};

// One picture, or six square ones of one size for a cube in face order
// (+X, -X, +Y, -Y, +Z, -Z). False with the reason for anything else.
bool convert(const std::vector<Picture>& faces, const Options& options, Converted* out, std::string* error);

// The kind of "TexItem" section the importer takes.
inline constexpr std::uint32_t kTexItemKind = 0x10010;

// The section bytes: the compiled image of the record named `name`, whose
// pixel data is the external data of the same name.
bool writeSection(const Converted& texture, const std::string& name, std::vector<std::uint8_t>* out,
                  std::string* error);
// The data file holding the pixel data as one block named `name`.
bool writePixelFile(const Converted& texture, const std::string& name, std::vector<std::uint8_t>* out,
                    std::string* error);
// A scene whose one "TexItem" section holds the record, of the given kind; the
// section's reference (as other sections name it) in *reference when asked.
bool writeScene(const Converted& texture, const std::string& name, std::vector<std::uint8_t>* out, std::string* error,
                std::uint32_t* reference = nullptr, std::uint32_t kind = kTexItemKind);

// The format named on the command line: "argb", "rgb565", "dxt1", "dxt3", "dxt5".
bool parseFormat(const std::string& text, platform::gpu::Format* out);

}  // namespace tools::texconv
