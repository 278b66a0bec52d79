/*
 * Keeps primitives in a list that it draws in order, and keeps set names in a separate registry.
 * Membership is recorded twice, in the list and in the primitive's set pointer, and add, remove
 * and both destructors change the two together. The pointer is what makes a second add or a
 * foreign remove a no-op. Names are cut before they are hashed or compared, so a lookup and a
 * stored entry agree.
 */
#include "gfx/ornd/primitive_set.h"

#include <cstring>

#include "core/crc/crc32.h"
#include "core/cstl/strings.h"

namespace ornd {

Primitive::~Primitive() {
  if (!isStatic() && set) set->remove(this);
}

PrimitiveSet::~PrimitiveSet() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  while (Primitive* p = list_.head()) {
    // Cleared so that the primitive's destructor, if it runs later, does not call into a set that
    // is gone.
    p->set = nullptr;
    list_.remove(p);
  }
}

void PrimitiveSet::add(Primitive* primitive) {
  if (!primitive || primitive->isStatic() || primitive->set) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  primitive->set = this;
  list_.pushBack(primitive);
}

void PrimitiveSet::remove(Primitive* primitive) {
  if (!primitive || primitive->isStatic() || primitive->set != this) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  primitive->set = nullptr;
  list_.remove(primitive);
}

void PrimitiveSet::drawAll(const gfx::Camera* context) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (Primitive* p = list_.head(); p; p = p->nextItem()) p->draw(context);
}

std::uint32_t PrimitiveSet::size() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return list_.count();
}

namespace {

void cutName(const char* name, char (&out)[SetName::kMaxLength + 1]) {
  cstl::copyStringBounded(out, name, sizeof out);
}

}  // namespace

DefaultSet::~DefaultSet() {
  while (SetName* entry = names_.head()) {
    names_.remove(entry);
    mem::deleteFromPool(entry, libraryPool(), mem::ownCodeAddress());
  }
}

SetName* DefaultSet::find(const char* name) const {
  char cut[SetName::kMaxLength + 1];
  cutName(name, cut);
  std::uint32_t key = crc::crc32(cut);
  // Different names can share a CRC, so the text decides once the keys match.
  for (SetName* e = names_.head(); e; e = e->nextItem())
    if (e->key == key && std::strcmp(e->name, cut) == 0) return e;
  return nullptr;
}

bool DefaultSet::addName(const char* name) {
  if (find(name)) return true;
  // Without the pool there is no entry and the answer is false.
  SetName* entry = libraryPool() ? new (MEM_NEW_IN(libraryPool())) SetName() : nullptr;
  if (!entry) return false;
  cutName(name, entry->name);
  entry->key = crc::crc32(entry->name);
  names_.pushBack(entry);
  return true;
}

void DefaultSet::removeName(const char* name) {
  if (SetName* entry = find(name)) {
    names_.remove(entry);
    mem::deleteFromPool(entry, libraryPool(), mem::ownCodeAddress());
  }
}

bool DefaultSet::hasName(const char* name) const { return find(name) != nullptr; }

}  // namespace ornd
