#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "core/mem/pool.h"
#include "core/qo/record_writer.h"

namespace testsupport {

// A host pool over malloc that records what reaches it. Frees can be held
// back so that a test may look at what a pool left in a freed block.
class RecordingPool : public mem::Pool {
 public:
  struct Request {
    std::size_t size;
    std::size_t align;
    std::uint32_t kind;
    void* block;
  };

  explicit RecordingPool(const char* name = "recording") : Pool(name) {}
  ~RecordingPool() override {
    for (void* p : held_) std::free(p);
  }
  const char* getClassName() const override { return "test::RecordingPool"; }
  void destroy(std::uint32_t) override { delete this; }

  std::vector<Request> allocations;
  std::vector<Request> frees;
  std::map<void*, std::size_t> live;  // block and size
  bool holdFrees = false;
  int failAllocations = 0;  // the next n requests fail
  int failReallocations = 0;

 protected:
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress, std::uint32_t kind) override {
    if (failAllocations > 0) {
      --failAllocations;
      return nullptr;
    }
    void* p = nullptr;
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size) != 0) return nullptr;
    allocations.push_back({size, align, kind, p});
    live[p] = size;
    return p;
  }
  void* doReallocate(void* block, std::size_t size, std::size_t align, mem::CodeAddress addr,
                     std::uint32_t kind) override {
    if (failReallocations > 0) {
      --failReallocations;
      return nullptr;
    }
    std::size_t old = live[block];
    void* p = doAllocate(size, align, addr, kind);
    if (!p) return nullptr;
    std::memcpy(p, block, old < size ? old : size);
    doFree(block, addr, kind);
    return p;
  }
  void doFree(void* block, mem::CodeAddress, std::uint32_t kind) override {
    frees.push_back({0, 0, kind, block});
    live.erase(block);
    if (holdFrees)
      held_.push_back(block);
    else
      std::free(block);
  }

 private:
  std::vector<void*> held_;
};

// A pool built in storage of the test's own and held by `ref`: destroyed in
// place when its last reference goes, as a pool without a holder is.
template <typename T>
struct InPlace {
  alignas(T) unsigned char storage[sizeof(T)];
  T* pool;
  mem::PoolRef ref;
  template <typename... A>
  explicit InPlace(A&&... args) : pool(new (storage) T(std::forward<A>(args)...)), ref(pool) {}
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;
  T* operator->() const { return pool; }
  T& operator*() const { return *pool; }
};

// A fresh recording pool owned by the reference.
struct RecordingHost {
  mem::PoolRef ref{new RecordingPool};
  RecordingPool& pool = static_cast<RecordingPool&>(*ref.get());
};

// Process arguments for the factories' detail forms: a null-terminated table.
struct Args {
  static inline std::vector<std::string> items;
  static const char* read(std::uint32_t i) { return i < items.size() ? items[i].c_str() : nullptr; }
  explicit Args(std::vector<std::string> list) {
    items = std::move(list);
    items.insert(items.begin(), "program");
  }
  ~Args() { items.clear(); }
};

// Records the events written while it lives; its own framing is the type byte
// alone, the payload-length varint and the payload.
class RecordCapture {
 public:
  struct Record {
    std::uint8_t type;
    std::uint32_t thread;
    std::uint64_t tick;
    std::vector<std::uint8_t> payload;
  };

  RecordCapture() {
    records().clear();
    qo::transport::setRecordBegin(begin);
  }
  ~RecordCapture() { qo::transport::setRecordBegin(nullptr); }

  static std::vector<Record>& records() {
    static std::vector<Record> r;
    return r;
  }
  std::vector<Record> ofType(std::uint8_t type) const {
    std::vector<Record> out;
    for (const Record& r : records())
      if (r.type == type) out.push_back(r);
    return out;
  }

 private:
  static inline std::uint8_t buffer_[1 << 17];
  static inline Record pending_;
  static inline std::uint32_t length_;

  static bool begin(qo::transport::RecordWriter& w, std::uint32_t thread, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength) {
    if (payloadLength + 16 > sizeof buffer_) return false;
    pending_ = {type, thread, tick, {}};
    length_ = payloadLength;
    w.cursor = buffer_;
    w.ringStart = buffer_;
    w.ringEnd = nullptr;
    w.recordStart = buffer_;
    w.commit = commit;
    return true;
  }

  static void commit(qo::transport::RecordWriter& w) {
    // The length written first must be the payload that follows.
    unsigned lengthBytes = qo::transport::varintSize(length_);
    EXPECT_EQ(static_cast<std::size_t>(w.cursor - w.recordStart), lengthBytes + length_);
    pending_.payload.assign(w.recordStart + lengthBytes, w.cursor);
    records().push_back(pending_);
  }
};

// Little-endian bytes of a value, as records carry them.
inline std::vector<std::uint8_t> le(std::uint64_t v, int bytes) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline std::uint64_t readVarint(const std::vector<std::uint8_t>& bytes, std::size_t& pos) {
  std::uint64_t v = 0;
  for (int shift = 0; pos < bytes.size(); shift += 7) {
    std::uint8_t b = bytes[pos++];
    v |= std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
  }
  return v;
}

inline std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace testsupport
