#pragma once

#include <cstdint>

namespace datamng {

class AsyncFileLoader;
class IAllocatorMap;
struct ProviderBlock;

// Loads the names one loader's references stand for, step by step.
class IExtPtrLoader {
 public:
  virtual ~IExtPtrLoader() = default;
  virtual void step() = 0;
  virtual void releaseSubLoader() = 0;
  virtual std::uint32_t getState() const = 0;
};

// Loads what the handles of one block name, in slot order, one file at a
// time: a referenced file is loaded whole, with its own references, before
// the next slot is looked at.
class AsyncAutoPtrLoader final : public IExtPtrLoader {
 public:
  enum State : std::uint32_t { kWorking = 0, kDone = 1, kFailed = 2 };

  // nesting: how many loaders wait above the files this one starts.
  AsyncAutoPtrLoader(ProviderBlock* block, IAllocatorMap* map, std::uint32_t nesting);
  ~AsyncAutoPtrLoader() override;

  void step() override;
  void releaseSubLoader() override;
  std::uint32_t getState() const override { return state_; }
  AsyncFileLoader* subLoader() const { return sub_; }

 private:
  std::uint32_t cursor_ = 0;
  AsyncFileLoader* sub_ = nullptr;
  std::uint32_t state_;
  ProviderBlock* block_;
  IAllocatorMap* map_;
  std::uint32_t nesting_;
};

}  // namespace datamng
