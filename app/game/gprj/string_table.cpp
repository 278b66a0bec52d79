/*
 * Loads a scrambled table of texts, checks it as it goes, and answers lookups by key and sub
 * identifier with a binary search. Reader walks the chunks once, carrying one running unscrambling
 * state from the name to the texts, and fills the table directly; when it refuses, LoadImage
 * clears the table again. UTF-16 texts are unscrambled in place and handed out as pointers into
 * the image, while 8-bit texts are converted into texts8_. Either way the pointers given out last
 * only until Clear or the destructor.
 */
#include "app/game/gprj/string_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/game/gprj/string_table_format.h"
#include "core/crc/crc32.h"
#include "core/cstl/strings.h"
#include "core/vel/lang_cp.h"
#include "core/vel/output.h"
#include "datacompile/block/block.h"
#include "fs/drives/system.h"

namespace gprj {

namespace {

// Built from single bytes, because 8-bit chunks and entries follow each other unpadded and a field
// can start at an odd offset.
std::uint32_t read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void write16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The one order shared by the sort, the check of UTF-16 tables and the search in FindText; a
// change here must suit all three.
bool entryLess(const STRING_TABLE::Entry& a, const STRING_TABLE::Entry& b) {
  return a.key != b.key ? a.key < b.key : a.sub < b.sub;
}

// A byte range of the image that one text unscrambles in place.
struct Span {
  // end lies one past the terminator's last byte, so spans that only touch do not overlap.
  std::uint64_t begin, end;
};

}  // namespace

// One pass over the chunks of an image; the first broken rule ends it.
class STRING_TABLE::Reader {
 public:
  Reader(STRING_TABLE& table, const char* path) : t_(table), path_(path) {}

  bool run() {
    std::uint64_t offset = 0;
    // Rounding can carry offset past the size after the last chunk, which simply ends the loop. An
    // empty image skips it and is refused for having no name.
    while (offset < t_.size_ && !failed_) {
      if (t_.size_ - offset < tbl::kHeaderSize) return fail("a chunk header is cut off");
      const std::uint8_t* header = t_.image_ + offset;
      std::uint32_t kind = read32(header) - tbl::kTagBase;
      std::uint32_t size = read32(header + 4);
      // Compared with what is left, so no sum can overflow. The lower bound keeps the body length
      // from wrapping and makes every turn advance.
      if (size < tbl::kHeaderSize || size > t_.size_ - offset) return fail("a chunk size is below 8 or past the end");
      chunk(kind, offset + tbl::kHeaderSize, size - tbl::kHeaderSize);
      offset += size;
      // Uses the version as it stands after the chunk, so a version chunk's own end already
      // follows the mode it sets. A chunk ending at 30 continues at 32.
      if (tbl::isUtf16(t_.version_)) offset = (offset + 3) & ~std::uint64_t{3};
    }
    if (failed_) return false;
    if (!t_.name_) return fail("no name");
    if (!entriesSeen_ || t_.entries_.empty()) return fail("no entries");
    // UTF-16 texts wait until the walk is over, as they may lie anywhere and the name's span must
    // be known; 8-bit texts were already read within their chunk.
    if (wideEntries_) return unscrambleWideTexts();
    finishNarrowTexts();
    return true;
  }

 private:
  bool fail(const char* reason) {
    failed_ = true;
    vel::kernelLog().Print(vel::MSG_ERROR, "String table ", path_, " refused: ", reason);
    return false;
  }

  void chunk(std::uint32_t kind, std::uint64_t body, std::uint64_t length) {
    bool wide = tbl::isUtf16(t_.version_);
    switch (kind) {
      case tbl::kKindKey:
        if (length != tbl::kKeyChunkSize - tbl::kHeaderSize) return void(fail("a key chunk is not 16 bytes"));
        state_ = read32(t_.image_ + body);
        step_ = read32(t_.image_ + body + 4);
        return;
      // Governs only what follows. Until it comes the UTF-16 default holds, so an 8-bit file needs
      // this chunk before its name and entries.
      case tbl::kKindVersion:
        if (length != tbl::kVersionChunkSize - tbl::kHeaderSize) return void(fail("a version chunk is not 12 bytes"));
        t_.version_ = read32(t_.image_ + body);
        return;
      case tbl::kKindName:
        if (t_.name_) return void(fail("a second name"));
        wide ? wideName(body, length) : narrowName(body, length);
        return;
      case tbl::kKindEntries8:
        // A table of the other mode is passed over without being claimed, so a file may carry both
        // kinds.
        if (!wide) narrowEntries(body, length);
        return;
      case tbl::kKindEntries16:
        if (wide) wideEntries(body, length);
        return;
      default:
        fail("a chunk of unknown kind");
    }
  }

