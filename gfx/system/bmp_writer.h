#pragma once

#include <cstdint>
#include <memory>

#include "fs/stream/stream.h"

namespace gfx {

inline constexpr std::uint32_t kBmpHeaderBytes = 66;

// An uncompressed BMP with bit-field masks, written row by row, top row first.
class BmpWriter {
 public:
  BmpWriter() = default;
  ~BmpWriter() { close(); }
  BmpWriter(const BmpWriter&) = delete;
  BmpWriter& operator=(const BmpWriter&) = delete;

  // Creates or truncates the file (the path may start with "HOST:" or
  // "APP:"). Refuses (file left empty, writer closed)
  // other than 16 or 32 bits, or a source pitch shorter than the pixel bytes.
  void open(const char* path, std::uint32_t width, std::uint32_t height, std::uint32_t sourcePitch,
            std::uint32_t bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask);
  // The row's pixel bytes, then zeros up to the stride; nothing past the last row.
  void writeRow(const void* row);
  // False when a write failed.
  bool close();

  bool isOpen() const { return open_; }
  std::uint32_t rowStride() const { return stride_; }

 private:
  std::unique_ptr<fs::stream::Stream> file_;
  bool open_ = false;
  bool failed_ = false;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t sourcePitch_ = 0;
  std::uint32_t rowBytes_ = 0;
  std::uint32_t stride_ = 0;
  std::uint8_t bitsPerPixel_ = 0;
  std::uint32_t masks_[3] = {};
  std::uint32_t rowsWritten_ = 0;
};

}  // namespace gfx
