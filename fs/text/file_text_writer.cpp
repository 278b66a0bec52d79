/*
 * Writes text to a stream with indentation and "\r\n" line ends, and replaces a file only once its
 * new text is complete. When the flags ask for a whole new file, Create opens a part file beside
 * the target and finish renames it over the target. Text reaches the stream through put, where a
 * failure sets failed_ for good, and finish then deletes the part file. With other flags, and in
 * CreateInMemory, the writer has no part file and writes straight to its stream.
 */
#include "fs/text/file_text_writer.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/mem/allocation.h"
#include "datacompile/block/block.h"
#include "fs/drives/errors.h"
#include "fs/drives/replaceable.h"
#include "fs/drives/system.h"
#include "fs/streams/open_flags.h"

namespace fs {

namespace {

// Of the creation flags the first in this order wins, as for OpenFile.
bool replacesWholeFile(std::uint32_t flags) {
  if (flags & OPEN_FILE_TRUNC) return true;
  // With OPEN_FILE_OPENEXIST and OPEN_FILE_CREATEALWAYS both set, the first one wins and the
  // answer is false.
  for (std::uint32_t flag : {OPEN_FILE_CREATENEW, OPEN_FILE_OPENEXIST, OPEN_FILE_CREATEALWAYS, OPEN_FILE_OPENALWAYS})
    if (flags & flag) return flag == OPEN_FILE_CREATENEW || flag == OPEN_FILE_CREATEALWAYS;
  return false;
}

// A new file beside the target, named after it, that nothing else uses.
FILE_STREAM* openPartFile(const char* target, std::uint32_t share, char* partPath, std::size_t capacity) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    // For "a.txt", process 42 and counter 0 the name is "a.txt.42-0.part~". As it lies in the
    // target's folder, the later rename need not cross file systems.
    int length = std::snprintf(partPath, capacity, "%s.%ld-%u.part~", target, static_cast<long>(::getpid()),
                               counter.fetch_add(1));
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return nullptr;
    if (FILE_STREAM* stream = System::OpenFile(partPath, OPEN_FILE_WRITE, share, OPEN_FILE_CREATENEW))
      return stream;
    // Another number is tried only when the name was taken; after other failures a new name would
    // not help.
    if (System::IsFileExist(partPath) != FS_ERROR_NONE) return nullptr;
  }
  return nullptr;
}

}  // namespace

FILE_TEXT_WRITER* FILE_TEXT_WRITER::Create(const char* path, std::uint32_t share, vel::OUTPUT* messages,
                                           std::uint32_t flags) {
  System* system = System::GetSystem();
  if (!system || !path) return nullptr;
  // A save never goes through a link or over a device, FIFO or folder.
  if (int error = IsFileReplaceable(path); error != FS_ERROR_NONE) {
    if (messages)
      messages->Print(vel::MSG_ERROR, path, error == FS_ERROR_DIRECTORY ? " is a folder" : " is not a regular file",
                      ": not written");
    return nullptr;
  }
  if (!replacesWholeFile(flags)) {
    FILE_STREAM* stream = System::OpenFile(path, OPEN_FILE_WRITE, share, flags);
    if (!stream) return nullptr;
    auto* writer = new (std::nothrow) FILE_TEXT_WRITER(nullptr, stream, messages);
    if (!writer) {
      stream->Close();
      return nullptr;
    }
    return writer;
  }
  // Asked of the target itself, because creating the part file as new says nothing about the
  // target.
  if ((flags & OPEN_FILE_CREATENEW) && System::IsFileExist(path) == FS_ERROR_NONE) return nullptr;
  char partPath[kHostPathCapacity];
  FILE_STREAM* stream = openPartFile(path, share, partPath, sizeof partPath);
  if (!stream) return nullptr;
  auto* writer = new (std::nothrow) FILE_TEXT_WRITER(nullptr, stream, messages);
  char* part = writer ? datacompile::copyString(partPath) : nullptr;
  char* target = part ? datacompile::copyString(path) : nullptr;
  // Each step above runs only if the one before it succeeded, so a null target covers all three
  // failures. stream_ is cleared before the delete, or the destructor's finish would close the
  // stream that is closed below.
  if (!target) {
    datacompile::freeBlock(part);
    if (writer) {
      writer->stream_ = nullptr;
      delete writer;
    }
    stream->Close();
    System::DelFile(partPath);
    return nullptr;
  }
  writer->partPath_ = part;
  writer->targetPath_ = target;
  return writer;
}

FILE_TEXT_WRITER* FILE_TEXT_WRITER::CreateInMemory(const char* name, std::uint64_t capacity, vel::OUTPUT* messages) {
  System* system = System::GetSystem();
  if (!system) return nullptr;
  auto* stream = new (std::nothrow) _FILE_TEXT_WRITER_MEM();
  if (!stream) return nullptr;
  if (!stream->InitWrite(capacity)) {
    stream->Close();
    return nullptr;
  }
  auto* writer = new (std::nothrow) FILE_TEXT_WRITER(name, stream, messages);
  if (!writer) {
    stream->Close();
    return nullptr;
  }
  return writer;
}

