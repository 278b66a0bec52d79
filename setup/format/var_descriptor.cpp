/*
 * Converts setup variables between their text form and typed storage. A caller makes a variable
 * with CreateVariable, and its Read and Write then handle one element at a time. slotOf alone
 * decides which element an index reaches, and storedElements sizes the storage to match, so the
 * accessors rely on both agreeing. Read parses into locals and stores through Set at the end, so a
 * failure it detects leaves the element as it was. Write goes from the stored element to text,
 * with helpers shared by the float kinds and the quoted kinds.
 */
#include "setup/format/var_descriptor.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "datacompile/block/block.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"

namespace gsf2 {

namespace {

// "%.6f" in the C locale whatever the process locale says.
bool writeFloat(fs::FILE_TEXT_WRITER* writer, float value) {
  // The largest float needs a sign, 39 digits, a point and 6 decimals, 47 characters in all.
  // to_chars adds no terminator, so one byte is held back for it.
  char text[64];
  std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, static_cast<double>(value),
                                         std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return false;
  *r.ptr = 0;
  return writer->Write(text);
}

// "{a, b, ...}" with every number as "%f".
template <std::size_t N>
bool writeFloats(fs::FILE_TEXT_WRITER* writer, const std::array<float, N>& values) {
  if (!writer->Write("{")) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0 && !writer->Write(", ")) return false;
    if (!writeFloat(writer, values[i])) return false;
  }
  return writer->Write("}");
}

// '{' a ',' b ... '}'; every number is read even after misplaced punctuation,
// so the reader reports each fault.
template <std::size_t N>
bool readFloats(fs::FILE_TEXT_READER* reader, std::array<float, N>* values) {
  bool ok = reader->ExpectChar('{');
  // The first missing character ends the loop. For "{1 2}" the ',' check fails at '2', and the
  // closing brace is not looked for.
  for (std::size_t i = 0; i < N && ok; ++i) {
    if (i > 0) ok = reader->ExpectChar(',');
    if (ok) (*values)[i] = static_cast<float>(reader->ReadFloat());
  }
  return ok && reader->ExpectChar('}');
}

bool writeQuoted(fs::FILE_TEXT_WRITER* writer, const char* text) {
  return writer->WriteEscapedString(text ? text : "", true);
}

void copyPath(PATH* element, const char* path) {
  // Stops looking after 259 characters, so the terminator lands at index 259 at the latest. A null
  // path counts as length 0, which skips the copy and leaves an empty string.
  std::size_t length = path ? strnlen(path, kPathCapacity - 1) : 0;
  if (length > 0) std::memcpy(element->data(), path, length);
  (*element)[length] = 0;
}

}  // namespace

VAR_DESCRIPTOR::VAR_DESCRIPTOR(const char* name, int count) : count_(count) {
  if (name) std::snprintf(name_, sizeof name_, "%s", name);
}

// other is dereferenced at once, so it must not be null. It may be of a different kind, because
// only the base fields are used.
VAR_DESCRIPTOR::VAR_DESCRIPTOR(const VAR_DESCRIPTOR* other)
    : VAR_DESCRIPTOR(other->name_, other->count_) {
  noValue_ = other->noValue_;
}

bool VAR_DESCRIPTOR::IsValidIndex(int index) const { return slotOf(index) >= 0; }

// A single value (-1) needs one element, and so does a count of 0, although no index reaches that
// one. A count of 5000 is held to 1024.
std::size_t VAR_DESCRIPTOR::storedElements(int count) {
  if (count < 1) return 1;
  return static_cast<std::size_t>(count < kMaxElements ? count : kMaxElements);
}

int VAR_DESCRIPTOR::slotOf(int index) const {
  if (index == -1) return count_ == -1 ? 0 : -1;
  // The cast turns a negative index into a huge one, so -5 fails the first test. With a count of
  // -1 the second test refuses 0 and up, which leaves -1 as the only way to a single value.
  if (static_cast<unsigned>(index) > static_cast<unsigned>(kMaxElements) || index >= count_) return -1;
  // A count past the limit never reaches past the storage.
  return index < kMaxElements ? index : -1;
}

