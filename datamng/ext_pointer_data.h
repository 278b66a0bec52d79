#pragma once

#include <cstdint>
#include <tuple>

#include "datacompile/type/describe.h"

namespace datamng {

class ExtPointerEntry;

// A handle to named external data, one pointer wide: 0 none; bit 0 set, the
// address of static data; otherwise an entry of the name table on which the
// handle holds one reference. The handle stays valid whether or not its data
// is loaded, and resolves to null until it is.
//
// It is a compiled type: inside an image its slot is filled by the data-file
// loader before relocation, so relocation keeps the value, and releasing the
// image releases the handle.
class ExtPointerData {
 public:
  static constexpr const char* kRttiName = "datamng::ExtPointerData";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::kept(&ExtPointerData::value_));
  }
  static void undo(ExtPointerData* handle) { handle->setName(nullptr); }

  ExtPointerData() = default;
  explicit ExtPointerData(const char* name) { setName(name); }
  ExtPointerData(const ExtPointerData& other);
  ExtPointerData& operator=(const ExtPointerData& other);
  ~ExtPointerData() { setName(nullptr); }

  // Releases the current entry and binds the name's entry, created when the
  // name is new. A null name, or a table that cannot take the name, leaves 0.
  void setName(const char* name);
  void setStatic(const void* address);

  void* get() const;
  bool isResolved() const;
  // The entry's name; null for 0 and for static data.
  const char* getName() const;
  // Bytes of the resolved data; 0 when there is none or for static data.
  std::uint32_t getSize() const;

  bool isEmpty() const { return value_ == 0; }
  bool isStatic() const { return (value_ & kStaticBit) != 0; }
  ExtPointerEntry* entry() const;
  // Binds an entry found by the caller, adding a reference.
  void setEntry(ExtPointerEntry* entry);

 private:
  static constexpr std::uintptr_t kStaticBit = 1;

  std::uintptr_t value_ = 0;
};

// The typed form of a handle.
template <typename T>
class ExtPtr : public ExtPointerData {
 public:
  static constexpr const char* kRttiName = "datamng::ExtPtr";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ExtPointerData>);
  }

  using ExtPointerData::ExtPointerData;
  T* get() const { return static_cast<T*>(ExtPointerData::get()); }
};

}  // namespace datamng
