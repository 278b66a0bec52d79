#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "core/cstl/ref_object.h"
#include "core/mem/allocation.h"
#include "online/common/user.h"

namespace np::tus {

class TusFramework;

// One title-user-storage request: the user it is for and a data area of
// kDataSize bytes, placed with its header as one block in a pool it returns
// to on its last release. A framework runs it and reports through the three
// outcomes.
class TusRequest : public cstl::RefObject {
 public:
  static constexpr std::size_t kDataSize = 65536;

  virtual void succeeded() = 0;
  virtual void failed() = 0;
  virtual void cancelled() = 0;
  // False when the framework cannot serve it.
  virtual bool execute(TusFramework& framework) = 0;

  void deleteThis() override;

  const common::User& user() const { return user_; }
  char* data() { return data_; }
  const char* data() const { return data_; }

 protected:
  TusRequest(mem::PoolRef pool, const common::User& user) : pool_(std::move(pool)), user_(user) {}

  // A T built in one block of the pool; null when the pool has no room.
  template <typename T, typename... Args>
  static T* place(const mem::PoolRef& pool, Args&&... args) {
    void* block = mem::allocate(sizeof(T), mem::kPool, mem::ownCodeAddress(), pool, alignof(T));
    return block ? new (block) T(pool, std::forward<Args>(args)...) : nullptr;
  }

 private:
  mem::PoolRef pool_;
  common::User user_;
  char data_[kDataSize];
};

}  // namespace np::tus