bool VAR_DESCRIPTOR_BOOL::Read(fs::FILE_TEXT_READER* reader, int index) {
  // The index is checked before the reader is touched, so a refused index consumes no input. The
  // other kinds keep the same order.
  if (slotOf(index) < 0) return false;
  return Set(index, reader->ReadInt() != 0 ? 1 : 0);
}

bool VAR_DESCRIPTOR_BOOL::Write(fs::FILE_TEXT_WRITER* writer, int index) const {
  std::uint8_t value = 0;
  return Get(index, &value) && writer->Write(value ? "1" : "0");
}

bool VAR_DESCRIPTOR_INT::Read(fs::FILE_TEXT_READER* reader, int index) {
  if (slotOf(index) < 0) return false;
  std::int32_t value = 0;
  // Set runs only after the whole expression was read, so a malformed one keeps the old value.
  return reader->ReadExpression(&value) && Set(index, value);
}

bool VAR_DESCRIPTOR_INT::Write(fs::FILE_TEXT_WRITER* writer, int index) const {
  std::int32_t value = 0;
  if (!Get(index, &value)) return false;
  // The longest value, -2147483648, takes 11 characters and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return writer->Write(text);
}

bool VAR_DESCRIPTOR_FLOAT::Read(fs::FILE_TEXT_READER* reader, int index) {
  if (slotOf(index) < 0) return false;
  return Set(index, static_cast<float>(reader->ReadFloat()));
}

bool VAR_DESCRIPTOR_FLOAT::Write(fs::FILE_TEXT_WRITER* writer, int index) const {
  float value = 0;
  return Get(index, &value) && writeFloat(writer, value);
}

template <class Derived, std::size_t N, int kType>
bool VAR_DESCRIPTOR_FLOATS<Derived, N, kType>::Read(fs::FILE_TEXT_READER* reader, int index) {
  std::array<float, N> value{};
  // The order matters: index first, then the numbers, and the element changes only after the
  // closing brace was found. The explicit this-> is needed because the base class depends on the
  // template parameters.
  return this->slotOf(index) >= 0 && readFloats(reader, &value) && this->Set(index, value);
}

template <class Derived, std::size_t N, int kType>
bool VAR_DESCRIPTOR_FLOATS<Derived, N, kType>::Write(fs::FILE_TEXT_WRITER* writer, int index) const {
  std::array<float, N> value{};
  return this->Get(index, &value) && writeFloats(writer, value);
}

// The bodies of Read and Write are visible only in this source file, so these instantiations
// supply them to the rest of the program. A new float kind needs a line here and a matching extern
// declaration in the header, or it will not link.
template class VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_R2DV, 2, VAR_TYPE_R2DV>;
template class VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_R3DV, 3, VAR_TYPE_R3DV>;
template class VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_RECT, 4, VAR_TYPE_RECT>;

// Three components are red, green and blue with alpha 0; four start with alpha.
bool VAR_DESCRIPTOR_ARGB::Read(fs::FILE_TEXT_READER* reader, int index) {
  if (slotOf(index) < 0 || !reader->ExpectChar('{')) return false;
  std::uint32_t parts[4] = {};
  int n = 0;
  for (;;) {
    // Only the low byte is kept, so 300 becomes 44 and -1 becomes 255.
    parts[n++] = static_cast<std::uint32_t>(reader->ReadInt()) & 0xFF;
    // Stops after four components to stay inside parts. A fifth one leaves its ',' unread, and the
    // check for '}' then fails on it.
    if (n == 4 || reader->PeekChar() != ',') break;
    reader->ReadChar();
  }
  if (n < 3) {
    // Called for its message alone. The loop ended early because the next character is not ',', so
    // this check fails and reports what stands there, such as the '}' of "{1, 2}".
    reader->ExpectChar(',');
    return false;
  }
  if (!reader->ExpectChar('}')) return false;
  // {0xFF, 300, 2, 3} gives 0xFF2C0203, and {1, 2, 3} gives 0x00010203.
  std::uint32_t colour = n == 4 ? parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]
                                : parts[0] << 16 | parts[1] << 8 | parts[2];
  return Set(index, colour);
}

