/*
 * Builds list and placing sections as flat byte vectors. A list is a 16-byte header, a table of
 * fixed-size items, and then the shapes and names the items point at by their offset from the
 * section's start. A placing section is a short head, with a tail only when there is a label.
 * Values are written in the host's byte order and without padding, so the order of the writes is
 * the layout.
 */
#include "tools/levelc/volume_sections.h"

#include <cstring>

namespace levelc {

namespace {

// Appends the raw bytes of the value, so T has to be trivially copyable.
template <typename T>
void put(std::vector<std::uint8_t>& out, const T& value) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), b, b + sizeof(T));
}

// Overwrites bytes that are already there; it never grows the vector, so the range from at must
// exist.
template <typename T>
void putAt(std::vector<std::uint8_t>& out, std::size_t at, const T& value) {
  std::memcpy(out.data() + at, &value, sizeof(T));
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The four words listBytes writes first; the last of them is this value, the offset of the first
// item.
constexpr std::uint32_t kHeaderBytes = 16;

// Header, items, then what the items point at; fill writes item k at its place.
template <typename Item, typename Fill>
std::vector<std::uint8_t> listBytes(const std::vector<Item>& items, std::size_t itemSize, Fill fill) {
  std::vector<std::uint8_t> out;
  put(out, std::uint32_t{0});
  put(out, static_cast<std::int32_t>(items.size()));
  put(out, std::uint32_t{0});
  put(out, kHeaderBytes);
  // The zeroed table is laid out before any item is filled, so out.size() inside fill is the
  // offset of the data appended next. With two 32-byte items the first such offset is 16 + 64 =
  // 80.
  out.resize(kHeaderBytes + items.size() * itemSize);
  for (std::size_t k = 0; k < items.size(); ++k) fill(out, kHeaderBytes + k * itemSize, items[k]);
  return out;
}

// Three words and a flag byte, 13 bytes. The flag tests the pointer, so an empty string still
// counts as a label.
std::vector<std::uint8_t> placementHead(std::uint32_t index, std::uint32_t listReference, const char* label) {
  std::vector<std::uint8_t> out;
  put(out, std::uint32_t{0});
  put(out, index);
  put(out, listReference);
  out.push_back(label ? 1 : 0);
  return out;
}

}  // namespace

std::vector<std::uint8_t> volumeListBytes(const std::vector<VolumeItem>& items) {
  return listBytes(items, 32, [](std::vector<std::uint8_t>& out, std::size_t at, const VolumeItem& item) {
    // The offset is stored before the shape is appended, as the size then is where the shape
    // begins. Bytes 8 to 31 of the item stay zero.
    putAt(out, at, static_cast<std::uint32_t>(out.size()));
    put(out, item.shape);
    putAt(out, at + 4, static_cast<std::uint32_t>(out.size()));
    putText(out, item.name);
  });
}

std::vector<std::uint8_t> markerListBytes(const std::vector<MarkerItem>& items) {
  return listBytes(items, 96, [](std::vector<std::uint8_t>& out, std::size_t at, const MarkerItem& item) {
    // The matrix takes bytes 0 to 63, the name's offset 64 and the type key 68; the rest of the 96
    // stays zero.
    putAt(out, at, item.matrix);
    putAt(out, at + 64, static_cast<std::uint32_t>(out.size()));
    putAt(out, at + 68, item.typeKey);
    putText(out, item.name);
  });
}

std::vector<std::uint8_t> volumePlacementBytes(std::uint32_t index, std::uint32_t listReference, const char* label) {
  std::vector<std::uint8_t> out = placementHead(index, listReference, label);
  if (!label) return out;
  // For the label "pit" the tail is 1 + 4 + 8 + 4 + 1 = 18 bytes, 31 with the head.
  out.push_back(0);
  put(out, std::uint32_t{0});
  out.insert(out.end(), 8, 0);
  putText(out, label);
  out.push_back(0);
  return out;
}

std::vector<std::uint8_t> markerPlacementBytes(std::uint32_t index, std::uint32_t listReference, const char* label) {
  std::vector<std::uint8_t> out = placementHead(index, listReference, label);
  if (!label) return out;
  out.push_back(0);
  put(out, std::uint32_t{0});
  // Here a float 1 follows the zero word, and no byte comes after the label's terminator.
  put(out, 1.0f);
  putText(out, label);
  return out;
}

}  // namespace levelc
