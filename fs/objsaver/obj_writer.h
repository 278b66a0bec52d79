#pragma once

#include <cstdint>

#include "fs/objsaver/layout_table.h"

namespace fs {
class FILE_BIN_WRITER;
}

namespace fs::object_saver {

// Writes described data in a target layout to a binary writer, which the
// caller made for the target's byte order and which applies it to every
// typed word. Alignment counts from where the writer began.
class ObjWriter {
 public:
  ObjWriter(FILE_BIN_WRITER* stream, const LayoutTable& table);
  ObjWriter(const ObjWriter&) = delete;
  ObjWriter& operator=(const ObjWriter&) = delete;
  virtual ~ObjWriter() = default;

  // count scalars of a kind, each in its target size: the value in the
  // smaller of the two sizes, then zeros.
  virtual bool WriteScalars(const void* host, int kind, std::uint32_t count);
  // Records copied as they are, cut or padded with zeros to the target size.
  virtual bool WriteRecords(const void* host, std::uint32_t count, std::uint32_t targetSize, std::uint32_t hostSize);
  virtual bool WriteZeros(std::uint64_t n);
  virtual std::uint64_t Tell();
  virtual std::uint64_t GetSize();
  // A 32-bit word at a position; the writer goes back to where it was.
  virtual bool WriteAt(std::uint32_t value, std::uint64_t position);
  virtual bool Align(std::uint32_t n);
  virtual bool WriteWord32(std::uint32_t value);
  // Whether this writer only measures: objects and references written to it
  // keep no positions.
  virtual bool measuring() const { return false; }

  const LayoutTable& table() const { return table_; }

 private:
  bool writeScalar(const std::uint8_t* host, int kind, int size);

  FILE_BIN_WRITER* stream_;
  const LayoutTable& table_;
  std::uint64_t start_;
};

// Counts the bytes a write would take.
class ObjSizeCalculator : public ObjWriter {
 public:
  explicit ObjSizeCalculator(const LayoutTable& table) : ObjWriter(nullptr, table) {}

  bool WriteScalars(const void* host, int kind, std::uint32_t count) override;
  bool WriteRecords(const void* host, std::uint32_t count, std::uint32_t targetSize, std::uint32_t hostSize) override;
  bool WriteZeros(std::uint64_t n) override;
  std::uint64_t Tell() override { return count_; }
  std::uint64_t GetSize() override { return count_; }
  bool WriteAt(std::uint32_t, std::uint64_t) override { return true; }
  bool Align(std::uint32_t n) override;
  bool WriteWord32(std::uint32_t) override;
  bool measuring() const override { return true; }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace fs::object_saver
