#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/mem/allocation.h"
#include "core/mem/pool.h"

namespace ornd {

// Selects the constructor of the always-valid dummy of a kind.
struct StaticTag {};
inline constexpr StaticTag kStatic{};

// The pool every object of the debug-draw library lives in; empty while no
// manager exists.
const mem::PoolRef& libraryPool();
void setLibraryPool(const mem::PoolRef& pool);

// Root of everything the library allocates. A static object is a dummy: it
// joins no set or timed list and deletePrimitive leaves it alone.
class DummyBase {
 public:
  virtual ~DummyBase() = default;
  bool isStatic() const { return static_ != 0; }

 protected:
  explicit DummyBase(bool isStatic) : static_(isStatic ? 1 : 0) {}

 private:
  std::uint8_t static_;
};

class DummyCreator;
using DummyCreatorList = cstl::ExclusiveBidirectionalList<DummyCreator>;

// Makes and destroys the dummy of one kind while the manager exists. Every
// creator is a global object and joins the global list as it is built.
class DummyCreator : public DummyCreatorList::Item {
 public:
  DummyCreator();
  virtual ~DummyCreator();
  DummyCreator(const DummyCreator&) = delete;
  DummyCreator& operator=(const DummyCreator&) = delete;

  virtual void createDummy() = 0;
  virtual void destroyDummy() = 0;

  static DummyCreatorList& creators();
};

template <typename T>
class DummyHolder : public DummyCreator {
 public:
  void createDummy() override {
    if (!dummy) dummy = new (MEM_NEW_IN(libraryPool())) T(kStatic);
  }
  void destroyDummy() override {
    mem::deleteFromPool(dummy, libraryPool(), mem::ownCodeAddress());
    dummy = nullptr;
  }

  T* dummy = nullptr;
};

// Deletes a primitive (or timed entry) of the library; null and dummies are left alone.
void deletePrimitive(DummyBase* object);

// A new object of the library pool, or the kind's dummy when it cannot be had.
template <typename T, typename... Args>
T* createPrimitive(Args&&... args) {
  T* object = libraryPool() ? new (MEM_NEW_IN(libraryPool())) T(static_cast<Args&&>(args)...) : nullptr;
  return object ? object : T::dummy();
}

}  // namespace ornd
