#pragma once

#include <cstddef>
#include <cstdint>

#include "datacompile/rtti/rtti_record.h"

namespace datacompile {

class ImageRelocator;

// One object's visit during a relocation. The generated fix-up code of a type
// opens a child visit for each base and member of a compiled type, sets the
// visited type and object, and closes the visit, which reports it to its
// parent and, on the first visit of the type, builds the type's member chain.
class FieldVisitor {
 public:
  explicit FieldVisitor(FieldVisitor* parent) : relocator_(parent->relocator_), parent_(parent) {}
  FieldVisitor(const FieldVisitor&) = delete;
  FieldVisitor& operator=(const FieldVisitor&) = delete;

  // A null type (not registered) keeps the visit out of its parent's chain.
  void setType(RttiRecord* type, void* object) {
    type_ = type;
    object_ = static_cast<std::byte*>(object);
  }
  void close();

 private:
  friend class ImageRelocator;
  explicit FieldVisitor(ImageRelocator* relocator) : relocator_(relocator) {}

  ImageRelocator* relocator_;
  FieldVisitor* parent_ = nullptr;
  RttiRecord* type_ = nullptr;
  std::byte* object_ = nullptr;
  std::uint16_t head_ = kNoFieldNode;  // members collected so far, the latest first
};

}  // namespace datacompile
