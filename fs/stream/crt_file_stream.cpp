/*
 * Puts the Stream interface over a stdio FILE that the object owns from construction to
 * destruction. A failed open shows as a null file_, which the other methods accept by reporting no
 * bytes, end of stream or position 0.
 */
#include "fs/stream/crt_file_stream.h"

#include <new>

namespace fs::stream {

CrtFileStream::CrtFileStream(const char* path, int mode) {
  if (!path) return;
  if (mode == kModeRead) file_ = std::fopen(path, "rb");
  if (mode == kModeWrite) file_ = std::fopen(path, "wb+");
}

CrtFileStream::~CrtFileStream() {
  if (file_) std::fclose(file_);
}

CrtFileStream* CrtFileStream::open(const char* path, int mode) {
  auto* stream = new (std::nothrow) CrtFileStream(path, mode);
  // The constructor cannot return a failure, so the open state is tested here.
  if (stream && !stream->isOpen()) {
    delete stream;
    return nullptr;
  }
  return stream;
}

std::uint64_t CrtFileStream::read(void* buffer, std::uint64_t count) {
  if (!file_ || !buffer) return 0;
  return std::fread(buffer, 1, count, file_);
}

std::uint64_t CrtFileStream::write(const void* buffer, std::uint64_t count) {
  if (!file_ || !buffer) return 0;
  return std::fwrite(buffer, 1, count, file_);
}

bool CrtFileStream::flush() { return file_ && std::fflush(file_) == 0; }

// stdio sets its end flag when a read runs into the end, not when the position merely reaches it.
bool CrtFileStream::eof() { return !file_ || std::feof(file_); }

std::int64_t CrtFileStream::tell() { return file_ ? static_cast<std::int64_t>(ftello(file_)) : 0; }

std::int64_t CrtFileStream::seek(std::int64_t offset, int origin) {
  // A zero move from the current position is just a query and leaves the end flag alone.
  if (!file_ || (origin == kSeekCurrent && offset == 0)) return tell();
  int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : origin == kSeekStart ? SEEK_SET : -1;
  // An unknown origin moves nothing; callers detect a failed seek by the returned position.
  if (whence >= 0) fseeko(file_, static_cast<off_t>(offset), whence);
  return tell();
}

}  // namespace fs::stream
