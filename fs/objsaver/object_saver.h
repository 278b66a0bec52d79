#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fs/objsaver/aggregate_info.h"
#include "fs/objsaver/layout_table.h"

namespace fs {
class FILE_BIN_WRITER;
}

namespace fs::object_saver {

class ObjWriter;

// Writes objects of this program in another platform's layout. The caller
// describes each object (bases, scalars, pointers, references, embedded
// objects, unions, bit fields, arrays) through the builder, then saves once.
// Objects are found by their host address and type id. Every builder call
// answers false, changing nothing, when it does not fit what is current.
//
// The image, for each top-level object in the order described: with headers
// u32 type id, u32 size (of what follows it to the object's end), u32
// alignment; then the object. Pointers are zeros; references hold the
// stream position of the referenced object's first byte as a 32-bit word.
class ObjectSaver {
 public:
  explicit ObjectSaver(const LayoutTable& table) : table_(table) {}
  ObjectSaver(const ObjectSaver&) = delete;
  ObjectSaver& operator=(const ObjectSaver&) = delete;

  // polymorphic is 0 or 1; the fourth argument is not used.
  bool BeginObject(int polymorphic, std::uintptr_t key, std::uint32_t typeId, std::uint32_t unused,
                   std::uint32_t userValue);
  bool EndBases(std::uintptr_t key);
  bool EndObject(std::uintptr_t key);
  // A base while the current object's bases are open, else an embedded object.
  bool AddObject(std::uintptr_t key, std::uint32_t typeId);
  bool AddObjectRef(std::uintptr_t key, std::uint32_t typeId);
  bool AddPointer();
  // Scalars are read from host in their kind's width (see layout_table.h)
  // when the image is saved, so they must stay alive until then.
  bool AddScalar(const void* host, int kind);
  bool AddScalars(const void* host, std::uint32_t count, int kind);
  // A reference to the scalars at host, which become an object of their own
  // (type id 0, keyed by host) written at the top level.
  bool AddScalarsByPointer(const void* host, std::uint32_t count, int kind);
  bool BeginUnion();
  // The member added last becomes the one written.
  bool SelectLastUnionMember();
  bool EndUnion();
  // The unit is an integer kind (0 to 7).
  bool BeginBitField(int unitKind);
  bool AddBits(std::uint64_t value, int bitCount);
  bool EndBitField();
  bool BeginArray();
  bool EndArray();
  bool HasObject(std::uintptr_t key, std::uint32_t typeId) const;
  // 0 when there is no such object, -1 before it was written.
  std::int64_t GetObjectPosition(std::uintptr_t key, std::uint32_t typeId) const;
  AggregateInfo* GetCurrent() const { return current_; }
  void SetCurrent(AggregateInfo* aggregate) { current_ = aggregate; }
  void Reset();

  // Once per description: a second save without Reset answers false. A
  // field that cannot be written, or a reference to an object that was not,
  // fails the save and leaves a partial image.
  bool save(FILE_BIN_WRITER* writer, bool withHeaders);

 private:
  ObjectInfo* find(std::uintptr_t key, std::uint32_t typeId) const;
  // The current object when it has this key.
  ObjectInfo* currentObject(std::uintptr_t key) const;
  bool isCurrent(AggregateInfo::Kind kind) const { return current_ && current_->kind == kind; }
  // Scalars, pointers and references go into an aggregate that takes members other than bits.
  bool takesFields() const;
  // Appends a field to the current aggregate, or frees it when there is none.
  bool addField(FieldInfo* field);
  // Ends the current member aggregate with a field for it in the enclosing one.
  bool closeInto(FieldInfo* field);
  bool objectPass(ObjWriter& writer, bool withHeaders);

  const LayoutTable& table_;
  std::vector<std::unique_ptr<ObjectInfo>> objects_;
  std::vector<std::unique_ptr<UnionInfo>> unions_;
  std::vector<std::unique_ptr<BitFieldInfo>> bitFields_;
  std::vector<std::unique_ptr<ArrayInfo>> arrays_;
  AggregateInfo* current_ = nullptr;
  bool saving_ = false;
};

}  // namespace fs::object_saver
