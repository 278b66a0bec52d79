/*
 * Streams an image to a BMP file without holding it in memory. Opening checks the sizes, works out
 * the padded row length and writes the header; rows then follow from the top down, and closing
 * flushes the file. A failed write is remembered and reported at close, so callers need not check
 * after each row.
 */
#include "gfx/system/bmp_writer.h"

#include <cstring>

#include "app/game/gprj/path_prefix.h"
#include "fs/stream/crt_file_stream.h"

namespace gfx {

namespace {

// Screen pixels at 72 dots per inch.
constexpr std::uint32_t kPixelsPerMetre = 2835;
constexpr std::uint32_t kBitFields = 3;

// Stores the low byte first whatever the host's byte order: 2835 is 0x0B13 and becomes 13 0B.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

}  // namespace

void BmpWriter::open(const char* path, std::uint32_t width, std::uint32_t height, std::uint32_t sourcePitch,
                     std::uint32_t bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                     std::uint32_t blueMask) {
  // Finishes a file still open from an earlier call, before the failure flag is reset for the new
  // one.
  close();
  failed_ = false;
  rowsWritten_ = 0;
  if (!path) return;
  file_.reset(gprj::openPrefixedFile(path, fs::stream::CrtFileStream::kModeWrite));
  if (!file_) return;
  // Worked out in 64 bits so that large sizes cannot wrap before the check below. Three pixels at
  // 16 bits are 6 bytes, rounded up to a stride of 8.
  std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bitsPerPixel / 8;
  std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
  std::uint64_t image = stride * height;
  if ((bitsPerPixel != 16 && bitsPerPixel != 32) || sourcePitch < rowBytes || width == 0 || height == 0 ||
      width > 0x7FFFFFFF || height > 0x7FFFFFFF || image + kBmpHeaderBytes > 0xFFFFFFFFu) {
    file_.reset();
    return;
  }
  width_ = width;
  height_ = height;
  sourcePitch_ = sourcePitch;
  rowBytes_ = static_cast<std::uint32_t>(rowBytes);
  stride_ = static_cast<std::uint32_t>(stride);
  bitsPerPixel_ = static_cast<std::uint8_t>(bitsPerPixel);
  masks_[0] = redMask;
  masks_[1] = greenMask;
  masks_[2] = blueMask;

  std::uint8_t h[kBmpHeaderBytes] = {'B', 'M'};
  put32(h + 2, kBmpHeaderBytes + static_cast<std::uint32_t>(image));
  put32(h + 10, kBmpHeaderBytes);
  put32(h + 14, 40);
  put32(h + 18, width);
  // A negative height marks top-down rows: 2 is stored as 0xFFFFFFFE. The height limit above keeps
  // the negation in range.
  put32(h + 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));  // top row first
  put16(h + 26, 1);
  put16(h + 28, bitsPerPixel);
  put32(h + 30, kBitFields);
  put32(h + 34, static_cast<std::uint32_t>(image));
  put32(h + 38, kPixelsPerMetre);
  put32(h + 42, kPixelsPerMetre);
  // Colours used (46) and important colours (50) stay 0: no palette.
  put32(h + 54, redMask);
  put32(h + 58, greenMask);
  put32(h + 62, blueMask);
  failed_ = file_->write(h, sizeof h) != sizeof h;
  open_ = true;
}

void BmpWriter::writeRow(const void* row) {
  if (!row || !file_ || !open_ || rowsWritten_ >= height_) return;
  static constexpr std::uint8_t kZeros[4] = {};
  if (file_->write(row, rowBytes_) != rowBytes_) failed_ = true;
  std::uint32_t pad = stride_ - rowBytes_;
  // Rows must fill a multiple of four bytes, so the padding is at most three.
  if (pad && file_->write(kZeros, pad) != pad) failed_ = true;
  ++rowsWritten_;
}

bool BmpWriter::close() {
  bool ok = !failed_;
  if (file_ && !file_->flush()) ok = false;
  file_.reset();
  open_ = false;
  return ok;
}

}  // namespace gfx
