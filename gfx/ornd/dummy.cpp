#include "gfx/ornd/dummy.h"

namespace ornd {

namespace {
mem::PoolRef& poolSlot() {
  static mem::PoolRef pool;
  return pool;
}
}  // namespace

const mem::PoolRef& libraryPool() { return poolSlot(); }
void setLibraryPool(const mem::PoolRef& pool) { poolSlot() = pool; }

DummyCreator::DummyCreator() { creators().pushBack(this); }

DummyCreator::~DummyCreator() { creators().remove(this); }

DummyCreatorList& DummyCreator::creators() {
  // Built by the first creator, so it outlives them all.
  static DummyCreatorList list;
  return list;
}

void deletePrimitive(DummyBase* object) {
  if (!object || object->isStatic()) return;
  mem::deleteFromPool(object, libraryPool(), mem::ownCodeAddress());
}

}  // namespace ornd
