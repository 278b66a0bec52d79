/*
 * Turns the text source of a language into the bytes of a string table. parseSource splits the
 * text into lines and makes each one an entry with a numeric key, a sub identifier and unescaped
 * UTF-16 text. buildTable sorts the entries, refuses duplicates and hands them to the wide or the
 * narrow builder. Both write a version, a key, a name and an entries chunk in that order, and pass
 * the name and then the texts through one running scrambler, so the order of writing is part of
 * the format.
 */
#include "tools/stringtable/string_table_writer.h"

#include <algorithm>
#include <cstdlib>

#include "app/game/gprj/string_table_format.h"
#include "core/crc/crc32.h"
#include "core/vel/lang_cp.h"

namespace tools::stringtable {

namespace tbl = gprj::tbl;

namespace {

std::string lineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The copy gives strtoull the terminating zero that a view into a line lacks. Signs are refused
// because strtoull would accept them.
bool parseNumber(std::string_view text, std::uint32_t* out) {
  std::string s(text);
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (*end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<std::uint32_t>(v);
  return true;
}

// Windows-1252 bytes of a text; false when a character has none.
bool toCp1252(const std::u16string& text, std::string* out) {
  out->clear();
  const vel::LANG_CP& page = vel::globalCodePage();
  for (char16_t u : text) {
    char byte;
    // A zero is refused because it ends a text in the narrow table.
    if (u == 0 || !page.byteOf(u, &byte)) return false;
    out->push_back(byte);
  }
  return true;
}

// A backslash before anything but n or t gives that character itself, and a lone one at the end is
// kept. The single pass matters: two backslashes and an n become one backslash and an n, not a
// line feed.
std::u16string unescape(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char16_t next = text[++i];
    out.push_back(next == u'n' ? u'\n' : next == u't' ? u'\t' : next);
  }
  return out;
}

bool parseKey(std::string_view key, std::uint32_t* out, std::string* why) {
  bool wide = key.size() >= 3 && key[0] == 'u' && key[1] == '"';
  // Without its u the key looks like a plain quoted one, so the same quote checks serve both
  // forms.
  if (wide) key.remove_prefix(1);
  if (key.empty() || key[0] != '"') {
    if (parseNumber(key, out)) return true;
    *why = "the key is neither a number nor a quoted text";
    return false;
  }
  // A key of one quote character would otherwise pass as its own closing quote.
  if (key.size() < 2 || key.back() != '"') {
    *why = "the key text has no closing quote";
    return false;
  }
  std::u16string text;
  // The result can be ignored because parseSource has already checked the whole line, and cutting
  // at tabs and quotes splits no UTF-8 sequence.
  utf8ToUtf16(key.substr(1, key.size() - 2), &text);
  if (wide) {
    *out = crc::crc32(text.data(), text.size() * sizeof(char16_t));
    return true;
  }
  std::string bytes;
  if (!toCp1252(text, &bytes)) {
    *why = "the key text has a character outside Windows-1252";
    return false;
  }
  *out = crc::crc32(bytes.data(), bytes.size());
  return true;
}

bool parseLine(std::string_view line, int number, SourceEntry* entry, std::string* error) {
  // The first tab separates key and text; later tabs belong to the text.
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    *error = lineError(number, "no tab between the key and the text");
    return false;
  }
  std::string_view key = line.substr(0, tab);
  entry->sub = 0;
  entry->line = number;
  // The sub identifier follows the last ':' outside a quoted key.
  std::size_t colon = key.rfind(':');
  // A quote after the last colon means that the colon is inside the key text: "a:b" has no sub
  // identifier, while "a:b":3 has the key "a:b" and the sub identifier 3.
  if (colon != std::string_view::npos && key.find('"', colon) == std::string_view::npos) {
    if (!parseNumber(key.substr(colon + 1), &entry->sub)) {
      *error = lineError(number, "the sub identifier is not a number");
      return false;
    }
    key = key.substr(0, colon);
  }
  std::string why;
  if (!parseKey(key, &entry->key, &why)) {
    *error = lineError(number, why);
    return false;
  }
  std::u16string text;
  utf8ToUtf16(line.substr(tab + 1), &text);
  entry->text = unescape(text);
  // Both table forms end a text with a zero, so one inside it would cut it short.
  if (entry->text.find(u'\0') != std::u16string::npos) {
    *error = lineError(number, "the text holds a zero");
    return false;
  }
  return true;
}

// Writes the low byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>* out, std::uint16_t v) {
  out->push_back(static_cast<std::uint8_t>(v));
  out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void set32(std::vector<std::uint8_t>* out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Chunks are written as header, body, and then the size patched in.
std::size_t beginChunk(std::vector<std::uint8_t>* out, std::uint32_t kind) {
  std::size_t at = out->size();
  put32(out, tbl::kTagBase + kind);
  put32(out, 0);
  return at;
}
void endChunk(std::vector<std::uint8_t>* out, std::size_t at, bool align) {
  // The size includes the 8-byte header but not the padding, so it has to be set before the
  // padding is added. A wide name of two units takes 8 + 4 + 2 = 14 bytes: the size says 14 and
  // two zeros follow.
  set32(out, at + 4, static_cast<std::uint32_t>(out->size() - at));
  if (align)
    while (out->size() % 4) out->push_back(0);
}

// XORs each value with the low bits of a state that then advances by the step, wrapping at 32
// bits. With start 0x10 and step 1, two bytes 0x41 become 0x51 and 0x50. Repeating the same calls
// from the same start restores the values.
class Scrambler {
 public:
  Scrambler(std::uint32_t start, std::uint32_t step) : state_(start), step_(step) {}
  std::uint8_t byte(std::uint8_t b) {
    std::uint8_t s = b ^ static_cast<std::uint8_t>(state_);
    state_ += step_;
    return s;
  }
  // The state advances once for a 16-bit unit, not once for each of its bytes.
  std::uint16_t unit(std::uint16_t u) {
    std::uint16_t s = u ^ static_cast<std::uint16_t>(state_);
    state_ += step_;
    return s;
  }

 private:
  std::uint32_t state_, step_;
};

void putWide(std::vector<std::uint8_t>* out, const std::u16string& text, Scrambler& scrambler) {
  for (char16_t u : text) put16(out, scrambler.unit(u));
  // The terminator is scrambled too, so it moves the state on and need not be zero in the file.
  put16(out, scrambler.unit(0));
}

void putNarrow(std::vector<std::uint8_t>* out, const std::string& text, Scrambler& scrambler) {
  for (char c : text) out->push_back(scrambler.byte(static_cast<std::uint8_t>(c)));
  out->push_back(scrambler.byte(0));
}

// The start and the step are stored unscrambled, ahead of everything that is scrambled with them.
void writeHead(std::vector<std::uint8_t>* out, std::uint32_t version, const WriteOptions& options, bool align) {
  std::size_t at = beginChunk(out, tbl::kKindVersion);
  put32(out, version);
  endChunk(out, at, align);
  at = beginChunk(out, tbl::kKindKey);
  put32(out, options.keyStart);
  put32(out, options.keyStep);
  endChunk(out, at, align);
}

bool buildWide(const std::vector<SourceEntry>& entries, const WriteOptions& options, std::vector<std::uint8_t>* out) {
  Scrambler scrambler(options.keyStart, options.keyStep);
  writeHead(out, tbl::kVersionUtf16, options, true);
  std::size_t at = beginChunk(out, tbl::kKindName);
  putWide(out, options.name, scrambler);
  endChunk(out, at, true);
  at = beginChunk(out, tbl::kKindEntries16);
  put32(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, tbl::kEntrySize16);
  std::size_t table = out->size();
  // Room for all the records comes first, and the texts are appended behind it. The records are
  // addressed by index because appending may move the vector's storage.
  out->resize(table + entries.size() * tbl::kEntrySize16);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t e = table + i * tbl::kEntrySize16;
    set32(out, e, entries[i].key);
    set32(out, e + 4, entries[i].sub);
    // The offset counts from the start of the table, not of the chunk, and is taken just before
    // the text is appended.
    set32(out, e + 8, static_cast<std::uint32_t>(out->size()));
    putWide(out, entries[i].text, scrambler);
  }
  endChunk(out, at, true);
  return true;
}

// On failure the output may already hold the chunks written so far, so it is usable only when the
// result is true.
bool buildNarrow(const std::vector<SourceEntry>& entries, const WriteOptions& options, std::vector<std::uint8_t>* out,
                 std::string* error) {
  bool subs = options.mode == Mode::k8Bit;
  Scrambler scrambler(options.keyStart, options.keyStep);
  writeHead(out, subs ? tbl::kVersion8 : tbl::kVersion8NoSub, options, false);
  std::string name;
  if (!toCp1252(options.name, &name) || name.size() > tbl::kMaxName8) {
    *error = "the name does not fit an 8-bit table";
    return false;
  }
  std::size_t at = beginChunk(out, tbl::kKindName);
  putNarrow(out, name, scrambler);
  endChunk(out, at, false);
  at = beginChunk(out, tbl::kKindEntries8);
  put32(out, static_cast<std::uint32_t>(entries.size()));
  for (const SourceEntry& entry : entries) {
    std::string text;
    if (!subs && entry.sub != 0) {
      *error = lineError(entry.line, "a version 1 table has no sub identifiers");
      return false;
    }
    // The 16-bit length counts the terminator, so the longest text has 65534 bytes.
    if (!toCp1252(entry.text, &text) || text.size() + 1 > 0xFFFF) {
      *error = lineError(entry.line, "the text does not fit an 8-bit table");
      return false;
    }
    put32(out, entry.key);
    if (subs) put32(out, entry.sub);
    put16(out, static_cast<std::uint16_t>(text.size() + 1));
    putNarrow(out, text, scrambler);
  }
  endChunk(out, at, false);
  return true;
}

}  // namespace

