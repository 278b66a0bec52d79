#pragma once

#include "core/mem/pool.h"

namespace datamng {

// The pool of static data registered in the external-data table: it gives
// nothing and frees nothing, so unloading such data leaves it alone.
class DoNothingPool final : public mem::Pool {
 public:
  static const char kClassName[];

  DoNothingPool();
  const char* getClassName() const override { return kClassName; }

 protected:
  void* doAllocate(std::size_t, std::size_t, mem::CodeAddress, std::uint32_t) override { return nullptr; }
  void* doReallocate(void*, std::size_t, std::size_t, mem::CodeAddress, std::uint32_t) override { return nullptr; }
  void doFree(void*, mem::CodeAddress, std::uint32_t) override {}
};

// The process's one instance: built on first use and never destroyed, since
// references to it may be released at any point of the exit.
mem::Pool* getDoNothingPool();

}  // namespace datamng
