/*
 * Turns the reader's position into a record address, by the same steps for import and release.
 */
#include "scene/records/obj_importer.h"

namespace sei::detail {

void* locateRecord(void* data, fs::FILE_BIN_READER* reader, std::uint64_t size) {
  reader->Align(16);
  std::uint64_t position = reader->Tell();
  std::uint64_t end = reader->GetFileSize();
  // Testing position first keeps the unsigned subtraction from wrapping.
  if (position > end || end - position < size) return nullptr;
  reader->Seek(static_cast<std::int64_t>(size), fs::FS_SEEK_CUR);
  return static_cast<char*>(data) + position;
}

}  // namespace sei::detail
