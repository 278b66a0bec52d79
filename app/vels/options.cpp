/*
 * Keeps named, typed settings in linked groups under one process-wide registry and tells an
 * option's callback when it is attached, written or about to be read. createRegistry has to
 * succeed first; without a registry, nothing can be added or found. A new option carries
 * kNeverWritten: defaults may fill it while that flag lasts, and the first write clears it. Named
 * reads and writes go through typed, which checks the type, and strings, binary data and vectors
 * live in blocks the option owns. Creating or freeing options and groups raises gLayoutVersion,
 * which tells OptionRef to look its name up again.
 */
#include "app/vels/options.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"

namespace vels {

namespace {

OPTION_REGISTRY* gRegistry = nullptr;
// Not linked into gRegistry->groups, so a walk of that list misses it and destroyRegistry has to
// clear it separately.
OPTION_GROUP* gDefaultGroup = nullptr;
// Compared for equality, not order. It is not reset with the registry, so an OptionRef held across
// a destroy and a new create still notices the change.
std::uint32_t gLayoutVersion = 0;

// Callers rely on the zeroing: it gives new options and groups null links, null values and the
// type kUntyped. Returns null when memory runs out.
void* allocZeroed(std::size_t size) {
  void* p = mem::systemDefaultPool()->allocate(size, 16, mem::ownCodeAddress(), mem::kKindRaw);
  if (p) std::memset(p, 0, size);
  return p;
}

void release(void* p) {
  if (p) mem::systemDefaultPool()->free(p, mem::ownCodeAddress(), mem::kKindRaw);
}

void layoutChanged() { ++gLayoutVersion; }

void copyName(char* dst, const char* name) { cstl::copyStringBounded(dst, name, kNameCapacity); }

// Tells whether the value union holds an owned pointer or the number itself. Without this test
// freeValue would hand an integer's bits to the allocator.
bool ownsBlock(const velsOPTION* o) {
  return o->type == kString || o->type == kBinary || o->type == kVector2 || o->type == kVector3;
}

// Has to run while the type still describes the old value, because ownsBlock reads it. Safe to
// repeat, since the pointer is nulled and release skips null.
void freeValue(velsOPTION* o) {
  if (ownsBlock(o)) release(o->value.p);
  o->value.p = nullptr;
  o->length = 0;
}

// A change of type drops the old value first, so an integer never reads a
// stale pointer and a block is never freed as the wrong kind.
void setType(velsOPTION* o, std::uint16_t type) {
  // An unchanged type keeps its value, so registering the same option twice does not wipe it.
  if (o->type == type) return;
  freeValue(o);
  o->type = type;
}

void notify(velsOPTION* o, std::uint32_t code, const void* value) {
  if (o->callback) o->callback(o, code, value);
}

// An integer travels inside the pointer itself, so -1 arrives as a pointer with all bits set and
// must not be dereferenced. A float arrives as an address, the block types as their block, which
// may be null.
const void* currentValue(const velsOPTION* o) {
  switch (o->type) {
    case kInteger: return reinterpret_cast<const void*>(static_cast<std::intptr_t>(o->value.i));
    case kFloat: return &o->value.f;
    default: return o->value.p;
  }
}

void* copyBlock(const void* data, std::size_t size) {
  // Zero bytes still allocate one, so a null result can only mean that memory ran out.
  void* p = allocZeroed(size ? size : 1);
  if (p && size) std::memcpy(p, data, size);
  return p;
}

// Named groups that do not exist fall back to the default group for reads and writes.
velsOPTION* lookup(const char* group, const char* name) {
  OPTION_GROUP* g = findOptionGroup(group);
  // Catches a group name that does not exist; a null name already yields the default group.
  // registerOption has no such fallback, so adding to an unknown group fails.
  if (!g) g = gDefaultGroup;
  return g ? findOption(g, name, false) : nullptr;
}

velsOPTION* typed(const char* group, const char* name, std::uint16_t type) {
  velsOPTION* o = lookup(group, name);
  // A wrong type is handled like a missing option, so callers may use the union member of the
  // requested type unchecked.
  if (!o || o->type != type) {
    optionNotFound(gRegistry, group, name);
    return nullptr;
  }
  return o;
}

// The one length rule of stored blocks: the length field is 16 bits; a string
// (counted with its terminator) longer than a maximum length that is set is
// refused, never cut; binary data is cut to its maximum length. False: refused.
bool fitLength(const velsOPTION* o, std::size_t* n) {
  // Cutting comes before the 16-bit check: with a maximum of 100, 70000 binary bytes become 100
  // and pass, while a string of that size is refused. A maximum of 0 means no limit for strings
  // but cuts binary data to nothing.
  if (o->type == kBinary && *n > o->maxLength) *n = o->maxLength;
  if (*n > 0xFFFF) return false;
  return o->type != kString || o->maxLength == 0 || *n <= o->maxLength;
}

// Replaces the owned value with a copy of n bytes (none for null data); false,
// with the old value kept, when the length rule refuses it or memory runs out.
bool storeBlock(velsOPTION* o, const void* data, std::size_t n) {
  void* copy = nullptr;
  if (data) {
    if (!fitLength(o, &n)) return false;
    // Copied before the old block is freed, so a failure leaves the option intact and data may
    // even point into the old value.
    copy = copyBlock(data, n);
    if (!copy) return false;
  } else {
    n = 0;
  }
  freeValue(o);
  o->value.p = copy;
  o->length = static_cast<std::uint16_t>(n);
  return true;
}

void freeOption(velsOPTION* o) {
  freeValue(o);
  release(o);
  // Counting the release matters even if a later option lands at the same address: the version
  // differs, so OptionRef looks again.
  layoutChanged();
}

velsOPTION* registerOption(const char* group, const char* name) {
  OPTION_GROUP* g = findOptionGroup(group);
  return g ? findOption(g, name, true) : nullptr;
}

bool allocVectorStorage(velsOPTION* o, std::size_t bytes) {
  if (!o->value.p) o->value.p = allocZeroed(bytes);
  return o->value.p != nullptr;
}

void written(velsOPTION* o) {
  // Cleared before the callback runs, so the callback already sees the option as written. From
  // here on setOptionDefault no longer changes the value.
  o->flags &= static_cast<std::uint16_t>(~kNeverWritten);
  notify(o, kWritten, currentValue(o));
}

}  // namespace

void optionNotFound(OPTION_REGISTRY*, const char*, const char*) {}

bool createRegistry() {
  if (gRegistry) return true;
  gRegistry = static_cast<OPTION_REGISTRY*>(allocZeroed(sizeof(OPTION_REGISTRY)));
  gDefaultGroup = static_cast<OPTION_GROUP*>(allocZeroed(sizeof(OPTION_GROUP)));
  // Either allocation may have failed; destroyRegistry frees whichever succeeded. The tag is not
  // set yet, so it skips the walk over groups.
  if (!gRegistry || !gDefaultGroup) {
    destroyRegistry();
    return false;
  }
  std::memcpy(gRegistry->tag, "CLEV", 4);
  gDefaultGroup->registry = gRegistry;
  layoutChanged();
  return true;
}

void destroyRegistry() {
  if (gRegistry && std::memcmp(gRegistry->tag, "CLEV", 4) == 0) removeAllOptionGroups();
  // Options go before the group that links them, as the list head lies in the group's memory.
  if (gDefaultGroup) clearOptionGroup(gDefaultGroup);
  release(gDefaultGroup);
  release(gRegistry);
  gDefaultGroup = nullptr;
  gRegistry = nullptr;
  layoutChanged();
}

OPTION_REGISTRY* registry() { return gRegistry; }
OPTION_GROUP* defaultGroup() { return gDefaultGroup; }

int addOptionGroup(const char* name) {
  if (!name || !gRegistry) return 0;
  // An existing group counts as success, so callers may add the same name repeatedly.
  if (findOptionGroup(name)) return 1;
  auto* g = static_cast<OPTION_GROUP*>(allocZeroed(sizeof(OPTION_GROUP)));
  if (!g) return 0;
  copyName(g->name, name);
  g->registry = gRegistry;
  g->next = gRegistry->groups;
  gRegistry->groups = g;
  layoutChanged();
  return 1;
}

OPTION_GROUP* findOptionGroup(const char* name) {
  if (!gRegistry) return nullptr;
  if (!name) return gDefaultGroup;
  for (OPTION_GROUP* g = gRegistry->groups; g; g = g->next)
    if (cstl::compareNoCase(g->name, name) == 0) return g;
  return nullptr;
}

velsOPTION* findOption(OPTION_GROUP* group, const char* name, bool create) {
  if (!name) return nullptr;
  if (!group) group = gDefaultGroup;
  if (!group) return nullptr;
  for (velsOPTION* o = group->first; o; o = o->next)
    if (cstl::compareNoCase(o->name, name) == 0) return o;
  if (!create) return nullptr;
  auto* o = static_cast<velsOPTION*>(allocZeroed(sizeof(velsOPTION)));
  if (!o) return nullptr;
  copyName(o->name, name);
  o->flags = kNeverWritten;
  o->group = group;
  // New options go to the head of the list, so getOptionByIndex counts from the newest: after
  // adding A, B and C, index 0 is C and index 2 is A.
  o->next = group->first;
  group->first = o;
  layoutChanged();
  return o;
}

velsOPTION* getOptionByIndex(const char* group, int index, std::uint16_t* type) {
  if (index < 0) return nullptr;
  OPTION_GROUP* g = findOptionGroup(group);
  if (!g) return nullptr;
  for (velsOPTION* o = g->first; o; o = o->next) {
    if (index-- == 0) {
      if (type) *type = o->type;
      return o;
    }
  }
  return nullptr;
}

velsOPTION* addOption(const char* group, const char* name) {
  velsOPTION* o = registerOption(group, name);
  // An existing option that had a type loses its value here, since setType frees it on the change.
  if (o) setType(o, kUntyped);
  return o;
}

namespace {

// Registers an option of a fixed-size type; vectors also get their storage.
velsOPTION* registerFixed(const char* group, const char* name, std::uint16_t type, std::uint16_t length) {
  velsOPTION* o = registerOption(group, name);
  if (!o) return nullptr;
  setType(o, type);
  o->length = length;
  bool vector = type == kVector2 || type == kVector3;
  // A vector that already has storage keeps it and its numbers. When storage cannot be allocated
  // the caller gets null.
  return !vector || allocVectorStorage(o, length) ? o : nullptr;
}

}  // namespace

velsOPTION* addIntOption(const char* group, const char* name) { return registerFixed(group, name, kInteger, 4); }

velsOPTION* addFloatOption(const char* group, const char* name) { return registerFixed(group, name, kFloat, 4); }

velsOPTION* addStringOption(const char* group, const char* name, std::uint16_t maxLength) {
  velsOPTION* o = registerOption(group, name);
  if (!o) return nullptr;
  // The new maximum applies even to a written option, but its stored text is neither checked
  // against it nor dropped. Type and length are reset only while the option was never written.
  o->maxLength = maxLength;
  if (o->flags & kNeverWritten) {
    setType(o, kString);
    o->length = 0;
  }
  return o;
}

velsOPTION* addBinaryOption(const char* group, const char* name, std::uint16_t maxLength) {
  velsOPTION* o = registerOption(group, name);
  if (!o) return nullptr;
  // Once written, a binary option keeps its earlier maximum length as well as its type and data.
  if (o->flags & kNeverWritten) {
    o->maxLength = maxLength;
    setType(o, kBinary);
    o->length = 0;
  }
  return o;
}

velsOPTION* addVector2Option(const char* group, const char* name) {
  return registerFixed(group, name, kVector2, 8);
}

velsOPTION* addVector3Option(const char* group, const char* name) {
  return registerFixed(group, name, kVector3, 12);
}

void setOptionDefault(velsOPTION* o, std::int32_t value) {
  if (!o) return;
  if (o->type == kInteger) {
    // Recorded even after a write, so the default stays known beside the current value. Only a
    // never-written option also takes it as its value.
    o->intDefault = value;
    o->flags |= kHasIntDefault;
  }
  if (!(o->flags & kNeverWritten)) return;
  if (o->type == kInteger) o->value.i = value;
  notify(o, kWritten, currentValue(o));
}

void setOptionDefault(velsOPTION* o, const char* value) {
  if (!o || !(o->flags & kNeverWritten) || o->type != kString) return;
  // The terminator is counted, so "abc" stores 4 bytes. A null default drops the value and sets
  // the length to 0. The option stays never written, so a later default can replace this one.
  if (!storeBlock(o, value, value ? std::strlen(value) + 1 : 0)) return;
  notify(o, kWritten, currentValue(o));
}

void setOptionDefault(velsOPTION* o, std::uint16_t size, const void* data) {
  if (!o || !(o->flags & kNeverWritten) || o->type != kBinary) return;
  if (!storeBlock(o, size ? data : nullptr, size)) return;
  notify(o, kWritten, currentValue(o));
}

void setOptionDefault(velsOPTION* o, double value) {
  if (!o || !(o->flags & kNeverWritten) || o->type != kFloat) return;
  o->value.f = static_cast<float>(value);
  notify(o, kWritten, currentValue(o));
}

void setOptionDefault(velsOPTION* o, const std::uint32_t* values) {
  if (!o || !(o->flags & kNeverWritten) || !values || !o->value.p) return;
  if (o->type != kVector2 && o->type != kVector3) return;
  // Copies the option's own length, which registerFixed sets to 8 for two components and 12 for
  // three.
  std::memcpy(o->value.p, values, o->length);
  notify(o, kWritten, currentValue(o));
}

void setOptionCallback(velsOPTION* o, std::uint16_t flags, std::uint16_t p1, std::uint16_t p2,
                       OptionCallback callback) {
  if (!o) return;
  // Flags are added to those present; earlier ones, kNeverWritten included, stay set.
  o->flags |= flags;
  o->param1 = p1;
  o->param2 = p2;
  o->callback = callback;
  notify(o, kAttached, nullptr);
  // An option written before the callback was attached is reported now, after kAttached, so the
  // callback does not miss its value.
  if (!(o->flags & kNeverWritten)) notify(o, kWritten, currentValue(o));
}

std::uint32_t callOptionCallback(const char* group, const char* name, std::uint32_t code, const void* value) {
  velsOPTION* o = lookup(group, name);
  return (o && o->callback) ? o->callback(o, code, value) : 0;
}

namespace {
// A non-zero return means the callback supplied the value in out itself, and the getters then
// leave the stored value unread.
bool callbackFilled(velsOPTION* o, void* out) { return o->callback && o->callback(o, kAboutToRead, out) != 0; }
}  // namespace

int getIntOption(const char* group, const char* name, std::int32_t* out) {
  velsOPTION* o = typed(group, name, kInteger);
  if (!o) return 0;
  if (!callbackFilled(o, out)) *out = o->value.i;
  return 1;
}

int readIntOption(velsOPTION* o, std::int32_t* out) {
  if (!o || o->type != kInteger) return 0;
  if (!callbackFilled(o, out)) *out = o->value.i;
  return 1;
}

int getFloatOption(const char* group, const char* name, float* out) {
  velsOPTION* o = typed(group, name, kFloat);
  if (!o) return 0;
  if (!callbackFilled(o, out)) *out = o->value.f;
  return 1;
}

int getStringOption(const char* group, const char* name, char* buffer, std::uint32_t size) {
  velsOPTION* o = typed(group, name, kString);
  if (!o) return 0;
  // The callback is asked even for size 0, but nothing may be written after that: size - 1 would
  // wrap around.
  if (callbackFilled(o, buffer) || size == 0) return 1;
  // The length includes the terminator. "abc" (4) read into 3 bytes copies "abc" and then
  // overwrites the last byte, giving "ab"; into 10 bytes it copies all 4. No stored value reads as
  // an empty string.
  std::uint32_t n = o->value.p ? (size < o->length ? size : o->length) : 0;
  if (n) std::memcpy(buffer, o->value.p, n);
  buffer[n < size ? n : size - 1] = '\0';
  buffer[size - 1] = '\0';
  return 1;
}

int getBinaryOption(const char* group, const char* name, void* buffer, std::uint32_t* size) {
  velsOPTION* o = typed(group, name, kBinary);
  if (!o) return 0;
  if (callbackFilled(o, buffer)) return 1;
  // On entry *size is the buffer's capacity, on return the bytes copied. Longer data is cut
  // without an error.
  std::uint32_t n = o->value.p ? (*size < o->length ? *size : o->length) : 0;
  if (n) std::memcpy(buffer, o->value.p, n);
  *size = n;
  return 1;
}

namespace {

int readVector(const char* group, const char* name, std::uint16_t type, std::uint32_t* out, std::size_t bytes) {
  velsOPTION* o = typed(group, name, type);
  if (!o) return 0;
  if (!callbackFilled(o, out) && o->value.p) std::memcpy(out, o->value.p, bytes);
  return 1;
}

int writeVector(const char* group, const char* name, std::uint16_t type, const std::uint32_t* values,
                std::size_t bytes) {
  velsOPTION* o = typed(group, name, type);
  if (!o || !o->value.p) return 0;
  std::memcpy(o->value.p, values, bytes);
  written(o);
  return 1;
}

}  // namespace

int getVector2Option(const char* group, const char* name, std::uint32_t out[2]) {
  return readVector(group, name, kVector2, out, 8);
}

int getVector3Option(const char* group, const char* name, std::uint32_t out[3]) {
  return readVector(group, name, kVector3, out, 12);
}

int writeIntOption(const char* group, const char* name, std::int32_t value) {
  velsOPTION* o = typed(group, name, kInteger);
  if (!o) return 0;
  o->value.i = value;
  written(o);
  return 1;
}

int writeFloatOption(const char* group, const char* name, float value) {
  velsOPTION* o = typed(group, name, kFloat);
  if (!o) return 0;
  o->value.f = value;
  written(o);
  return 1;
}

int writeStringOption(const char* group, const char* name, const char* value) {
  velsOPTION* o = typed(group, name, kString);
  // A null value clears the string and still counts as a write. A refused value leaves the old
  // one, sends no callback and does not clear kNeverWritten.
  if (!o || !storeBlock(o, value, value ? std::strlen(value) + 1 : 0)) return 0;
  written(o);
  return 1;
}

int writeBinaryOption(const char* group, const char* name, const void* data, std::uint32_t size) {
  // Null data does not clear the option, unlike in writeStringOption; it is reported through
  // optionNotFound and fails.
  velsOPTION* o = data ? typed(group, name, kBinary) : nullptr;
  if (!o) {
    if (!data) optionNotFound(gRegistry, group, name);
    return 0;
  }
  if (!storeBlock(o, data, size)) return 0;
  written(o);
  return 1;
}

int writeVector2Option(const char* group, const char* name, const std::uint32_t values[2]) {
  return writeVector(group, name, kVector2, values, 8);
}

int writeVector3Option(const char* group, const char* name, const std::uint32_t values[3]) {
  return writeVector(group, name, kVector3, values, 12);
}

void removeOption(const char* group, const char* name) {
  OPTION_GROUP* g = findOptionGroup(group);
  if (!g || !name) return;
  // Walks the links rather than the options, so removing the first one updates group->first with
  // no special case.
  for (velsOPTION** link = &g->first; *link; link = &(*link)->next) {
    if (cstl::compareNoCase((*link)->name, name) == 0) {
      velsOPTION* o = *link;
      *link = o->next;
      freeOption(o);
      return;
    }
  }
}

void clearOptionGroup(OPTION_GROUP* group) {
  if (!group) return;
  velsOPTION* o = group->first;
  while (o) {
    // Read before freeOption releases the memory that holds it.
    velsOPTION* next = o->next;
    freeOption(o);
    o = next;
  }
  group->first = nullptr;
}

void removeAllOptionGroups() {
  if (!gRegistry) return;
  OPTION_GROUP* g = gRegistry->groups;
  while (g) {
    OPTION_GROUP* next = g->next;
    clearOptionGroup(g);
    release(g);
    g = next;
  }
  gRegistry->groups = nullptr;
  // Needed besides the counts from freeOption, because empty groups disappear without freeing an
  // option. The default group is untouched.
  layoutChanged();
}

std::uint32_t optionLayoutVersion() { return gLayoutVersion; }

velsOPTION* OptionRef::get() {
  // A null result is cached too, so a missing option costs no search until the layout changes.
  // looked_ forces the first lookup even when the version is still 0.
  if (!looked_ || version_ != gLayoutVersion) {
    option_ = lookup(group_, name_);
    version_ = gLayoutVersion;
    looked_ = true;
  }
  return option_;
}

bool setLoadedValue(velsOPTION* o, std::uint16_t type, std::uint16_t length, std::uint16_t maxLength,
                    std::uint16_t param1, const void* data) {
  if (!o) return false;
  setType(o, type);
  // Set before storeBlock, whose length rule reads it. If that refuses the value, the type,
  // maximum length and parameter 1 have already changed.
  o->maxLength = maxLength;
  o->param1 = param1;
  if (!ownsBlock(o)) {
    // Integer and float share the same four bytes of the union, so one copy serves both. An
    // untyped option does not read data at all.
    if (type == kInteger || type == kFloat) std::memcpy(&o->value.i, data, sizeof o->value.i);
    o->length = length;
    return true;
  }
  return storeBlock(o, length ? data : nullptr, length);
}

}  // namespace vels
