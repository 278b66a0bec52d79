/*
 * Saves the registry of named option groups to a binary file and loads it back. Saving builds the
 * whole image in memory with the put functions, writes it to a temporary file and then swaps that
 * in for the old one. Loading runs a Reader over an OptionsSource, either a raw file slot or a
 * memory block, and stores values in the registry as it goes. The first failure stops the load and
 * what came before it stays. Both directions must agree on the field order.
 */
#include "app/game/vels/options_file.h"

#include <cstdio>
#include <cstring>

#include "core/vel/output.h"
#include "app/vels/options.h"
#include "core/cstl/strings.h"
#include "fs/raw/raw_file.h"

namespace vels {

namespace {

constexpr char kTag[4] = {'C', 'L', 'E', 'V'};
constexpr std::uint32_t kVersion = 0x00020000;
// Bounds the stack buffer in Reader::text, so a length from the file is checked against it before
// the bytes are read.
constexpr std::uint32_t kMaxTextLength = 256;
constexpr std::size_t kHeaderTextCapacity = sizeof(OPTION_REGISTRY::header1);
constexpr char kTempSuffix[] = ".tmp";

// The raw file's bytes; the size is taken once so a skip cannot pass the end.
class RawSlotSource : public OptionsSource {
 public:
  explicit RawSlotSource(fs::raw::Slot* slot) : slot_(slot), size_(fs::raw::size(slot)) {}
  bool read(void* buffer, std::uint32_t size) override {
    // Comparing with the bytes left avoids the wrap that position_ + size could suffer; position_
    // stays at or below size_, so the subtraction cannot wrap either. The position moves on after
    // a successful read alone.
    if (size > size_ - position_ || !fs::raw::read(slot_, buffer, size)) return false;
    position_ += size;
    return true;
  }
  bool skip(std::uint32_t size) override {
    // The seek takes a signed 32-bit distance, so a larger skip is refused before the cast.
    if (size > size_ - position_ || size > INT32_MAX) return false;
    if (!fs::raw::seek(slot_, static_cast<std::int32_t>(size), fs::raw::kSeekCurrent)) return false;
    position_ += size;
    return true;
  }
  std::uint32_t position() const override { return position_; }

 private:
  fs::raw::Slot* slot_;
  std::uint32_t size_;
  std::uint32_t position_ = 0;
};

// Writing.

void put16(std::vector<std::uint8_t>* out, std::uint16_t v) {
  // Shifting the value puts the low byte first whatever the byte order of the host.
  out->push_back(static_cast<std::uint8_t>(v));
  out->push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
}

void putBytes(std::vector<std::uint8_t>* out, const void* data, std::size_t size) {
  auto* bytes = static_cast<const std::uint8_t*>(data);
  // Null data is written as zeros, so the record still holds as many value bytes as its length
  // field promises.
  if (bytes)
    out->insert(out->end(), bytes, bytes + size);
  else
    out->insert(out->end(), size, 0);
}

void putText(std::vector<std::uint8_t>* out, const char* text, std::size_t capacity) {
  // Text that does not fit is cut to capacity - 1 characters. The stored length counts the zero:
  // "abc" gives the length 4, three characters and a zero, 8 bytes in total.
  std::size_t length = strnlen(text, capacity - 1);
  put32(out, static_cast<std::uint32_t>(length + 1));
  putBytes(out, text, length);
  out->push_back(0);
}

void putValue(std::vector<std::uint8_t>* out, const velsOPTION* o) {
  switch (o->type) {
    case kInteger:
    // Four bytes go out whatever the option's length field says, and Reader::value reads these two
    // types the same way.
    case kFloat: putBytes(out, &o->value.i, 4); break;
    case kString:
    case kBinary:
    case kVector2:
    case kVector3: putBytes(out, o->value.p, o->length); break;
    default: break;
  }
}

void putOption(std::vector<std::uint8_t>* out, velsOPTION* o) {
  // The callback runs before a byte of the record is written, so a value or length it updates is
  // what gets saved. It must not add or remove options in the group, whose count is already
  // written.
  if (o->callback) o->callback(o, kAboutToSave, nullptr);
  putBytes(out, kTag, 4);
  putText(out, o->name, kNameCapacity);
  put16(out, o->type);
  put16(out, o->length);
  put16(out, o->maxLength);
  put16(out, o->param1);
  putValue(out, o);
  // No extra bytes follow the value; the reader still expects this count.
  put32(out, 0);
}

// Reading.

class Reader {
 public:
  // Source and name are borrowed and must outlive the reader.
  Reader(OptionsSource& source, const char* name) : source_(source), name_(name ? name : "options") {}

