#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"

namespace datamng {

struct ProviderBlock;

// One name of the table: counts the handles bound to it and points at the
// block registered under the name, or is redirected to other names by an
// alias (set by the loader) or a replacement (set by game code). An entry
// stays in the table for the table's life; its data comes and goes.
class ExtPointerEntry {
 public:
  // Alias and replacement chains longer than this are taken for a loop.
  static constexpr std::uint32_t kMaxRedirects = 64;

  const char* name() const { return name_; }
  std::uint32_t refCount() const { return count_; }

  void addRef() { ++count_; }
  // The last release destroys what the entry holds; the entry stays.
  void release();
  // Unloads the block and drops the alias and the replacement.
  void destroy();

  // The block the entry stands for, through its alias or else its replacement.
  ProviderBlock* resolveBlock() const;
  void* getData() const;
  std::uint32_t getSize() const;
  // Registers a block; a block registered before is unloaded.
  void setProvider(ProviderBlock* block);
  // Takes the own block back without unloading it.
  ProviderBlock* detachProvider();
  ProviderBlock* provider() const { return block_; }

  ExtPointerData& alias() { return alias_; }
  ExtPointerData& replacement() { return replacement_; }
  void clearCache() { cached_ = nullptr; }

 private:
  friend class ExtPointerTable;
  explicit ExtPointerEntry(char* name) : name_(name) {}
  ~ExtPointerEntry() = default;

  char* name_;
  // Set only while the entry resolves to its own block, the one case that
  // every change of the block passes through here.
  void* cached_ = nullptr;
  ProviderBlock* block_ = nullptr;
  ExtPointerData replacement_;
  ExtPointerData alias_;
  std::uint32_t count_ = 0;
};

}  // namespace datamng
