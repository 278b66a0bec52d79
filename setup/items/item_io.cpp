/*
 * Reads and writes the small pieces of item text: quoted strings, keyword lines and numbers. The
 * list writers build a whole line first and pass it to writeLine.
 */
#include "setup/items/item_io.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"

namespace gsf2::items {

bool readQuoted(fs::FILE_TEXT_READER* reader, char* buffer, int size) {
  return reader->ReadString(buffer, size, "\"\"", false);
}

bool formatFixed(char* out, int size, double value) {
  // to_chars adds no closing zero, hence the byte held back. It ignores the locale, so the decimal
  // point is always a dot: 0.1 becomes "0.100000".
  std::to_chars_result r = std::to_chars(out, out + size - 1, value, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return false;
  *r.ptr = 0;
  return true;
}

bool writeLine(fs::FILE_TEXT_WRITER* writer, const char* text) { return writer->Write(text) && writer->Write("\n"); }

bool writeInts(fs::FILE_TEXT_WRITER* writer, const char* prefix, const std::int32_t* values, int count) {
  std::string line = prefix;
  // "Spin" with 0 and 100 gives "Spin 0 100".
  for (int i = 0; i < count; ++i) line += " " + std::to_string(values[i]);
  return writeLine(writer, line.c_str());
}

bool writeFloats(fs::FILE_TEXT_WRITER* writer, const char* prefix, const float* values, int count) {
  std::string line = prefix;
  for (int i = 0; i < count; ++i) {
    char number[64];
    // Fails before anything of the line is written.
    if (!formatFixed(number, sizeof number, values[i])) return false;
    line += " ";
    line += number;
  }
  return writeLine(writer, line.c_str());
}

bool writeQuoted(fs::FILE_TEXT_WRITER* writer, const char* prefix, const char* text) {
  std::string line = prefix;
  line += " \"";
  line += text;
  line += "\"";
  return writeLine(writer, line.c_str());
}

}  // namespace gsf2::items