bool VAR_DESCRIPTOR_ARGB::Write(fs::FILE_TEXT_WRITER* writer, int index) const {
  std::uint32_t c = 0;
  if (!Get(index, &c)) return false;
  char text[40];
  // Four components are written even when three were read, so {1, 2, 3} comes back with a leading
  // 0x00 and reads to the same colour. The text is 24 characters long.
  std::snprintf(text, sizeof text, "{0x%02X, 0x%02X, 0x%02X, 0x%02X}", c >> 24 & 0xFF, c >> 16 & 0xFF,
                c >> 8 & 0xFF, c & 0xFF);
  return writer->Write(text);
}

VAR_DESCRIPTOR_TEXT::VAR_DESCRIPTOR_TEXT(const char* name, int count)
    : VAR_DESCRIPTOR(name, count), values_(storedElements(count), nullptr) {}

// Takes the count but no strings, even when other is a TEXT variable. Clone is the way to copy the
// strings too.
VAR_DESCRIPTOR_TEXT::VAR_DESCRIPTOR_TEXT(const VAR_DESCRIPTOR* other)
    : VAR_DESCRIPTOR(other), values_(storedElements(other->GetCount()), nullptr) {}

VAR_DESCRIPTOR_TEXT::~VAR_DESCRIPTOR_TEXT() {
  for (char* text : values_) datacompile::freeBlock(text);
}

bool VAR_DESCRIPTOR_TEXT::Read(fs::FILE_TEXT_READER* reader, int index) {
  if (slotOf(index) < 0) return false;
  char text[kTextCapacity];
  // The buffer size includes the terminator, so 1023 characters is the longest text. The last
  // argument makes adjacent strings join, "ab" "cd" giving abcd; the path version passes false and
  // takes one string.
  return reader->ReadQuotedString(text, sizeof text, "\"\"", true) && Set(index, text);
}

bool VAR_DESCRIPTOR_TEXT::Write(fs::FILE_TEXT_WRITER* writer, int index) const {
  const char* text = nullptr;
  return Get(index, &text) && writeQuoted(writer, text);
}

VAR_DESCRIPTOR* VAR_DESCRIPTOR_TEXT::Clone() const {
  // Built from name and count rather than from this variable, which leaves noValue cleared.
  VAR_DESCRIPTOR_TEXT* copy = new (std::nothrow) VAR_DESCRIPTOR_TEXT(GetName(), GetCount());
  if (!copy) return nullptr;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (!values_[i]) continue;
    copy->values_[i] = datacompile::copyString(values_[i]);
    if (!copy->values_[i]) {
      // The destructor releases the strings copied so far, so a half-filled copy does not leak.
      delete copy;
      return nullptr;
    }
  }
  return copy;
}

// The variable still owns the string handed out. It stays valid until this element is set again or
// the variable is deleted.
bool VAR_DESCRIPTOR_TEXT::Get(int index, const char** out) const {
  int slot = slotOf(index);
  if (slot < 0 || !out) return false;
  *out = values_[slot];
  return true;
}

bool VAR_DESCRIPTOR_TEXT::Set(int index, const char* text) {
  int slot = slotOf(index);
  if (slot < 0) return false;
  char* copy = nullptr;
  if (text) {
    // A longer text could be written but never read back.
    if (strnlen(text, kTextCapacity) >= static_cast<std::size_t>(kTextCapacity)) return false;
    copy = datacompile::copyString(text);
    if (!copy) return false;
  }
  // The old string goes only after the new copy exists. That keeps the element intact on failure,
  // and lets text point at the stored string itself.
  datacompile::freeBlock(values_[slot]);
  values_[slot] = copy;
  return true;
}

