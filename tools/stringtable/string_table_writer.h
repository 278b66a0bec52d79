#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The string-table tool's library: reads the text source of a language's
// table and writes "common.tbl" in either mode.
//
// Source: UTF-8, one entry a line, "KEY<TAB>TEXT" or "KEY:SUB<TAB>TEXT";
// blank lines and lines beginning with '#' are skipped, a final CR is
// dropped. KEY is a number (decimal or 0x hex), a quoted key text "..."
// (keyed by the CRC-32 of its Windows-1252 bytes, as the game looks it up),
// or u"..." for a source text (the CRC-32 of its UTF-16LE units, as the
// game translates it). SUB is a number. In TEXT, \n, \t and \\ stand for a
// line feed, a tab and a backslash.
namespace tools::stringtable {

struct SourceEntry {
  std::uint32_t key;
  std::uint32_t sub;
  std::u16string text;
  int line;
};

enum class Mode {
  kUtf16,     // version 3.2: UTF-16 texts read in place
  k8Bit,      // version 2.0: Windows-1252 texts with sub identifiers
  k8BitNoSub  // version 1.0: Windows-1252 texts, every sub identifier 0
};

struct WriteOptions {
  Mode mode = Mode::kUtf16;
  std::uint32_t keyStart = 0x5A3C96E1;
  std::uint32_t keyStep = 0x9E3779B9;
  std::u16string name;  // empty: the reader takes the file's name (UTF-16 mode)
};

// UTF-8 to UTF-16 (pairs above U+FFFF); false for malformed UTF-8.
bool utf8ToUtf16(std::string_view text, std::u16string* out);

// False with the first fault, "line N: ...", in error.
bool parseSource(std::string_view text, std::vector<SourceEntry>* out, std::string* error);

// The table's bytes. False with the reason when two entries share a key and
// sub identifier, a text does not fit the mode, or an 8-bit table would need
// sub identifiers it cannot hold.
bool buildTable(std::vector<SourceEntry> entries, const WriteOptions& options, std::vector<std::uint8_t>* out,
                std::string* error);

}  // namespace tools::stringtable