FILE_TEXT_WRITER::FILE_TEXT_WRITER(const char*, FILE_STREAM* stream, vel::OUTPUT* messages)
    : messages_(messages), stream_(stream) {}

FILE_TEXT_WRITER::~FILE_TEXT_WRITER() { finish(); }

// A second call finds neither stream nor paths and just returns false, so Close can call it ahead
// of the destructor. A writer deleted without Close still puts its file in place, but the result
// is lost.
bool FILE_TEXT_WRITER::finish() {
  FILE_STREAM* stream = stream_;
  stream_ = nullptr;
  bool ok = stream && !failed_;
  if (partPath_ && ok) ok = stream->Flush();
  // The stream is closed even after a failed write, and a failed close counts too, so that the
  // rename below does not bring in an incomplete text.
  if (stream && !stream->Close()) ok = false;
  if (partPath_) {
    // Looked at again: something may have taken the name while the text was written.
    if (ok) ok = IsFileReplaceable(targetPath_) == FS_ERROR_NONE;
    if (ok) ok = System::RenameFile(partPath_, targetPath_) == FS_ERROR_NONE;
    if (!ok) System::DelFile(partPath_);
    datacompile::freeBlock(partPath_);
    datacompile::freeBlock(targetPath_);
    partPath_ = targetPath_ = nullptr;
  }
  return ok;
}

bool FILE_TEXT_WRITER::Close() {
  bool ok = finish();
  delete this;
  return ok;
}

void FILE_TEXT_WRITER::Write(std::uint32_t level, const char* text) {
  if (messages_) messages_->Print(level, text);
}

bool FILE_TEXT_WRITER::put(const char* bytes, std::uint64_t size) {
  if (size == 0) return true;
  if (stream_ && stream_->Write(bytes, size) == size) return true;
  failed_ = true;
  return false;
}

bool FILE_TEXT_WRITER::putIndent() {
  static const std::string blanks(kIndentPiece, ' ');
  bool ok = true;
  for (int left = indent_; left > 0; left -= kIndentPiece)
    ok = put(blanks.data(), left < kIndentPiece ? left : kIndentPiece) && ok;
  return ok;
}

// An empty text writes nothing and keeps the line state: an indentation is
// only ever written before text.
bool FILE_TEXT_WRITER::Write(const char* text) {
  if (!text) return false;
  if (*text == 0) return true;
  bool ok = true;
  if (atLineStart_) ok = putIndent();
  for (const char* p = text;;) {
    const char* feed = std::strchr(p, '\n');
    if (!feed) {
      ok = put(p, std::strlen(p)) && ok;
      atLineStart_ = false;
      return ok;
    }
    ok = put(p, feed - p) && ok;
    ok = put("\r\n", 2) && ok;
    p = feed + 1;
    // After a closing '\n' the indentation waits for the next Write, so a change of indent in
    // between still takes effect. With indent 2 at a line start, "a\nb\n" gives "  a\r\n  b\r\n".
    if (*p == 0) {
      atLineStart_ = true;
      return ok;
    }
    ok = putIndent() && ok;
  }
}

bool FILE_TEXT_WRITER::WriteEscapedString(const char* text, bool quoted) {
  if (!text) return false;
  // A line feed becomes a backslash and an 'n' before Write sees it, so the text stays on one
  // line. Quoted, a"b is written as "a\"b".
  std::string escaped;
  escaped.reserve(std::strlen(text) + 2);
  if (quoted) escaped += '"';
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\a': escaped += "\\a"; break;
      case '\b': escaped += "\\b"; break;
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\v': escaped += "\\v"; break;
      case '\f': escaped += "\\f"; break;
      case '\r': escaped += "\\r"; break;
      case '"': escaped += "\\\""; break;
      case '\'': escaped += "\\'"; break;
      case '\\': escaped += "\\\\"; break;
      default: escaped += *p; break;
    }
  }
  if (quoted) escaped += '"';
  return Write(escaped.c_str());
}

namespace {

// The new indentation, clamped to 0 .. INT_MAX; false when it would go below 0.
bool moveIndent(int* indent, long long delta) {
  // long long holds the sum of two int values and lets DecreaseIndent negate even the lowest int.
  // From indent 2, a delta of -5 gives 0 and false.
  long long value = static_cast<long long>(*indent) + delta;
  if (value < 0) {
    *indent = 0;
    return false;
  }
  *indent = value > INT_MAX ? INT_MAX : static_cast<int>(value);
  return true;
}

}  // namespace

bool FILE_TEXT_WRITER::IncreaseIndent(int n) { return moveIndent(&indent_, n); }
bool FILE_TEXT_WRITER::DecreaseIndent(int n) { return moveIndent(&indent_, -static_cast<long long>(n)); }

}  // namespace fs
