#pragma once

#include <cstdint>

#include "fs/text/file_text_reader_c.h"

namespace gsf2 {

class GSF_OWNER;

// The preprocessing reader of setup files. Its pragmas "forceinclude" and
// "includedir" go to the owner, "globaldefine" is accepted and ignored, the
// rest are the preprocessor's own.
class _GSF_TEXT_READER : public fs::FILE_TEXT_READER_C {
 public:
  // The file through the file system; null when it cannot be opened.
  static _GSF_TEXT_READER* Open(const char* path, GSF_OWNER* owner, vel::OUTPUT* messages);
  // A caller's block, which must outlive the reader.
  static _GSF_TEXT_READER* OpenOnMemory(const char* name, const void* data, std::uint64_t size, GSF_OWNER* owner,
                                        vel::OUTPUT* messages);
  // Continues on the other reader's stream under its file name and line, with
  // the messages going through the other reader; the stream stays the other's.
  static _GSF_TEXT_READER* OpenNested(fs::FILE_TEXT_READER* other, GSF_OWNER* owner);

  _GSF_TEXT_READER(fs::FILE_TEXT_READER* other, GSF_OWNER* owner);
  // The reader owns the stream.
  _GSF_TEXT_READER(const char* name, fs::FILE_STREAM* stream, vel::OUTPUT* messages, GSF_OWNER* owner);
  ~_GSF_TEXT_READER() override;

  bool DoPragma() override;

  GSF_OWNER* GetOwner() const { return owner_; }
  // The owner's forced include; empty without an owner.
  static const char* GetForcedInclude(const GSF_OWNER* owner);

 private:
  GSF_OWNER* owner_;
  bool borrowed_ = false;
};

}  // namespace gsf2
