#pragma once

#include <cstdint>

#include "core/vel/output.h"
#include "fs/streams/file_stream_mem.h"

namespace fs {

// Writes text with CR LF line ends and a running indentation, and strings in
// C-escaped form. Every write is checked: a write the stream took short
// returns false and makes Close fail. A file made by Create is written beside
// its target and only replaces the target when Close finds every write done,
// so a failed save leaves the old file as it was. Messages written to the
// writer go to its message output (a null output drops them).
class FILE_TEXT_WRITER : public vel::OUTPUT {
 public:
  static constexpr int kIndentPiece = 256;

  // Null without a file system, when the open fails or memory runs out.
  static FILE_TEXT_WRITER* Create(const char* path, std::uint32_t share, vel::OUTPUT* messages,
                                  std::uint32_t flags);
  static FILE_TEXT_WRITER* CreateInMemory(const char* name, std::uint64_t capacity, vel::OUTPUT* messages);

  // The writer owns the stream; the name is not kept.
  FILE_TEXT_WRITER(const char* name, FILE_STREAM* stream, vel::OUTPUT* messages);
  ~FILE_TEXT_WRITER() override;

  // WriteMessage: hands the text to the message output unchanged.
  void Write(std::uint32_t level, const char* text) override;
  // Ends the writer and destroys it: false when the stream's close or any
  // write failed, or the finished file could not take the target's place.
  virtual bool Close();

  using vel::OUTPUT::Write;
  bool Write(const char* text);
  bool WriteEscapedString(const char* text, bool quoted);
  bool IncreaseIndent(int n);
  bool DecreaseIndent(int n);
  int GetIndent() const { return indent_; }
  // The target stream, for a writer in memory to hand its text on.
  FILE_STREAM* GetStream() const { return stream_; }
  // Whether every write so far went through whole.
  bool IsGood() const { return !failed_; }
  // Gives the text up: Close then fails, and a file made by Create is
  // removed, its target left as it was.
  void Abandon() { failed_ = true; }

 private:
  bool put(const char* bytes, std::uint64_t size);
  bool putIndent();
  // Closes the stream and, for a file written beside its target, moves it
  // into place or removes it.
  bool finish();

  vel::OUTPUT* messages_;
  FILE_STREAM* stream_;
  int indent_ = 0;
  bool atLineStart_ = true;
  bool failed_ = false;
  // Set by Create: the file being written and the one it replaces.
  char* partPath_ = nullptr;
  char* targetPath_ = nullptr;
};

// The memory stream an in-memory writer writes to.
class _FILE_TEXT_WRITER_MEM : public FILE_STREAM_MEM {};

}  // namespace fs
