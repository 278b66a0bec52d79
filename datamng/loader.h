#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/array_runtime.h"
#include "datamng/data_file_header.h"

namespace datamng {

class ExtPointerData;
class IAllocatorMap;

// A loader of named data, seen from the one block that bears the file's own name.
class ILoader {
 public:
  virtual ~ILoader() = default;
  // False when the file has no block of its own name, or it is not loaded here.
  virtual bool getOwnBlock(void** data, std::uint32_t* size, std::uint32_t* rootOffset) = 0;
  virtual const cstl::ArrayRuntime<ExtPointerData*>* getOwnSlots() = 0;
};

// What every loader of data files keeps: the header and how to read it.
class BaseLoader : public ILoader {
 protected:
  explicit BaseLoader(IAllocatorMap* map) : map_(map) {}

  std::byte* headerBuffer_ = nullptr;
  DataFileHeader header_;
  IAllocatorMap* map_;
  bool swapped_ = false;
};

}  // namespace datamng
