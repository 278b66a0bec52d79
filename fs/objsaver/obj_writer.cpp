/*
 * Puts host data into a stream in the target's sizes and byte order, with zeros as padding.
 * ObjSizeCalculator answers the same calls by adding up bytes, so a field can be measured before
 * it is written. The two must stay in step: a change to how many bytes a write produces has to be
 * made in both. A short write by the stream is reported as false.
 */
#include "fs/objsaver/obj_writer.h"

#include <cstring>

#include "fs/streams/file_bin_writer.h"

namespace fs::object_saver {

namespace {

constexpr std::uint8_t kZeros[256] = {};

}  // namespace

// Alignment is counted from where the stream stands now, so data already in front of the objects
// does not shift their layout.
ObjWriter::ObjWriter(FILE_BIN_WRITER* stream, const LayoutTable& table)
    : stream_(stream), table_(table), start_(stream ? stream->Tell() : 0) {}

bool ObjWriter::WriteScalars(const void* host, int kind, std::uint32_t count) {
  if (!validKind(kind)) return false;
  if (count == 0) return true;
  if (!host) return false;
  int h = hostSize(kind);
  int t = targetSize(table_, kind);
  std::uint64_t bytes = std::uint64_t(count) * static_cast<std::uint64_t>(t);
  // The host is little-endian, so equal sizes and a little-endian target allow one block copy.
  if (h == t && table_[kByteOrder] == 0) return stream_->Write(host, bytes) == bytes;
  const auto* at = static_cast<const std::uint8_t*>(host);
  for (std::uint32_t i = 0; i < count; ++i, at += h)
    if (!writeScalar(at, kind, t)) return false;
  return true;
}

// The value in the smaller of the two sizes through the binary writer's typed
// writes, which put it in the target's byte order, then zeros up to the target size.
bool ObjWriter::writeScalar(const std::uint8_t* host, int kind, int t) {
  int h = hostSize(kind);
  int m = h < t ? h : t;
  // These kinds are several floats, and each must get the target's byte order separately; swapping
  // the whole would also reverse their sequence.
  if (kind == 10 || kind == 11) {
    for (int i = 0; i + 4 <= m; i += 4) {
      float f;
      std::memcpy(&f, host + i, 4);
      if (stream_->WriteFloat(f) != 4) return false;
    }
    m -= m % 4;
  } else {
    std::uint64_t value = 0;
    // On a little-endian host the bytes land at the low end of value, so the narrowing casts below
    // keep the low part.
    std::memcpy(&value, host, static_cast<std::size_t>(h));
    std::uint64_t written = 0;
    switch (m) {
      case 1: written = stream_->WriteByte(static_cast<std::uint8_t>(value)); break;
      case 2: written = stream_->WriteWord(static_cast<std::uint16_t>(value)); break;
      case 4: written = stream_->WriteDWord(static_cast<std::uint32_t>(value)); break;
      case 8: written = stream_->WriteQWord(value); break;
      default: return false;
    }
    if (written != static_cast<std::uint64_t>(m)) return false;
  }
  // Kind 5 in table 2 has h = 4 and t = 8: one 32-bit write, then four zeros.
  return WriteZeros(static_cast<std::uint64_t>(t - m));
}

// Records are copied as raw bytes without any change of byte order. An 8-byte host record for a
// 12-byte target gets 4 zeros; a longer one is cut.
bool ObjWriter::WriteRecords(const void* host, std::uint32_t count, std::uint32_t targetSize,
                             std::uint32_t hostSize) {
  if (count == 0) return true;
  if (!host) return false;
  const auto* at = static_cast<const std::uint8_t*>(host);
  if (targetSize == hostSize) {
    std::uint64_t bytes = std::uint64_t(count) * targetSize;
    return stream_->Write(at, bytes) == bytes;
  }
  std::uint32_t copied = targetSize < hostSize ? targetSize : hostSize;
  for (std::uint32_t i = 0; i < count; ++i, at += hostSize)
    if (stream_->Write(at, copied) != copied || !WriteZeros(targetSize - copied)) return false;
  return true;
}

bool ObjWriter::WriteZeros(std::uint64_t n) {
  while (n > 0) {
    // 600 zeros go out as 256, 256 and 88.
    std::uint64_t piece = n < sizeof kZeros ? n : sizeof kZeros;
    if (stream_->Write(kZeros, piece) != piece) return false;
    n -= piece;
  }
  return true;
}

std::uint64_t ObjWriter::Tell() { return stream_->Tell(); }

std::uint64_t ObjWriter::GetSize() { return stream_->GetFileSize(); }

// The position is one that Tell gave, counted in the stream and not from start_.
bool ObjWriter::WriteAt(std::uint32_t value, std::uint64_t position) {
  return stream_->WriteDWordAt(value, position) == 4;
}

bool ObjWriter::Align(std::uint32_t n) {
  if (n <= 1) return true;
  // With start_ at 6 and the stream at 13, aligning to 4 finds 7 % 4 = 3 and adds one zero.
  std::uint64_t used = (Tell() - start_) % n;
  return used == 0 || WriteZeros(n - used);
}

bool ObjWriter::WriteWord32(std::uint32_t value) { return stream_->WriteDWord(value) == 4; }

// The host pointer is never looked at, so measuring needs no data, but an invalid kind fails just
// as in the real writer.
bool ObjSizeCalculator::WriteScalars(const void*, int kind, std::uint32_t count) {
  if (!validKind(kind)) return false;
  count_ += std::uint64_t(count) * static_cast<std::uint64_t>(targetSize(table(), kind));
  return true;
}

bool ObjSizeCalculator::WriteRecords(const void*, std::uint32_t count, std::uint32_t targetSize, std::uint32_t) {
  count_ += std::uint64_t(count) * targetSize;
  return true;
}

bool ObjSizeCalculator::WriteZeros(std::uint64_t n) {
  count_ += n;
  return true;
}

bool ObjSizeCalculator::Align(std::uint32_t n) {
  // A count of 13 aligned to 4 becomes 16 / 4 * 4 = 16.
  if (n > 1) count_ = (count_ + n - 1) / n * n;
  return true;
}

bool ObjSizeCalculator::WriteWord32(std::uint32_t) {
  count_ += 4;
  return true;
}

}  // namespace fs::object_saver
