#pragma once

#include <cstdint>
#include <vector>

#include "core/vel/output.h"

namespace fs {

class FILE_STREAM;

// Reads a text stream line by line and cuts lines into tokens. Every failure
// is reported as a numbered message through the reader itself, which counts
// it and hands it on, prefixed with "name(line): ", to the message output
// (a null output drops messages). Numbers and character classes follow the C
// locale whatever the process locale is.
class FILE_TEXT_READER : public vel::OUTPUT {
 public:
  static constexpr int kLineCapacity = 16384;
  static constexpr int kNameCapacity = 256;
  static constexpr int kMarkerCapacity = 32;

  // The name is cut at 255 characters. The reader owns the stream.
  FILE_TEXT_READER(const char* name, FILE_STREAM* source, vel::OUTPUT* messages);
  ~FILE_TEXT_READER() override;

  // WriteMessage: counts the message and forwards it with the name and line.
  void Write(std::uint32_t level, const char* text) override;
  // Closes the stream and destroys the reader; the stream's close result.
  virtual bool Close();
  // False at the end of the stream.
  virtual bool ReadLine(bool skipBlank);

  void Rewind();
  void SetMultiLine(bool on) { multiLine_ = on; }
  bool IsMultiLine() const { return multiLine_; }
  int GetLine() const { return line_; }
  const char* GetFileName() const { return name_; }
  void SetFileName(const char* name, int line);
  // A marker of more than 31 characters is refused and the reader keeps none.
  bool SetCommentMarker(const char* marker);
  void AddKeywordChar(char c);
  void AddKeywordCharRange(char first, char last);
  void ResetCursor() { cursor_ = buffer_; }
  std::uint32_t GetErrorCount() const { return errors_; }
  std::uint32_t GetWarningCount() const { return warnings_; }
  // The current line from the cursor on.
  const char* GetCursor() const { return cursor_; }
  const char* GetLineBuffer() const { return buffer_; }
  // The stream lines are read from now.
  FILE_STREAM* GetStream() const { return source_; }

  bool SkipSpaces();
  char GetRawChar();
  char PeekChar();
  char ReadChar();
  bool ExpectChar(char c);
  bool ReadKeyword(char* buffer, int size);
  bool ExpectKeyword(const char* expected, bool caseSensitive);
  bool ReadString(char* buffer, int size, const char* delimiters, bool concatenate);
  bool ReadQuotedString(char* buffer, int size, const char* delimiters, bool concatenate);
  std::int32_t ReadInt();
  std::uint32_t ReadUInt();
  double ReadFloat();
  // 0 integer, 1 float, 2 none.
  int ReadNumber(std::int32_t* intOut, double* floatOut);
  bool ReadExpression(std::int32_t* out);
  bool ReadExpression(float* out);

 protected:
  bool isKeywordChar(char c) const { return keywordChars_[static_cast<unsigned char>(c)]; }
  FILE_STREAM* source() const { return source_; }
  // Hands the reader another stream to read lines from; the caller keeps the old one.
  void setSource(FILE_STREAM* stream) { source_ = stream; }
  FILE_STREAM* releaseSource();
  char* lineBuffer() { return buffer_; }
  char*& cursor() { return cursor_; }
  void setLineNumber(int line) { line_ = line; }
  // Deletes the reader, which lives in the default pool.
  void destroySelf();
  // The base line reader, bypassing any override.
  bool readPhysicalLine(bool skipBlank);

 private:
  // One operand of an expression and the operator after it (0 for the last).
  struct Term {
    std::int32_t i;
    float f;
    char op;
  };
  bool readString(char* buffer, int size, const char* delimiters, bool concatenate, bool escapes);
  // Expressions: the terms of each chain are pushed on terms_ and folded when it ends.
  enum ParseStatus { kParsed, kFailed, kStopped };
  bool readExpression(bool floatMode, Term* out);
  ParseStatus chain(int depth, bool floatMode, Term* out);
  ParseStatus primary(int depth, bool floatMode, Term* out);
  bool readCharConstant(Term* out);
  bool readNegativeInteger(Term* out);
  void readNumberPrimary(Term* out);
  bool evaluate(std::size_t base, bool floatMode, Term* out);

  char buffer_[kLineCapacity] = {};
  char* cursor_ = buffer_;
  vel::OUTPUT* messages_;
  std::uint32_t errors_ = 0;
  std::uint32_t warnings_ = 0;
  bool multiLine_ = false;
  FILE_STREAM* source_;
  int line_ = 0;
  char name_[kNameCapacity] = {};
  bool keywordChars_[256] = {};
  char marker_[kMarkerCapacity] = {};
  int markerLength_ = 0;
  std::vector<Term> terms_;
};

}  // namespace fs
