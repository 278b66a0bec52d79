/*
 * Maps command-line names to the numeric kinds of the archive format, and decoder kinds back to
 * names, by using each kind as an index into a table. XOR alone carries a key, so its text is
 * parsed separately.
 */
#include "tools/archive/encoding_names.h"

#include "fs/archive/archive_format.h"

namespace tools::archive {

namespace {

namespace ga = fs::async::gamearchive;

constexpr const char* kDecoderNames[ga::kDecoderKinds] = {"copy", "rle", "dict-var", "dict-fixed"};
constexpr const char* kFilterNames[ga::kFilterKinds] = {"invert", "swap", "reverse", "xor"};
constexpr const char* kXorPrefix = "xor:";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parseDecoder(const std::string& name, std::uint32_t* kind) {
  for (std::uint32_t k = 0; k < ga::kDecoderKinds; ++k)
    if (name == kDecoderNames[k]) return *kind = k, true;
  return false;
}

bool parseFilter(const std::string& text, FilterSpec* filter) {
  filter->key.clear();
  // Stops before XOR, so a bare "xor" without a key is refused.
  for (std::uint32_t k = 0; k < ga::kFilterXorKey; ++k)
    if (text == kFilterNames[k]) return filter->kind = k, true;
  if (text.rfind(kXorPrefix, 0) != 0) return false;
  std::string hex = text.substr(std::string(kXorPrefix).size());
  if (hex.empty() || hex.size() % 2 != 0) return false;
  // "xor:1337" gives the key bytes 0x13 and 0x37. A bad digit returns false with the pairs read so
  // far still in the key.
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    filter->key.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  filter->kind = ga::kFilterXorKey;
  return true;
}

const char* decoderName(std::uint32_t kind) { return kind < ga::kDecoderKinds ? kDecoderNames[kind] : "?"; }

}  // namespace tools::archive
