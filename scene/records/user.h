#pragma once

#include <cstdint>

namespace sei {

class DESCR_BASE;
class PTR2REF_USER;

// A field visitor: a descriptor's visit calls one operation per field, by the
// field's kind. A count of -1 marks a single value, not an array.
class USER {
 public:
  explicit USER(std::uint32_t value) : value_(value) {}
  virtual ~USER() = default;

  virtual bool visitRaw(const char* name, void* field, int count) = 0;
  virtual bool visitInt8(const char* name, void* field, int count) = 0;
  virtual bool visitBool(const char* name, void* field) = 0;
  virtual bool visitInt16(const char* name, void* field, int count) = 0;
  virtual bool visitFloat(const char* name, void* field, int count) = 0;
  virtual bool visitUInt8(const char* name, void* field, int count) = 0;
  virtual bool visitUInt16(const char* name, void* field, int count) = 0;
  virtual bool visitUInt32(const char* name, void* field, int count) = 0;
  virtual bool visitVector(const char* name, void* field, int count) = 0;
  virtual bool visitInt32(const char* name, void* field, int count) = 0;
  virtual bool visitInt64(const char* name, void* field, int count) = 0;
  virtual bool visitUInt64(const char* name, void* field, int count) = 0;
  virtual bool visitDouble(const char* name, void* field, int count) = 0;
  virtual bool visitMatrix(const char* name, void* field, int count) = 0;
  virtual bool visitQuaternion(const char* name, void* field, int count) = 0;
  virtual bool visitFlag(const char* name, void* field, int bit) = 0;
  virtual bool visitText(const char* name, void* field, int capacity, int count) = 0;
  virtual bool visitBits(const char* name, void* field, int width, int count) = 0;
  virtual bool visitColor(const char* name, void* field, int count) = 0;
  virtual bool visitAngle(const char* name, void* field, int count) = 0;
  virtual bool visitSpline(const char* name, void* field, int size) = 0;
  virtual bool visitHandle(const char* name, void* field, int count) = 0;
  virtual bool visitEnum(const char* name, void* field, int size, int count) = 0;
  virtual bool visitRange(const char* name, void* field, int size, int count, int step) = 0;
  virtual bool visitCurve(const char* name, void* field, int size, int count, int step) = 0;
  virtual bool visitTable(const char* name, void* field, int size, int count, int step) = 0;
  virtual bool visitBlock(const char* name, void* field, int size, int count, int step) = 0;
  // Up to limit names of capacity bytes each, their number (at least
  // minimum when any) in the 32-bit count.
  virtual bool visitNameList(const char* name, void* field, int capacity, int minimum, int limit, void* count) = 0;
  // Reference fields, turned into pointers by the resolver.
  virtual bool visitReference(PTR2REF_USER* resolver, const char* name, void* field) = 0;
  virtual bool visitReferenceElement(PTR2REF_USER* resolver, int index, void* field) = 0;
  virtual bool visitOptionalReference(PTR2REF_USER* resolver, int ignored, void* field) = 0;
  virtual bool visitOptionalReferenceElement(PTR2REF_USER* resolver, int ignored, void* field) = 0;

  std::uint32_t value() const { return value_; }

 private:
  std::uint32_t value_;
};

// The visitor of an import: resolves the reference fields of one record. The
// first mandatory reference that cannot be resolved is reported and sets the
// error; the record's later references are then left alone.
class IMPORT_USER : public USER {
 public:
  IMPORT_USER(DESCR_BASE* descriptor, std::uint32_t tag) : USER(0), descriptor_(descriptor), tag_(tag) {}

  bool visitRaw(const char*, void*, int) override { return false; }
  bool visitInt8(const char*, void*, int) override { return true; }
  bool visitBool(const char*, void*) override { return false; }
  bool visitInt16(const char*, void*, int) override { return true; }
  bool visitFloat(const char*, void*, int) override { return true; }
  bool visitUInt8(const char*, void*, int) override { return true; }
  bool visitUInt16(const char*, void*, int) override { return true; }
  bool visitUInt32(const char*, void*, int) override { return true; }
  bool visitVector(const char*, void*, int) override { return true; }
  bool visitInt32(const char*, void*, int) override { return true; }
  bool visitInt64(const char*, void*, int) override { return false; }
  bool visitUInt64(const char*, void*, int) override { return false; }
  bool visitDouble(const char*, void*, int) override { return false; }
  bool visitMatrix(const char*, void*, int) override { return false; }
  bool visitQuaternion(const char*, void*, int) override { return false; }
  bool visitFlag(const char*, void*, int) override { return false; }
  // A text must end inside its field, and a name list's count must index no
  // name past its end: either sets the error (a record read past its field).
  bool visitText(const char* name, void* field, int capacity, int count) override;
  bool visitBits(const char*, void*, int, int) override { return false; }
  bool visitColor(const char*, void*, int) override { return false; }
  bool visitAngle(const char*, void*, int) override { return false; }
  bool visitSpline(const char*, void*, int) override { return false; }
  bool visitHandle(const char*, void*, int) override { return false; }
  bool visitEnum(const char*, void*, int, int) override { return false; }
  bool visitRange(const char*, void*, int, int, int) override { return false; }
  bool visitCurve(const char*, void*, int, int, int) override { return false; }
  bool visitTable(const char*, void*, int, int, int) override { return false; }
  bool visitBlock(const char*, void*, int, int, int) override { return false; }
  bool visitNameList(const char* name, void* field, int capacity, int minimum, int limit, void* count) override;
  bool visitReference(PTR2REF_USER* resolver, const char* name, void* field) override;
  bool visitReferenceElement(PTR2REF_USER* resolver, int index, void* field) override;
  bool visitOptionalReference(PTR2REF_USER* resolver, int ignored, void* field) override;
  bool visitOptionalReferenceElement(PTR2REF_USER* resolver, int ignored, void* field) override;

  bool error() const { return error_ != 0; }

 private:
  bool resolveOptional(PTR2REF_USER* resolver, void* field);

  DESCR_BASE* descriptor_;
  std::uint8_t error_ = 0;
  std::uint32_t tag_;
};

}  // namespace sei
