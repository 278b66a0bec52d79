// The file system's openers of text readers.
#include <cstring>
#include <new>

#include "fs/drives/system.h"
#include "fs/streams/file_stream_mem.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_reader_c.h"

namespace fs {

namespace {

template <typename Reader>
Reader* openOn(const char* name, FILE_STREAM* stream, vel::OUTPUT* output) {
  if (!stream) return nullptr;
  // Readers live in the default pool: the file system's own pool is sized
  // for its drives, and a reader holds two 16 KiB lines.
  auto* reader = new (std::nothrow) Reader(name, stream, output);
  if (!reader) stream->Close();
  return reader;
}

// Size 0 reads a zero-terminated text, without its terminator.
FILE_STREAM* memoryStream(const void* data, std::uint64_t size) {
  if (!data) return nullptr;
  auto* stream = new (std::nothrow) FILE_STREAM_MEM();
  if (stream) stream->InitRead(data, size ? size : std::strlen(static_cast<const char*>(data)));
  return stream;
}

}  // namespace

FILE_TEXT_READER* System::OpenTextReader(const char* path, vel::OUTPUT* output) {
  return openOn<FILE_TEXT_READER>(path, OpenFileReadMem(path), output);
}

FILE_TEXT_READER* System::OpenTextReaderOnMemory(const char* name, const void* data, std::uint64_t size,
                                                 vel::OUTPUT* output) {
  return openOn<FILE_TEXT_READER>(name, memoryStream(data, size), output);
}

FILE_TEXT_READER_C* System::OpenTextReaderC(const char* path, vel::OUTPUT* output) {
  return openOn<FILE_TEXT_READER_C>(path, OpenFileReadMem(path), output);
}

FILE_TEXT_READER_C* System::OpenTextReaderCOnMemory(const char* name, const void* data, std::uint64_t size,
                                                    vel::OUTPUT* output) {
  return openOn<FILE_TEXT_READER_C>(name, memoryStream(data, size), output);
}

}  // namespace fs
