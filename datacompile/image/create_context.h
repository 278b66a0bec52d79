#pragma once

#include <cstdint>

#include "core/mem/pool.h"

namespace datacompile {

// The pool that run-time objects built for loaded data objects come from, and
// one process-wide table of {data object, run-time object} pairs, so that parts
// pointing back at an object being built find it. A builder given no context
// makes one on its pool, registers what it creates before building the parts,
// and destroys the context at the end. A context marked for sharing asks the
// builders to hand out the loaded objects themselves instead of copies.
class CreateContext {
 public:
  static constexpr std::uint32_t kCapacity = 10240;
  static constexpr std::uint8_t kShare = 1;  // bit 0 of the flags

  explicit CreateContext(const mem::PoolRef& pool, std::uint8_t flags = 0) : flags_(flags), pool_(pool) {}
  // Empties the whole table.
  ~CreateContext();
  CreateContext(const CreateContext&) = delete;
  CreateContext& operator=(const CreateContext&) = delete;

  const mem::PoolRef& pool() const { return pool_; }
  bool shares() const { return (flags_ & kShare) != 0; }

  // False (and reported) when the table holds kCapacity pairs: the pair is not kept.
  bool registerInstance(const void* data, void* runtime);
  // The run-time object of the first pair for data, or null.
  void* findInstance(const void* data) const;
  static std::uint32_t instanceCount();

 private:
  std::uint8_t flags_;
  mem::PoolRef pool_;
};

}  // namespace datacompile