  // Only the low byte of the state is used, but the whole state steps on. With state 0x1FF and
  // step 3, 0x41 becomes 0xBE and the state 0x202.
  std::uint8_t unscramble8(std::uint8_t byte) {
    std::uint8_t plain = byte ^ static_cast<std::uint8_t>(state_);
    state_ += step_;
    return plain;
  }

  void narrowName(std::uint64_t body, std::uint64_t length) {
    std::string name;
    for (std::uint64_t i = 0;; ++i) {
      if (i == length) return void(fail("the name has no terminator in its chunk"));
      // Index 1024 may still be read, since it can hold the zero after 1024 characters; any other
      // byte there fails on the next turn.
      if (i > tbl::kMaxName8) return void(fail("the name is longer than 1024 characters"));
      std::uint8_t c = unscramble8(t_.image_[body + i]);
      if (c == 0) break;
      name.push_back(static_cast<char>(c));
    }
    toWide(name.c_str(), &t_.ownName_);
    t_.name_ = t_.ownName_.c_str();
  }

  // The units of a text at offset up to its zero, as the running state
  // unscrambles them; false when the image ends first. Nothing is written.
  bool measureWide(std::uint64_t offset, std::uint64_t limit, std::uint64_t* units) {
    // Works on a copy, so the caller's state stays put. The count includes the zero: a two-letter
    // text measures 3 units.
    std::uint32_t state = state_;
    for (std::uint64_t at = offset; at + 2 <= limit; at += 2) {
      std::uint16_t plain = read16(t_.image_ + at) ^ static_cast<std::uint16_t>(state);
      state += step_;
      if (plain == 0) {
        *units = (at - offset) / 2 + 1;
        return true;
      }
    }
    return false;
  }

  // XOR undoes itself, so a unit passed over twice would be scrambled again; each text must go
  // through here exactly once.
  void unscrambleWide(std::uint64_t offset, std::uint64_t units) {
    for (std::uint64_t i = 0; i < units; ++i) {
      std::uint8_t* p = t_.image_ + offset + 2 * i;
      write16(p, read16(p) ^ static_cast<std::uint16_t>(state_));
      state_ += step_;
    }
  }

  const char16_t* wideAt(std::uint64_t offset) const {
    return reinterpret_cast<const char16_t*>(t_.image_ + offset);
  }

  void wideName(std::uint64_t body, std::uint64_t length) {
    std::uint64_t units = 0;
    if (body % 2 != 0 || !measureWide(body, body + length, &units))
      return void(fail("the name has no terminator in its chunk"));
    unscrambleWide(body, units);
    // Recorded so that an entry's text lying over the name is refused later.
    spans_.push_back({body, body + 2 * units});
    // One unit is the zero alone. It has still moved the state on by one step.
    if (units > 1) {
      t_.name_ = wideAt(body);
      return;
    }
    // An empty name: the file's name without its extension.
    char name[vel::path::kMaxPath];
    vel::path::copyFileName(name, path_);
    // "common.tbl" gives "common"; a name whose only dot comes first is kept whole.
    if (char* dot = std::strrchr(name, '.'); dot && dot != name) *dot = '\0';
    toWide(name, &t_.ownName_);
    t_.name_ = t_.ownName_.c_str();
  }

  // Gives the conversion room for one unit per byte and a zero. A negative result becomes an empty
  // text, not a refusal.
  void toWide(const char* text, std::u16string* out) {
    out->resize(std::strlen(text) + 1);
    int n = t_.codePage_->ToUnicode(text, out->data(), static_cast<int>(out->size()));
    out->resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  }

  bool claimEntryTable() {
    if (entriesSeen_) return fail("a second entry table");
    entriesSeen_ = true;
    return true;
  }

