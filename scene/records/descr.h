#pragma once

#include <cstdint>

#include "scene/records/ptr2ref_user.h"

namespace sei {

class USER;

// A record type's descriptor: its name (also the section type), its layout
// version, and a walk over its fields. Descriptors are stateless, and resolve
// plain section references themselves.
class DESCR_BASE : public PTR2REF_BEGIN_USER {
 public:
  // Only the low 16 bits count.
  virtual std::uint32_t version() const = 0;
  // False when records met with no consumer are ignored without a report.
  virtual bool OnIsImportRequired() const { return true; }
};

template <typename T>
class DESCR : public DESCR_BASE {
 public:
  using Record = T;
  // Calls the visitor's field operations for the fields of T in a fixed order.
  virtual void visit(USER* user, T* record) = 0;
};

// The section version word a record of the descriptor carries: the layout
// version in the high half, the native record size in the low one.
template <typename T>
std::uint32_t versionWord(const DESCR<T>& descriptor) {
  static_assert(sizeof(T) <= 0xFFFF, "a record size must fit the version word");
  return (descriptor.version() & 0xFFFFu) << 16 | static_cast<std::uint32_t>(sizeof(T));
}

}  // namespace sei
