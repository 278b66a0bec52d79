#pragma once

#include <cstdint>

#include "app/ornp/collection.h"

namespace ornp {

class HDL_NAMED_VAR_COLLECTION;

// A provider of values looked up by name. The name is not copied: it must
// outlive the provider. Owned by its collection's table once it is in it;
// when the table is full it stays out, with no collection.
class HDL_NAMED_VAR {
 public:
  HDL_NAMED_VAR(const char* name, HDL_NAMED_VAR_COLLECTION* collection);
  HDL_NAMED_VAR(const HDL_NAMED_VAR&) = delete;
  HDL_NAMED_VAR& operator=(const HDL_NAMED_VAR&) = delete;
  virtual ~HDL_NAMED_VAR();

  virtual bool Access1(void* data, std::int32_t value);
  virtual bool Access2(void* data, std::int32_t value);
  virtual bool Access3(void* data, float value);
  virtual bool Access4(void* data, std::int32_t value);
  virtual bool Access5(void* data, std::int32_t value);
  virtual bool Access6(void* data, std::int32_t value);

  const char* GetName() const { return name_; }
  HDL_NAMED_VAR_COLLECTION* GetCollection() const { return collection_; }

 private:
  HDL_NAMED_VAR_COLLECTION* collection_;
  const char* name_;
};

class HDL_NAMED_VAR_COLLECTION : public COLLECTION<HDL_NAMED_VAR> {
 public:
  explicit HDL_NAMED_VAR_COLLECTION(std::int32_t capacity) : COLLECTION(capacity) {}
  const char* GetName() const override { return "Named Vars"; }

  // The first provider in slot order whose name equals this one, ignoring
  // ASCII letter case; null for a null name.
  HDL_NAMED_VAR* Find(const char* name) const;

  // The named provider's answer to the operation of the same number; false
  // when there is no such provider or the data pointer is null.
  bool Access1(const char* name, void* data, std::int32_t value);
  bool Access2(const char* name, void* data, std::int32_t value);
  bool Access3(const char* name, void* data, float value);
  bool Access4(const char* name, void* data, std::int32_t value);
  bool Access5(const char* name, void* data, std::int32_t value);
  bool Access6(const char* name, void* data, std::int32_t value);
};

// The game never creates it.
HDL_NAMED_VAR_COLLECTION* getNamedVarCollection();
bool createNamedVarCollection(std::int32_t capacity);
void destroyNamedVarCollection();

}  // namespace ornp
