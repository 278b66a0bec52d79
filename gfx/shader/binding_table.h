#pragma once

#include <cstddef>
#include <cstdint>

// A pass's binding table: which register receives which camera value, which
// object value and which material value. Little-endian 16-bit words, offsets
// from the table's start:
//   0: offset of the object-constant list, 2: its entry count;
//   4: offset of the camera-constant list, 6: its entry count;
//   8..24: nine offsets bounding the eight runs of material bindings
//          (run k spans from offset k to offset k + 1).
// A constant-list entry is kind (byte), register count (byte), first register
// (16 bits); a material binding is register in bits 0-8 and count in bits
// 9-15 of a 16-bit word, then the value offset in the material's value block.
namespace gfx::binding {

inline constexpr std::size_t kHeaderSize = 26;
inline constexpr std::size_t kEntrySize = 4;
inline constexpr std::uint32_t kMaxListedCount = 4;  // camera and object entries send at most 4 registers
inline constexpr std::uint32_t kMaxRunCount = 127;    // bits 9-15 of a material binding

enum Run : std::uint32_t {
  kVertexFloat,
  kPixelFloat,
  kVertexInt,
  kPixelInt,
  kVertexBool,
  kPixelBool,
  kVertexTexture,
  kPixelTexture,
  kRunCount
};

// Camera constants: 0..6 to vertex registers, 8..14 the same to pixel
// registers, 15 binds the shadow map.
enum CameraKind : std::uint8_t {
  kProjection = 0,
  kViewProjection = 1,
  kCameraToWorld = 2,
  kView = 3,
  kEyePosition = 4,
  kTime = 5,
  kShadowMatrix = 6,
  kPixelKinds = 8,
  kShadowMap = 15,
};

enum ObjectKind : std::uint8_t {
  kWorld = 0,
  kWorldInverse = 1,
  kWorldViewProjection = 2,
  kEyeInObject = 3,
  kWorldView = 4,
  kWorldInverseTranspose = 5,
  kWorldShadow = 6,
  kObjectKinds = 7,
};

struct ListEntry {
  std::uint8_t kind;
  std::uint8_t count;
  std::uint16_t first;
};

struct MaterialEntry {
  std::uint16_t reg;
  std::uint16_t count;
  std::uint16_t valueOffset;
};

// Reads a table whose bounds were checked; the accessors do not check again.
class View {
 public:
  View(const std::uint8_t* table, std::size_t size) : table_(table), size_(size) {}

  std::uint32_t objectCount() const { return word(2); }
  std::uint32_t cameraCount() const { return word(6); }
  ListEntry object(std::uint32_t i) const { return listEntry(word(0) + i * kEntrySize); }
  ListEntry camera(std::uint32_t i) const { return listEntry(word(4) + i * kEntrySize); }
  std::uint32_t runCount(Run run) const { return (word(10 + 2 * run) - word(8 + 2 * run)) / kEntrySize; }
  MaterialEntry material(Run run, std::uint32_t i) const;

  // Offsets and counts inside the table, registers and counts inside the
  // register files and sampler units, value slots inside a value block of
  // valueSize bytes. False with the reason when not.
  bool check(std::uint32_t valueSize, const char** reason) const;

 private:
  std::uint32_t word(std::size_t at) const { return table_[at] | static_cast<std::uint32_t>(table_[at + 1]) << 8; }
  ListEntry listEntry(std::size_t at) const {
    return {table_[at], table_[at + 1], static_cast<std::uint16_t>(word(at + 2))};
  }

  const std::uint8_t* table_;
  std::size_t size_;
};

// Registers the register file of a run holds (sampler units for the texture runs).
std::uint32_t runRegisters(Run run);
// Bytes of the value block one register of a run reads.
std::uint32_t runValueBytes(Run run);

}  // namespace gfx::binding
