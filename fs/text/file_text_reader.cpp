/*
 * Cuts a stream into tokens through one line buffer and a cursor that the read methods share.
 * Apart from GetRawChar, token methods start with SkipSpaces, which stops at the end of the line
 * or, in multi-line mode, loads the next line through the virtual ReadLine; the token is then
 * converted or copied out and the cursor moved past it. The buffer starts empty, so in single-line
 * mode a ReadLine must come before the first token. Failures go through Print, and Write counts
 * them and adds the name and line.
 */
#include "fs/text/file_text_reader.h"

#include <cstdio>
#include <cstring>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "core/vel/concat.h"
#include "fs/streams/file_stream.h"
#include "fs/text/c_locale.h"

namespace fs {

FILE_TEXT_READER::FILE_TEXT_READER(const char* name, FILE_STREAM* source, vel::OUTPUT* messages)
    : messages_(messages), source_(source) {
  if (name) cstl::copyStringBounded(name_, name, kNameCapacity);
  AddKeywordCharRange('A', 'Z');
  AddKeywordCharRange('a', 'z');
  AddKeywordCharRange('0', '9');
}

FILE_TEXT_READER::~FILE_TEXT_READER() {
  if (source_) source_->Close();
}

void FILE_TEXT_READER::Write(std::uint32_t level, const char* text) {
  // Counting comes before the check for a null output, so the counts go up even when messages are
  // dropped.
  if (level == vel::MSG_FATAL || level == vel::MSG_ERROR)
    ++errors_;
  else if (level == vel::MSG_WARNING)
    ++warnings_;
  if (!messages_) return;
  char line[16];
  std::snprintf(line, sizeof line, "%d", line_);
  messages_->Print(level, name_, "(", line, "): ", text);
}

// Leaves null behind, so the destructor does not close the stream a second time; the caller must
// close it.
FILE_STREAM* FILE_TEXT_READER::releaseSource() {
  FILE_STREAM* stream = source_;
  source_ = nullptr;
  return stream;
}

void FILE_TEXT_READER::destroySelf() {
  mem::deleteFromPool(this, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
}

bool FILE_TEXT_READER::Close() {
  FILE_STREAM* stream = releaseSource();
  // The result is kept in a local, since the reader no longer exists after destroySelf. Without a
  // stream the result is false.
  bool closed = stream ? stream->Close() : false;
  destroySelf();
  return closed;
}

bool FILE_TEXT_READER::ReadLine(bool skipBlank) { return readPhysicalLine(skipBlank); }

bool FILE_TEXT_READER::readPhysicalLine(bool skipBlank) {
  for (;;) {
    int count = source_ ? source_->ReadString(buffer_, kLineCapacity, '\n') : 0;
    cursor_ = buffer_;
    if (count <= 0) {
      buffer_[0] = 0;
      return false;
    }
    ++line_;
    // Cuts at the first line feed and then at the first carriage return, so "ab\r\n" becomes "ab".
    if (char* end = std::strchr(buffer_, '\n')) *end = 0;
    if (char* end = std::strchr(buffer_, '\r')) *end = 0;
    if (!skipBlank) return true;
    // Multi-line mode is off for this test: otherwise SkipSpaces would call ReadLine again on a
    // blank line. It also makes a line that holds just a comment count as blank, as the marker is
    // checked in single-line mode only.
    bool multiLine = multiLine_;
    multiLine_ = false;
    bool text = SkipSpaces();
    multiLine_ = multiLine;
    if (text) return true;
  }
}

void FILE_TEXT_READER::Rewind() {
  if (source_) source_->Seek(0, FS_SEEK_SET);
  line_ = 0;
  buffer_[0] = 0;
  cursor_ = buffer_;
}

void FILE_TEXT_READER::SetFileName(const char* name, int line) {
  cstl::copyStringBounded(name_, name ? name : "", kNameCapacity);
  line_ = line;
}

bool FILE_TEXT_READER::SetCommentMarker(const char* marker) {
  marker_[0] = 0;
  markerLength_ = 0;
  if (!marker) return true;
  std::size_t length = std::strlen(marker);
  if (length >= kMarkerCapacity) return false;
  std::memcpy(marker_, marker, length + 1);
  markerLength_ = static_cast<int>(length);
  return true;
}

// The terminator never becomes a keyword character: a keyword would run past the line.
void FILE_TEXT_READER::AddKeywordChar(char c) {
  if (c != 0) keywordChars_[static_cast<unsigned char>(c)] = true;
}

void FILE_TEXT_READER::AddKeywordCharRange(char first, char last) {
  // An int counter gets past 255; an unsigned char would wrap to 0 and loop forever when last is
  // 255.
  for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c)
    AddKeywordChar(static_cast<char>(c));
}

bool FILE_TEXT_READER::SkipSpaces() {
  while (text::isSpace(*cursor_)) ++cursor_;
  if (*cursor_ == 0) return multiLine_ ? ReadLine(true) : false;
  if (!multiLine_ && markerLength_ > 0 && cstl::compareNoCaseN(cursor_, marker_, markerLength_) == 0) return false;
  return true;
}

char FILE_TEXT_READER::GetRawChar() {
  while (*cursor_ == 0 && multiLine_) {
    if (!ReadLine(true)) return 0;
    // ReadLine(true) has moved past the indentation; this brings it back, since raw characters
    // include spaces. The line break itself is not returned.
    cursor_ = buffer_;
  }
  if (*cursor_ == 0) return 0;
  return *cursor_++;
}

char FILE_TEXT_READER::PeekChar() { return SkipSpaces() ? *cursor_ : 0; }

char FILE_TEXT_READER::ReadChar() {
  if (!SkipSpaces()) {
    Print(vel::MSG_ERROR, "E0008: Character expected");
    return 0;
  }
  return *cursor_++;
}

// A c of 0 asks for the end of the line; in multi-line mode that means the end of the stream, as
// SkipSpaces loads further lines. A wrong character is consumed all the same. When none is left,
// ReadChar reports E0008 and E0009 follows, so two errors are counted.
bool FILE_TEXT_READER::ExpectChar(char c) {
  if (c != 0) {
    char found = ReadChar();
    if (found == c) return true;
    // A missing character cuts the message after its opening apostrophe.
    char message[64];
    std::snprintf(message, sizeof message, "E0009: Unexpected character '%c'; '%c' expected", found, c);
    Print(vel::MSG_ERROR, message);
    return false;
  }
  if (!SkipSpaces()) return true;
  char message[256];
  vel::concatStrings(message, sizeof message, "E0012: Unexpected characters in line: end of line expected: ",
                     cursor_);
  Print(vel::MSG_ERROR, message);
  return false;
}

bool FILE_TEXT_READER::ReadKeyword(char* buffer, int size) {
  if (!buffer || size < 1) return false;
  buffer[0] = 0;
  if (!SkipSpaces() || !isKeywordChar(*cursor_)) {
    Print(vel::MSG_ERROR, "E0005: Keyword expected");
    return false;
  }
  int count = 0;
  while (isKeywordChar(*cursor_)) {
    // One place is kept for the terminator. With size 4, "abc" fits, while "abcd" leaves "abc" in
    // the buffer and the cursor on 'd'.
    if (count >= size - 1) {
      buffer[count] = 0;
      Print(vel::MSG_ERROR, "E0006: Keyword is too long (max length: ", size, ")", nullptr);
      return false;
    }
    buffer[count++] = *cursor_++;
  }
  buffer[count] = 0;
  return true;
}

bool FILE_TEXT_READER::ExpectKeyword(const char* expected, bool caseSensitive) {
  if (!expected) return false;
  char read[256];
  if (!ReadKeyword(read, sizeof read)) return false;
  bool same = caseSensitive ? std::strcmp(read, expected) == 0 : cstl::compareNoCase(read, expected) == 0;
  if (!same) Print(vel::MSG_ERROR, "E0007: Unexpected keyword '", read, "'; Expected keyword - ", expected);
  return same;
}

bool FILE_TEXT_READER::ReadString(char* buffer, int size, const char* delimiters, bool concatenate) {
  return readString(buffer, size, delimiters, concatenate, false);
}

bool FILE_TEXT_READER::ReadQuotedString(char* buffer, int size, const char* delimiters, bool concatenate) {
  return readString(buffer, size, delimiters, concatenate, true);
}

namespace {

// The escapes the text writer emits, and \0. Zero for any other character.
char unescape(char c, bool* known) {
  *known = true;
  switch (c) {
    case '"': return '"';
    case '\'': return '\'';
    case '\\': return '\\';
    case '0': return '\0';
    case 'a': return '\a';
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'r': return '\r';
    default: *known = false; return c;
  }
}

}  // namespace

// The delimiters are pairs of opening and closing characters: with "<>[]" both <a> and [a] are
// read. With concatenate, a further piece is joined when it opens like the first, so <ab> <cd>
// gives abcd, and in multi-line mode the pieces may stand on different lines.
bool FILE_TEXT_READER::readString(char* buffer, int size, const char* delimiters, bool concatenate, bool escapes) {
  if (!delimiters || !buffer || size < 1) return false;
  std::size_t pairs = std::strlen(delimiters);
  if (pairs == 0 || pairs % 2 != 0) return false;
  buffer[0] = 0;
  // Points into delimiters and not into the line buffer, so it stays valid when concatenation
  // loads another line.
  const char* pair = nullptr;
  if (SkipSpaces())
    for (std::size_t i = 0; i < pairs && !pair; i += 2)
      if (delimiters[i] == *cursor_) pair = delimiters + i;
  if (!pair) {
    Print(vel::MSG_ERROR, "E0002: String expected");
    return false;
  }
  int count = 0;
  for (;;) {
    ++cursor_;
    for (;;) {
      char c = *cursor_;
      // A piece must close on its own line, in multi-line mode too.
      if (c == 0) {
        buffer[count] = 0;
        Print(vel::MSG_ERROR, "E0003: String is not terminated");
        return false;
      }
      if (c == pair[1]) {
        ++cursor_;
        break;
      }
      ++cursor_;
      if (escapes && c == '\\') {
        bool known = false;
        // The character after the backslash is taken here, so an escaped closing delimiter does
        // not end the string. An unknown one loses its backslash and stays: \q gives q.
        c = unescape(*cursor_, &known);
        if (!known) Print(vel::MSG_WARNING, "E0011: Undefined backslash sequence");
        if (*cursor_ == 0) {
          buffer[count] = 0;
          Print(vel::MSG_ERROR, "E0003: String is not terminated");
          return false;
        }
        ++cursor_;
      }
      if (count >= size - 1) {
        buffer[count] = 0;
        Print(vel::MSG_ERROR, "E0004: String is too long (max length: ", size, ")", nullptr);
        return false;
      }
      buffer[count++] = c;
    }
    if (!concatenate || !SkipSpaces() || *cursor_ != pair[0]) break;
  }
  buffer[count] = 0;
  return true;
}

std::int32_t FILE_TEXT_READER::ReadInt() {
  if (!SkipSpaces()) {
    Print(vel::MSG_ERROR, "E0010: Integer value expected");
    return 0;
  }
  // A leading 0 does not mean octal here: "010" is 10, but 8 in ReadUInt.
  bool hex = cursor_[0] == '0' && (cursor_[1] == 'x' || cursor_[1] == 'X');
  const char* digits = hex ? cursor_ + 2 : cursor_;
  const char* end = digits;
  std::int32_t value = text::toInt32(digits, &end, hex ? 16 : 10);
  if (end == digits) {
    Print(vel::MSG_ERROR, "E0011: Integer value expected");
    return 0;
  }
  cursor_ += end - cursor_;
  return value;
}

std::uint32_t FILE_TEXT_READER::ReadUInt() {
  if (!SkipSpaces()) {
    Print(vel::MSG_ERROR, "E0010: Integer value expected");
    return 0;
  }
  int base = 10;
  const char* digits = cursor_;
  if (cursor_[0] == '0' && (cursor_[1] == 'x' || cursor_[1] == 'X')) {
    base = 16;
    digits += 2;
  } else if (cursor_[0] == '0' && text::isDigit(cursor_[1])) {
    // "017" gives 15. A lone "0" stays decimal, as no digit follows it.
    base = 8;
    digits += 1;
  }
  const char* end = digits;
  std::uint32_t value = text::toUInt32(digits, &end, base);
  if (end == digits) {
    Print(vel::MSG_ERROR, "E0011: Integer value expected");
    return 0;
  }
  cursor_ += end - cursor_;
  return value;
}

double FILE_TEXT_READER::ReadFloat() {
  const char* end = cursor_;
  double value = SkipSpaces() ? text::toDouble(cursor_, &end) : 0.0;
  if (end == cursor_) {
    Print(vel::MSG_ERROR, "E0011: Floating point value expected");
    return 0.0;
  }
  cursor_ += end - cursor_;
  return value;
}

int FILE_TEXT_READER::ReadNumber(std::int32_t* intOut, double* floatOut) {
  if (!SkipSpaces()) {
    Print(vel::MSG_ERROR, "E0011: Floating point or integer value expected");
    return 2;
  }
  const char* end = cursor_;
  double real = text::toDouble(cursor_, &end);
  // Set for integers too: "12" gives 12.0 here and 12 in intOut. intOut is written for an integer
  // result only.
  if (floatOut) *floatOut = real;
  if (end == cursor_) return 2;
  bool isFloat = false;
  for (const char* p = cursor_; p <= end && *p && !isFloat; ++p) isFloat = *p == '.' || *p == 'e' || *p == 'E';
  const char* intEnd = cursor_;
  // An integer out of range saturates: 3000000000 returns 0 with 2147483647 in intOut, while
  // floatOut holds the full value.
  std::int32_t whole = isFloat ? 0 : text::toInt32(cursor_, &intEnd, 10);
  // What strtod takes beyond decimal digits ("0x1p3", "inf") is a float too,
  // never an integer 0 that leaves the cursor where it was.
  if (isFloat || intEnd != end) {
    cursor_ += end - cursor_;
    return 1;
  }
  if (intOut) *intOut = whole;
  cursor_ += intEnd - cursor_;
  return 0;
}

}  // namespace fs