bool utf8ToUtf16(std::string_view text, std::u16string* out) {
  // The smallest code point that needs each number of extra bytes. Anything below it is an
  // overlong form: C0 80 decodes to 0, which is less than 0x80, and is refused.
  static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  out->clear();
  bool ok = true;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<std::uint8_t>(text[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for one, two or three extra bytes. C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9.
    std::uint32_t cp = c & (0x7Fu >> (extra > 0 ? extra + 1 : 0));
    for (int k = 1; good && k <= extra; ++k) {
      auto next = static_cast<std::uint8_t>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      cp = cp << 6 | (next & 0x3F);
    }
    // Testing good first keeps an invalid lead byte, whose extra is -1, from indexing kLeast.
    good = good && cp >= kLeast[extra] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!good) {
      ok = false;
      out->push_back(0xFFFD);
      // Only one byte is skipped, so decoding resumes right after the bad one: C3 41 gives U+FFFD
      // and then A.
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
  return ok;
}

bool parseSource(std::string_view text, std::vector<SourceEntry>* out, std::string* error) {
  out->clear();
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Skipped lines are counted too, so that messages name the line as an editor shows it.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::u16string check;
    // The decoded text is dropped; this check is what lets parseLine ignore later conversion
    // results.
    if (!utf8ToUtf16(line, &check)) {
      *error = lineError(number, "not UTF-8");
      return false;
    }
    SourceEntry entry;
    if (!parseLine(line, number, &entry, error)) return false;
    out->push_back(std::move(entry));
  }
  return true;
}

bool buildTable(std::vector<SourceEntry> entries, const WriteOptions& options, std::vector<std::uint8_t>* out,
                std::string* error) {
  out->clear();
  if (entries.empty()) {
    *error = "a table needs at least one entry";
    return false;
  }
  // Sorting by key and then sub identifier brings duplicates together. Being stable, it keeps
  // equal entries in source order, so the message blames the later line and refers to the earlier
  // one.
  std::stable_sort(entries.begin(), entries.end(), [](const SourceEntry& a, const SourceEntry& b) {
    return a.key != b.key ? a.key < b.key : a.sub < b.sub;
  });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].key != entries[i - 1].key || entries[i].sub != entries[i - 1].sub) continue;
    *error = lineError(entries[i].line, "the same key and sub identifier as line " + std::to_string(entries[i - 1].line));
    return false;
  }
  if (options.mode == Mode::kUtf16) return buildWide(entries, options, out);
  return buildNarrow(entries, options, out, error);
}

}  // namespace tools::stringtable
