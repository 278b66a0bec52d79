#pragma once

#include <cstdint>
#include <string>

#include "tools/archive/archive_writer.h"

// The names of decoders and filters on the packer's command line.
namespace tools::archive {

// "copy", "rle", "dict-var", "dict-fixed".
bool parseDecoder(const std::string& name, std::uint32_t* kind);
// "invert", "swap", "reverse", "xor:HEX" (the key as pairs of hex digits).
bool parseFilter(const std::string& text, FilterSpec* filter);

const char* decoderName(std::uint32_t kind);

}  // namespace tools::archive