VAR_DESCRIPTOR_FILE::VAR_DESCRIPTOR_FILE(const char* name, int count)
    : VAR_DESCRIPTOR(name, count), values_(storedElements(count), PATH{}) {}

VAR_DESCRIPTOR_FILE::VAR_DESCRIPTOR_FILE(const VAR_DESCRIPTOR* other)
    : VAR_DESCRIPTOR(other), values_(storedElements(other->GetCount()), PATH{}) {}

bool VAR_DESCRIPTOR_FILE::Read(fs::FILE_TEXT_READER* reader, int index) {
  if (slotOf(index) < 0) return false;
  char path[kPathCapacity];
  return reader->ReadQuotedString(path, sizeof path, "\"\"", false) && Set(index, path);
}

bool VAR_DESCRIPTOR_FILE::Write(fs::FILE_TEXT_WRITER* writer, int index) const {
  int slot = slotOf(index);
  // Writes straight from the stored element, which copyPath has terminated, so no buffer is
  // needed.
  return slot >= 0 && writeQuoted(writer, values_[slot].data());
}

VAR_DESCRIPTOR* VAR_DESCRIPTOR_FILE::Clone() const {
  VAR_DESCRIPTOR_FILE* copy = new (std::nothrow) VAR_DESCRIPTOR_FILE(GetName(), GetCount());
  // The paths are held by value, so assigning the vector gives the copy its own set.
  if (copy) copy->values_ = values_;
  return copy;
}

bool VAR_DESCRIPTOR_FILE::Get(int index, char* out) const {
  int slot = slotOf(index);
  if (slot < 0 || !out) return false;
  // A caller that passes the element's own storage already has the result. Otherwise only the
  // characters and the terminator are written, so the rest of the buffer stays untouched.
  if (out != values_[slot].data()) {
    PATH copy{};
    copyPath(&copy, values_[slot].data());
    std::memcpy(out, copy.data(), std::strlen(copy.data()) + 1);
  }
  return true;
}

bool VAR_DESCRIPTOR_FILE::Set(int index, const char* path) {
  int slot = slotOf(index);
  if (slot < 0) return false;
  // A path over 259 characters is cut, and the call still answers true; false means a refused
  // index.
  copyPath(&values_[slot], path);
  return true;
}

// The caller owns the result and releases it with delete. The count is not checked here: 0 or
// anything below -1 gives a variable that refuses every index.
VAR_DESCRIPTOR* CreateVariable(int type, const char* name, int count) {
  switch (type) {
    case VAR_TYPE_BOOL: return new (std::nothrow) VAR_DESCRIPTOR_BOOL(name, count);
    case VAR_TYPE_INT: return new (std::nothrow) VAR_DESCRIPTOR_INT(name, count);
    case VAR_TYPE_FLOAT: return new (std::nothrow) VAR_DESCRIPTOR_FLOAT(name, count);
    case VAR_TYPE_TEXT: return new (std::nothrow) VAR_DESCRIPTOR_TEXT(name, count);
    case VAR_TYPE_R2DV: return new (std::nothrow) VAR_DESCRIPTOR_R2DV(name, count);
    case VAR_TYPE_R3DV: return new (std::nothrow) VAR_DESCRIPTOR_R3DV(name, count);
    case VAR_TYPE_ARGB: return new (std::nothrow) VAR_DESCRIPTOR_ARGB(name, count);
    case VAR_TYPE_RECT: return new (std::nothrow) VAR_DESCRIPTOR_RECT(name, count);
    case VAR_TYPE_FILE: return new (std::nothrow) VAR_DESCRIPTOR_FILE(name, count);
    default: return nullptr;
  }
}

}  // namespace gsf2
