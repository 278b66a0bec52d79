#pragma once

#include <cstdint>
#include <vector>

// The options file: the named option groups in one little-endian binary file.
//
//   header  "CLEV", u32 version 0x00020000, text 1, text 2, u32 group count, u32 extra n, n bytes
//   group   "CLEV", name, u32 option count, u32 extra n, n bytes; its options follow
//   option  "CLEV", name, u16 type, u16 length L, u16 maximum length, u16 callback parameter 1,
//           value, u32 extra n, n bytes
//   text    u32 length (1 to 256, the terminating zero included), the bytes
//   value   4 bytes for types 1 and 4; L bytes for types 2 and 3, none when L is 0;
//           L bytes (8 or 12) for types 5 and 6; none for type 0
//
// Groups and options are written in list order; each one read goes to the head
// of its list. Extra bytes are written as 0 and skipped when read.
namespace vels {

// Where the reader takes its bytes from; it never reads past the end.
class OptionsSource {
 public:
  virtual ~OptionsSource() = default;
  // Exactly size bytes, or false.
  virtual bool read(void* buffer, std::uint32_t size) = 0;
  // Moves on by size bytes; false past the end.
  virtual bool skip(std::uint32_t size) = 0;
  // Bytes consumed so far, for the reports.
  virtual std::uint32_t position() const = 0;
};

// The bytes of a block the caller keeps.
class MemoryOptionsSource : public OptionsSource {
 public:
  MemoryOptionsSource(const void* data, std::uint32_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  bool read(void* buffer, std::uint32_t size) override;
  bool skip(std::uint32_t size) override;
  std::uint32_t position() const override { return position_; }

 private:
  const std::uint8_t* data_;
  std::uint32_t size_;
  std::uint32_t position_ = 0;
};

// 1 when the file was written whole and has replaced the old one; 0 when the
// registry does not exist or carries no tag, the path is null or too long, or
// anything failed (the old file then stays as it was).
int saveOptionsFile(const char* path);
// 1 when the whole file was read; 0 otherwise, with what was read before the
// failure kept in the registry and the reason reported.
int loadOptionsFile(const char* path);

// The file's bytes for the registry as it is; false without a tagged registry.
bool writeOptions(std::vector<std::uint8_t>* out);
// Reads a file's bytes into the registry; `name` names the source in reports.
int readOptions(OptionsSource& source, const char* name);

}  // namespace vels
