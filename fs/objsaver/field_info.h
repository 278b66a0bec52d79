#pragma once

#include <cstdint>

#include "fs/objsaver/layout_table.h"

namespace fs::object_saver {

class ObjWriter;
class ObjectInfo;
class UnionInfo;

// One entry of a field list, written in the target layout.
class FieldInfo {
 public:
  FieldInfo() = default;
  FieldInfo(const FieldInfo&) = delete;
  FieldInfo& operator=(const FieldInfo&) = delete;
  virtual ~FieldInfo() = default;

  virtual int GetAlignment(const LayoutTable&) { return 0; }
  virtual bool Write(ObjWriter& writer, const LayoutTable& table) = 0;
  // Patches what could only be known after every object was written.
  virtual bool FixUp(ObjWriter&) { return true; }
  virtual bool IsPolymorphicBase() { return false; }

  FieldInfo* next = nullptr;
};

// A singly linked list of fields that owns them.
struct FieldList {
  FieldList() = default;
  FieldList(FieldList&& other) noexcept : first(other.first), last(other.last) { other.first = other.last = nullptr; }
  FieldList(const FieldList&) = delete;
  FieldList& operator=(const FieldList&) = delete;
  ~FieldList();

  void append(FieldInfo* field);
  bool empty() const { return first == nullptr; }
  // The last field becomes the first.
  void rotateLastToFront();

  FieldInfo* first = nullptr;
  FieldInfo* last = nullptr;
};

// Pointers are not carried over: a zero of the target's pointer size.
class FieldInfoPointer : public FieldInfo {
 public:
  int GetAlignment(const LayoutTable& table) override;
  bool Write(ObjWriter& writer, const LayoutTable& table) override;
};

class FieldInfoArrayField : public FieldInfo {
 public:
  FieldInfoArrayField(const void* host, int kind, std::uint32_t count) : host_(host), kind_(kind), count_(count) {}
  int GetAlignment(const LayoutTable& table) override;
  bool Write(ObjWriter& writer, const LayoutTable& table) override;

 private:
  const void* host_;
  int kind_;
  std::uint32_t count_;
};

// A reference to another object: a zero placeholder, patched with the
// object's position once every object is written.
class FieldInfoObjectRef : public FieldInfo {
 public:
  explicit FieldInfoObjectRef(ObjectInfo* object) : object_(object) {}
  int GetAlignment(const LayoutTable& table) override;
  bool Write(ObjWriter& writer, const LayoutTable& table) override;
  // False when the object was never written: the reference would point nowhere.
  bool FixUp(ObjWriter& writer) override;

 private:
  ObjectInfo* object_;
  std::int64_t placeholder_ = -1;
};

class FieldInfoObjectEmd : public FieldInfo {
 public:
  explicit FieldInfoObjectEmd(ObjectInfo* object) : object_(object) {}
  int GetAlignment(const LayoutTable& table) override;
  bool Write(ObjWriter& writer, const LayoutTable& table) override;

 private:
  ObjectInfo* object_;
};

// A base object, written in place at the start of the derived one.
class FieldInfoObjectInh : public FieldInfo {
 public:
  explicit FieldInfoObjectInh(ObjectInfo* object) : object_(object) {}
  int GetAlignment(const LayoutTable& table) override;
  bool Write(ObjWriter& writer, const LayoutTable& table) override;
  bool IsPolymorphicBase() override;

 private:
  ObjectInfo* object_;
};

// The union's first member, then zeros up to its largest member, rounded up
// to the union's alignment.
class FieldInfoUnionEmd : public FieldInfo {
 public:
  explicit FieldInfoUnionEmd(UnionInfo* info) : union_(info) {}
  int GetAlignment(const LayoutTable& table) override;
  bool Write(ObjWriter& writer, const LayoutTable& table) override;
  // Only the member written has references to patch.
  bool FixUp(ObjWriter& writer) override;

 private:
  UnionInfo* union_;
};

class FieldInfoDummyAlign : public FieldInfo {
 public:
  explicit FieldInfoDummyAlign(int n) : n_(n) {}
  int GetAlignment(const LayoutTable&) override { return n_; }
  bool Write(ObjWriter& writer, const LayoutTable& table) override;

 private:
  int n_;
};

// The fields of an array, in order.
class FieldInfoGroup : public FieldInfo {
 public:
  explicit FieldInfoGroup(FieldList&& fields) : fields_(static_cast<FieldList&&>(fields)) {}
  int GetAlignment(const LayoutTable& table) override;
  bool Write(ObjWriter& writer, const LayoutTable& table) override;
  bool FixUp(ObjWriter& writer) override;

 private:
  FieldList fields_;
};

// Every field's fix-up, false when one fails.
bool fixUpAll(const FieldList& fields, ObjWriter& writer);

}  // namespace fs::object_saver