  bool run();

 private:
  // The result is false in every case, so a caller can report and give up in one expression. The
  // position is the one reached by the last successful read or skip.
  bool fail(const char* reason) {
    char where[64];
    std::snprintf(where, sizeof where, " at byte %u", source_.position());
    vel::kernelLog().Print(vel::MSG_ERROR, "Options file ", name_, " refused: ", reason, where);
    return false;
  }
  bool u16(std::uint16_t* v, const char* what) {
    std::uint8_t b[2];
    if (!source_.read(b, 2)) return fail(what);
    *v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool u32(std::uint32_t* v, const char* what) {
    std::uint8_t b[4];
    if (!source_.read(b, 4)) return fail(what);
    *v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
  }
  bool tag(const char* what) {
    char t[4];
    if (!source_.read(t, 4)) return fail(what);
    // A cut-off tag and a wrong one are reported with the same reason.
    return std::memcmp(t, kTag, 4) == 0 || fail(what);
  }
  bool skipExtra() {
    std::uint32_t n;
    return u32(&n, "truncated extra bytes") && (source_.skip(n) || fail("extra bytes past the end"));
  }
  // A text of 1 to 256 bytes ending in its zero, kept in at most capacity - 1 characters.
  bool text(char* out, std::size_t capacity, const char* what) {
    std::uint32_t length;
    char buffer[kMaxTextLength];
    if (!u32(&length, what)) return false;
    if (length == 0 || length > kMaxTextLength) return fail("a text length outside 1 to 256");
    if (!source_.read(buffer, length)) return fail(what);
    if (buffer[length - 1] != '\0') return fail("a text without its terminating zero");
    // A text longer than the target is shortened here, not refused; the source has moved past the
    // full text already.
    cstl::copyStringBounded(out, buffer, capacity);
    return true;
  }
  bool group();
  bool option(OPTION_GROUP* group);
  // The value of a record, checked against its type; data gets L bytes (4 for types 1 and 4).
  bool value(std::uint16_t type, std::uint16_t length, std::vector<std::uint8_t>* data);

  OptionsSource& source_;
  const char* name_;
};

bool Reader::run() {
  OPTION_REGISTRY* root = registry();
  if (!root) return false;
  char t[4];
  if (!source_.read(t, 4)) return fail("no header");
  // writeOptions refuses a registry without this tag. It is set once four bytes could be read,
  // before they are compared.
  std::memcpy(root->tag, kTag, 4);
  if (std::memcmp(t, kTag, 4) != 0) return fail("not an options file");
  std::uint32_t version, groups;
  if (!u32(&version, "truncated header") || !text(root->header1, kHeaderTextCapacity, "truncated header") ||
      !text(root->header2, kHeaderTextCapacity, "truncated header") || !u32(&groups, "truncated header") ||
      !skipExtra())
    return false;
  // A group count larger than the file holds ends at the first tag that cannot be read.
  for (std::uint32_t i = 0; i < groups; ++i)
    if (!group()) return false;
  return true;
}

bool Reader::group() {
  char name[kNameCapacity];
  std::uint32_t options;
  if (!tag("a group record without its tag") || !text(name, sizeof name, "a truncated group name")) return false;
  // A group already registered under this name is reused, so the file's options merge into it;
  // otherwise it is added and then looked up.
  OPTION_GROUP* g = findOptionGroup(name);
  if (!g && addOptionGroup(name)) g = findOptionGroup(name);
  if (!g) return fail("no memory for a group");
  if (!u32(&options, "a truncated group record") || !skipExtra()) return false;
  for (std::uint32_t i = 0; i < options; ++i)
    if (!option(g)) return false;
  return true;
}

// The length field decides the size for strings and binary data alone. Integers and floats take 4
// bytes without looking at it, and a vector must state 8 or 12 exactly.
bool Reader::value(std::uint16_t type, std::uint16_t length, std::vector<std::uint8_t>* data) {
  std::uint32_t size = 0;
  switch (type) {
    case kUntyped: break;
    case kInteger:
    case kFloat: size = 4; break;
    case kString:
    case kBinary: size = length; break;
    case kVector2:
    case kVector3:
      if (length != (type == kVector2 ? 8 : 12)) return fail("a vector of the wrong length");
      size = length;
      break;
    default: return fail("an unknown option type");
  }
  data->resize(size);
  if (size && !source_.read(data->data(), size)) return fail("a truncated value");
  // The zero may stand anywhere within the bytes, and a string of length 0 passes with no bytes at
  // all.
  if (type == kString && size && !std::memchr(data->data(), 0, size)) return fail("a string without its terminator");
  return true;
}

bool Reader::option(OPTION_GROUP* group) {
  char name[kNameCapacity];
  std::uint16_t type, length, maxLength, param1;
  if (!tag("an option record without its tag") || !text(name, sizeof name, "a truncated option name") ||
      !u16(&type, "a truncated option record"))
    return false;
  // The first lookup does not create the option, which tells one already registered from one that
  // exists because of this file.
  velsOPTION* o = findOption(group, name, false);
  bool created = !o;
  if (created) {
    o = findOption(group, name, true);
    if (!o) return fail("no memory for an option");
    // Loaded, so later registration keeps the value.
    o->flags = 0;
  }
  // The value is read and checked even when it will not be stored, because the source must reach
  // the next record either way.
  std::vector<std::uint8_t> data;
  if (!u16(&length, "a truncated option record") || !u16(&maxLength, "a truncated option record") ||
      !u16(&param1, "a truncated option record") || !value(type, length, &data))
    return false;
  // A registered option of another type keeps its own value.
  bool keep = created || o->type == type;
  // With an integer registered and a string in the file, the store is skipped and loading goes on.
  if (keep && !setLoadedValue(o, type, length, maxLength, param1, data.data())) return fail("a value longer than its maximum length");
  return skipExtra();
}

}  // namespace

bool MemoryOptionsSource::read(void* buffer, std::uint32_t size) {
  if (size > size_ - position_) return false;
  // With size 0 the copy is left out, so an empty source may have a null data pointer.
  if (size) std::memcpy(buffer, data_ + position_, size);
  position_ += size;
  return true;
}

bool MemoryOptionsSource::skip(std::uint32_t size) {
  if (size > size_ - position_) return false;
  position_ += size;
  return true;
}

bool writeOptions(std::vector<std::uint8_t>* out) {
  OPTION_REGISTRY* root = registry();
  // A refusal comes before the clear, so the caller's bytes stay as they were.
  if (!root || std::memcmp(root->tag, kTag, 4) != 0) return false;
  out->clear();
  std::uint32_t groups = 0;
  // The count precedes the records in the file, so the list is walked once to count and again to
  // write.
  for (OPTION_GROUP* g = root->groups; g; g = g->next) ++groups;
  putBytes(out, kTag, 4);
  put32(out, kVersion);
  putText(out, root->header1, kHeaderTextCapacity);
  putText(out, root->header2, kHeaderTextCapacity);
  put32(out, groups);
  put32(out, 0);
  for (OPTION_GROUP* g = root->groups; g; g = g->next) {
    std::uint32_t options = 0;
    for (velsOPTION* o = g->first; o; o = o->next) ++options;
    putBytes(out, kTag, 4);
    putText(out, g->name, kNameCapacity);
    put32(out, options);
    put32(out, 0);
    for (velsOPTION* o = g->first; o; o = o->next) putOption(out, o);
  }
  return true;
}

int readOptions(OptionsSource& source, const char* name) { return Reader(source, name).run() ? 1 : 0; }

int saveOptionsFile(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (!path || !writeOptions(&bytes)) return 0;
  char temp[fs::raw::kPathCapacity];
  // A result as long as the buffer or longer means the name was cut, and writing to a shortened
  // path could hit another file.
  if (std::snprintf(temp, sizeof temp, "%s%s", path, kTempSuffix) >= static_cast<int>(sizeof temp)) return 0;
  fs::raw::Slot* slot = fs::raw::openWrite(temp);
  if (!slot) return 0;
  // The data is synced before the rename, so the final name does not come to stand for bytes that
  // are still unwritten.
  bool ok = fs::raw::write(slot, bytes.data(), static_cast<std::uint32_t>(bytes.size())) && fs::raw::sync(slot);
  // Close comes first in the expression so that the slot is released even after a failed write.
  ok = fs::raw::close(slot) && ok;
  ok = ok && fs::raw::replace(temp, path);
  if (!ok) {
    fs::raw::remove(temp);
    vel::kernelLog().Print(vel::MSG_ERROR, "Options file ", path, " could not be written");
  }
  return ok ? 1 : 0;
}

int loadOptionsFile(const char* path) {
  fs::raw::Slot* slot = path ? fs::raw::openRead(path) : nullptr;
  if (!slot) return 0;
  RawSlotSource source(slot);
  int result = readOptions(source, path);
  // The slot is closed whether or not the read succeeded; the source merely borrows it.
  fs::raw::close(slot);
  return result;
}

}  // namespace vels
