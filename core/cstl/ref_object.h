#pragma once

#include <atomic>
#include <cstdint>

namespace datacompile {
class FieldVisitor;
template <typename T>
struct Describe;
}  // namespace datacompile

namespace cstl {

// Intrusive reference count. Starts at 0: the creator takes the first reference.
// The release that takes the count from 1 to 0 calls deleteThis.
class RefObject {
 public:
  RefObject() = default;
  // Relocation constructor: sets the virtual table of an object inside a loaded
  // compiled-data image. The relocator keeps the stored count.
  explicit RefObject(const datacompile::FieldVisitor&) {}
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;
  virtual ~RefObject() = default;

  // Returns the previous count.
  std::int32_t addRef() { return count_.fetch_add(1, std::memory_order_relaxed); }
  void release();
  std::int32_t refCount() const { return count_.load(std::memory_order_acquire); }

  // Deletes the object into the system default pool; objects placed in another
  // pool override this.
  virtual void deleteThis();
  virtual void hook(std::uint32_t, std::uint32_t) {}

 private:
  template <typename>
  friend struct datacompile::Describe;
  std::atomic<std::int32_t> count_{0};
};

// Counted pointer to a RefObject (or a class derived from it).
template <typename T = RefObject>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* p) : p_(p) {  // NOLINT: implicit like a raw pointer
    if (p_) p_->addRef();
  }
  RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
  RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <typename U>
  RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
  ~RefPtr() {
    if (p_) p_->release();
  }

  RefPtr& operator=(const RefPtr& o) {
    reset(o.p_);
    return *this;
  }
  RefPtr& operator=(RefPtr&& o) noexcept {
    if (this != &o) {
      T* old = p_;
      p_ = o.p_;
      o.p_ = nullptr;
      if (old) old->release();
    }
    return *this;
  }
  RefPtr& operator=(T* p) {
    reset(p);
    return *this;
  }

  void reset(T* p = nullptr) {
    if (p == p_) return;
    if (p) p->addRef();
    T* old = p_;
    p_ = p;
    if (old) old->release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const RefPtr& o) const { return p_ == o.p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace cstl
