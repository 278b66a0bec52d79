#pragma once

#include <cstdint>

namespace fs {
class FILE_TEXT_READER;
class FILE_TEXT_WRITER;
}  // namespace fs

// The small writes and reads of the dialog items' lines, numbers in the C
// locale whatever the process locale says.
namespace gsf2::items {

// A string between double quotes, without escapes; the reader reports why it fails.
bool readQuoted(fs::FILE_TEXT_READER* reader, char* buffer, int size);
// "%f" of the value.
bool formatFixed(char* out, int size, double value);
// The writer's line: the prefix, then the values, each after a blank, then "\n".
bool writeLine(fs::FILE_TEXT_WRITER* writer, const char* text);
bool writeInts(fs::FILE_TEXT_WRITER* writer, const char* prefix, const std::int32_t* values, int count);
bool writeFloats(fs::FILE_TEXT_WRITER* writer, const char* prefix, const float* values, int count);
// The prefix, a blank and the text in double quotes as it is.
bool writeQuoted(fs::FILE_TEXT_WRITER* writer, const char* prefix, const char* text);

}  // namespace gsf2::items
