#include "setup/format/gsf_text_reader.h"

#include <cstring>
#include <new>

#include "fs/drives/system.h"
#include "fs/streams/file_stream_mem.h"
#include "setup/format/gsf_owner.h"

namespace gsf2 {

namespace {

_GSF_TEXT_READER* openOn(const char* name, fs::FILE_STREAM* stream, GSF_OWNER* owner, vel::OUTPUT* messages) {
  if (!stream) return nullptr;
  auto* reader = new (std::nothrow) _GSF_TEXT_READER(name, stream, messages, owner);
  // There is no reader to own the stream, so it is closed here.
  if (!reader) stream->Close();
  return reader;
}

}  // namespace

_GSF_TEXT_READER* _GSF_TEXT_READER::Open(const char* path, GSF_OWNER* owner, vel::OUTPUT* messages) {
  if (!path) return nullptr;
  return openOn(path, fs::System::OpenFileReadMem(path), owner, messages);
}

_GSF_TEXT_READER* _GSF_TEXT_READER::OpenOnMemory(const char* name, const void* data, std::uint64_t size,
                                                 GSF_OWNER* owner, vel::OUTPUT* messages) {
  if (!data) return nullptr;
  auto* stream = new (std::nothrow) fs::FILE_STREAM_MEM();
  // A failed allocation goes on as a null stream, which openOn answers with null.
  if (stream) stream->InitRead(data, size);
  return openOn(name, stream, owner, messages);
}

_GSF_TEXT_READER* _GSF_TEXT_READER::OpenNested(fs::FILE_TEXT_READER* other, GSF_OWNER* owner) {
  if (!other || !other->GetStream()) return nullptr;
  return new (std::nothrow) _GSF_TEXT_READER(other, owner);
}

_GSF_TEXT_READER::_GSF_TEXT_READER(fs::FILE_TEXT_READER* other, GSF_OWNER* owner)
    : FILE_TEXT_READER_C(other->GetFileName(), other->GetStream(), other), owner_(owner), borrowed_(true) {
  SetFileName(other->GetFileName(), other->GetLine());
}

_GSF_TEXT_READER::_GSF_TEXT_READER(const char* name, fs::FILE_STREAM* stream, vel::OUTPUT* messages,
                                   GSF_OWNER* owner)
    : FILE_TEXT_READER_C(name, stream, messages), owner_(owner) {}

_GSF_TEXT_READER::~_GSF_TEXT_READER() {
  if (borrowed_) leaveOuterStreamOpen();
}

// The syntax of the owner's pragmas is checked here; a faulty one is reported
// and still counts as handled.
bool _GSF_TEXT_READER::DoPragma() {
  ResetCursor();
  ReadChar();
  char word[32];
  char name[32];
  if (!ReadKeyword(word, sizeof word) || !ReadKeyword(name, sizeof name)) return true;
  if (std::strcmp(name, "globaldefine") == 0) return true;
  bool forced = std::strcmp(name, "forceinclude") == 0;
  if (!forced && std::strcmp(name, "includedir") != 0) return FILE_TEXT_READER_C::DoPragma();
  char path[GSF_OWNER::kPathCapacity];
  if (!ExpectChar('(') || !ReadString(path, sizeof path, "\"\"", false) || !ExpectChar(')')) return true;
  if (owner_) {
    if (forced)
      owner_->SetForcedInclude(path, GetFileName());
    else
      owner_->AddIncludeFolder(path, GetFileName());
  }
  return true;
}

const char* _GSF_TEXT_READER::GetForcedInclude(const GSF_OWNER* owner) { return owner ? owner->GetForcedInclude() : ""; }

}  // namespace gsf2