  void narrowEntries(std::uint64_t body, std::uint64_t length) {
    if (!claimEntryTable()) return;
    if (length < 4) return void(fail("the entry count is cut off"));
    std::uint32_t count = read32(t_.image_ + body);
    bool subs = tbl::hasSubIds(t_.version_);
    std::uint64_t fixed = subs ? 10 : 6;
    // Dividing avoids overflow and bounds the reserve below by the chunk's real size. A body of 44
    // bytes with sub identifiers holds at most (44 - 4) / 10 = 4 entries.
    if (count > (length - 4) / fixed) return void(fail("more entries than the chunk holds"));
    std::uint64_t at = body + 4, end = body + length;
    t_.entries_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (end - at < fixed) return void(fail("an entry is cut off"));
      std::uint32_t key = read32(t_.image_ + at);
      std::uint32_t sub = subs ? read32(t_.image_ + at + 4) : 0;
      std::uint16_t textLength = read16(t_.image_ + at + fixed - 2);
      at += fixed;
      if (textLength > end - at) return void(fail("a text passes its chunk"));
      std::string text;
      bool ended = false;
      // Stops at the zero: bytes after it are skipped without moving the state. A length of 0
      // never finds a zero and is refused.
      for (std::uint16_t k = 0; k < textLength && !ended; ++k) {
        std::uint8_t c = unscramble8(t_.image_[at + k]);
        ended = c == 0;
        if (!ended) text.push_back(static_cast<char>(c));
      }
      if (!ended) return void(fail("a text has no terminator"));
      at += textLength;
      // The offset of the text in texts8_ until every text is there.
      std::u16string wide;
      toWide(text.c_str(), &wide);
      offsets8_.push_back(t_.texts8_.size());
      t_.texts8_.insert(t_.texts8_.end(), wide.begin(), wide.end());
      t_.texts8_.push_back(0);
      t_.entries_.push_back({key, sub, nullptr});
    }
  }

  void finishNarrowTexts() {
    // texts8_ no longer grows, so its addresses now hold. This must come before the sort, because
    // offsets8_ matches the entries only in file order.
    for (std::size_t i = 0; i < t_.entries_.size(); ++i) t_.entries_[i].text = t_.texts8_.data() + offsets8_[i];
    std::sort(t_.entries_.begin(), t_.entries_.end(), entryLess);
  }

  void wideEntries(std::uint64_t body, std::uint64_t length) {
    if (!claimEntryTable()) return;
    wideEntries_ = true;
    if (length < 8) return void(fail("the entry count is cut off"));
    std::uint32_t count = read32(t_.image_ + body);
    if (read32(t_.image_ + body + 4) != tbl::kEntrySize16) return void(fail("the entry size is not 12"));
    // Multiplied in 64 bits: in 32, a count of 0x15555556 times 12 would wrap to 8 and pass.
    if (std::uint64_t{count} * tbl::kEntrySize16 > length - 8) return void(fail("more entries than the chunk holds"));
    t_.entries_.reserve(count);
    offsets16_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = t_.image_ + body + 8 + std::uint64_t{i} * tbl::kEntrySize16;
      Entry entry{read32(e), read32(e + 4), nullptr};
      std::uint32_t offset = read32(e + 8);
      // Equal neighbours pass, as the order is strict; a search then finds the first of them.
      if (!t_.entries_.empty() && entryLess(entry, t_.entries_.back()))
        return void(fail("the entries are out of key order"));
      // Only the start is checked here; measureWide later makes sure the text ends inside the
      // image.
      if (offset % 2 != 0 || offset >= t_.size_) return void(fail("a text offset is odd or outside the file"));
      t_.entries_.push_back(entry);
      offsets16_.push_back(offset);
    }
  }

  // Every text is measured before any is written: two that overlap would
  // garble each other, so the file is refused instead.
  bool unscrambleWideTexts() {
    // Measuring moves state_ along, and the writing pass has to begin again from this same value.
    std::uint32_t start = state_;
    std::vector<std::uint64_t> units(offsets16_.size());
    for (std::size_t i = 0; i < offsets16_.size(); ++i) {
      if (!measureWide(offsets16_[i], t_.size_, &units[i])) return fail("a text has no terminator before the end");
      // The state runs on as if this text had been unscrambled.
      state_ += step_ * static_cast<std::uint32_t>(units[i]);
      spans_.push_back({offsets16_[i], offsets16_[i] + 2 * units[i]});
    }
    // Once sorted by start, comparing neighbours is enough to rule out every overlap. Spans
    // 100-106 and 106-110 pass, while two entries sharing one offset are refused.
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans_.size(); ++i)
      if (spans_[i].begin < spans_[i - 1].end) return fail("two texts overlap");
    state_ = start;
    for (std::size_t i = 0; i < offsets16_.size(); ++i) {
      unscrambleWide(offsets16_[i], units[i]);
      t_.entries_[i].text = wideAt(offsets16_[i]);
    }
    return true;
  }

  STRING_TABLE& t_;
  const char* path_;
  bool failed_ = false;
  bool entriesSeen_ = false;
  bool wideEntries_ = false;
  std::uint32_t state_ = 0;
  std::uint32_t step_ = 0;
  // Both offset lists run parallel to entries_ by index, in file order.
  std::vector<std::size_t> offsets8_;
  std::vector<std::uint32_t> offsets16_;
  std::vector<Span> spans_;
};

