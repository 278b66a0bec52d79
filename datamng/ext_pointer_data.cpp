/*
 * Keeps a tagged word in step with the reference count of the table entry it may point at.
 * Rebinding counts the new entry, if there is one, then stores the value and releases the old
 * entry last. For reading, static addresses are unpacked here, while other values are asked of the
 * entry, which follows its redirects.
 */
#include "datamng/ext_pointer_data.h"

#include "datamng/ext_pointer_entry.h"
#include "datamng/ext_pointer_table.h"
#include "datacompile/type/compiled_type.h"

DATACOMPILE_REGISTER(datamng::ExtPointerData);
DATACOMPILE_REGISTER(datamng::ExtPtr<char>);

namespace datamng {

ExtPointerData::ExtPointerData(const ExtPointerData& other) : value_(other.value_) {
  if (ExtPointerEntry* e = entry()) e->addRef();
}

ExtPointerData& ExtPointerData::operator=(const ExtPointerData& other) {
  // Counted before the release, so self-assignment takes a count of 1 to 2 and back to 1 without
  // unloading.
  if (ExtPointerEntry* e = other.entry()) e->addRef();
  ExtPointerEntry* old = entry();
  value_ = other.value_;
  if (old) old->release();
  return *this;
}

// Null for static data as well as for 0, so callers need one test before touching a count.
ExtPointerEntry* ExtPointerData::entry() const {
  return value_ && !isStatic() ? reinterpret_cast<ExtPointerEntry*>(value_) : nullptr;
}

void ExtPointerData::setEntry(ExtPointerEntry* e) {
  if (e) e->addRef();
  ExtPointerEntry* old = entry();
  value_ = reinterpret_cast<std::uintptr_t>(e);
  if (old) old->release();
}

void ExtPointerData::setName(const char* name) {
  ExtPointerEntry* e = nullptr;
  if (name) {
    ExtPointerTable* table = ExtPointerTable::get();
    e = table ? table->findOrInsert(name) : nullptr;
    if (e) e->addRef();
  }
  // The new entry is counted first, so binding the same name again keeps its
  // data; the value changes before the release, which may unload data that
  // holds this very handle.
  ExtPointerEntry* old = entry();
  value_ = reinterpret_cast<std::uintptr_t>(e);
  if (old) old->release();
}

void ExtPointerData::setStatic(const void* address) {
  ExtPointerEntry* old = entry();
  // Bit 0 must be clear in the address: 0x1000 is stored as 0x1001, and get() flips the bit back.
  value_ = reinterpret_cast<std::uintptr_t>(address) | kStaticBit;
  if (old) old->release();
}

void* ExtPointerData::get() const {
  if (isStatic()) return reinterpret_cast<void*>(value_ ^ kStaticBit);
  ExtPointerEntry* e = entry();
  return e ? e->getData() : nullptr;
}

bool ExtPointerData::isResolved() const {
  if (isStatic()) return true;
  ExtPointerEntry* e = entry();
  return e && e->resolveBlock();
}

const char* ExtPointerData::getName() const {
  ExtPointerEntry* e = entry();
  return e ? e->name() : nullptr;
}

std::uint32_t ExtPointerData::getSize() const {
  ExtPointerEntry* e = entry();
  return e ? e->getSize() : 0;
}

}  // namespace datamng