// The code page is kept as a pointer and not owned, so it must outlive the table.
STRING_TABLE::STRING_TABLE(const vel::LANG_CP* codePage)
    : codePage_(codePage ? codePage : &vel::globalCodePage()), version_(tbl::kVersionUtf16) {}

STRING_TABLE::~STRING_TABLE() { Clear(); }

// Keeps the code page, so the table can be loaded again afterwards.
void STRING_TABLE::Clear() {
  if (image_) datacompile::freeBlockAligned(image_);
  image_ = nullptr;
  size_ = 0;
  name_ = nullptr;
  ownName_.clear();
  entries_.clear();
  texts8_.clear();
  version_ = tbl::kVersionUtf16;
  path_[0] = '\0';
}

bool STRING_TABLE::Load(const char* path) {
  if (image_ || !path) return false;
  std::uint64_t size = 0;
  void* image = fs::System::LoadFile(path, nullptr, 0, &size);
  if (!image) return false;
  return LoadImage(image, size, path);
}

bool STRING_TABLE::LoadImage(void* image, std::uint64_t size, const char* path) {
  // The image is freed even when refused here, and the table already held stays as it was.
  if (image_) {
    datacompile::freeBlockAligned(image);
    return false;
  }
  image_ = static_cast<std::uint8_t*>(image);
  // A null image counts as size 0, so the reader refuses it without touching the pointer.
  size_ = image ? size : 0;
  // Must precede the reader, which names the path in its refusals and may derive the table's name
  // from it.
  cstl::copyStringBounded(path_, path ? path : "", sizeof path_);
  Reader reader(*this, path_);
  if (reader.run()) return true;
  Clear();
  return false;
}

const char16_t* STRING_TABLE::FindText(std::uint32_t key, std::uint32_t sub) const {
  Entry probe{key, sub, nullptr};
  // lower_bound gives the first entry not below the probe, which may be a different key, hence the
  // comparison after it.
  auto at = std::lower_bound(entries_.begin(), entries_.end(), probe, entryLess);
  return at != entries_.end() && at->key == key && at->sub == sub ? at->text : nullptr;
}

const char16_t* STRING_TABLE::FindTextByKey(const char* keyText) const {
  return keyText ? FindText(crc::crc32(keyText), 0) : nullptr;
}

const char16_t* STRING_TABLE::Translate(const char16_t* source) const {
  return source ? FindText(wideKey(source), 0) : nullptr;
}

const char* STRING_TABLE::GetText8(char* buffer, int size, std::uint32_t key, std::uint32_t sub) const {
  if (!buffer || size < 1) return buffer;
  // Emptied first, so a missing text leaves "" behind.
  buffer[0] = '\0';
  if (const char16_t* text = FindText(key, sub)) codePage_->FromUnicode(text, buffer, size);
  return buffer;
}

// Null hashes like an empty text, over zero bytes. "Hi" is hashed as the four bytes 48 00 69 00.
std::uint32_t wideKey(const char16_t* text) {
  // The units in memory are the little-endian bytes the keys are made of.
  static_assert(std::endian::native == std::endian::little);
  std::size_t n = 0;
  while (text && text[n]) ++n;
  return crc::crc32(text, n * sizeof(char16_t));
}

}  // namespace gprj
