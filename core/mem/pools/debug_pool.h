#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/mem/pools/wrapping_pool.h"

namespace mem::pools {

// Puts guards, a header and a trailer around every block of the wrapped pool,
// fills new and freed data, counts bytes in use and keeps a list of the live
// blocks for leak reports.
class DebugPool final : public WrappingPool {
 public:
  struct Trailer {
    std::uint32_t userSize;
    CodeAddress codeAddress;
    std::uint32_t allocNumber;
    std::uint16_t poolId;     // low 16 bits
    std::uint8_t kind;        // without the monitor's bit
    std::uint8_t log2Align;   // of the requested alignment
  };
  struct Header {
    Header* next;  // live list, newest first
    Header* prev;
    std::uint8_t* raw;
    Trailer* trailer;
  };

  static const char kClassName[];
  static constexpr std::size_t kHeaderSize = sizeof(Header);
  static constexpr std::size_t kTrailerSize = sizeof(Trailer);
  // User sizes are rounded up to this; it is also the least alignment asked of the wrapped pool.
  static constexpr std::size_t kGranule = alignof(Header);
  static constexpr char kGuardText[] = "memDbgTstPattern";
  static constexpr char kDeletedText[] = "already_deleted_";
  static constexpr std::uint8_t kNewFill = 0xFC;
  static constexpr std::uint8_t kFreedFill = 0xFD;

  enum BreakCondition : std::uint32_t { kBreakAddress = 1, kBreakNumber = 2, kBreakSize = 4 };

  // Bytes taken from the wrapped pool for a request: header, user data rounded
  // up, trailer; an alignment above the header's size puts a guard in front.
  static std::size_t rawSize(std::size_t size, std::size_t align);

  DebugPool(const PoolRef& wrapped, const char* name);

  const char* getClassName() const override { return kClassName; }

  // A block matching every condition set is reported when it is handed out.
  void setBreakAddress(std::uintptr_t address);
  void setBreakSize(std::uint32_t size);
  void setBreakNumber(std::uint32_t number);
  std::uint32_t breakConditions() const { return breakConditions_; }
  std::uintptr_t breakAddress() const { return breakAddress_; }
  std::uint32_t breakSize() const { return breakSize_; }
  std::uint32_t breakNumber() const { return breakNumber_; }

  void reportLeaks();
  bool hasLeaks();
  std::size_t bytesInUse();
  std::size_t peakBytes();

  struct LiveBlock {
    const void* raw;
    std::size_t rawBytes;  // from raw to the end of the trailer
    const void* user;
    std::size_t userSize;
    std::size_t alignment;
    std::uint32_t kind;
    CodeAddress codeAddress;
    std::uint32_t allocNumber;
  };
  class LiveBlockVisitor {
   public:
    virtual void visitLiveBlock(const LiveBlock& block) = 0;

   protected:
    ~LiveBlockVisitor() = default;
  };
  // Newest first, under the pool's lock: the visitor must not use this pool.
  void visitLiveBlocks(LiveBlockVisitor& visitor);

  static bool isGuardIntact(const void* begin, const void* end);

 protected:
  ~DebugPool() override;

  void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) override;
  void doFree(void* block, CodeAddress addr, std::uint32_t kind) override;

 private:
  void place(std::uint8_t* raw, std::uint8_t* user, std::size_t size, std::size_t align, CodeAddress addr,
             std::uint32_t kind);
  void link(Header* h);
  void unlink(Header* h);
  bool checkBlock(Header* h, const std::uint8_t* user, const char* operation);
  void checkBreak(const Header* h, const std::uint8_t* user);

  std::recursive_mutex lock_;
  std::size_t bytesInUse_ = 0;
  std::size_t peakBytes_ = 0;
  std::atomic<std::uint32_t> allocCounter_{0};
  std::uint32_t breakNumber_ = 0;
  std::uintptr_t breakAddress_ = 0;
  std::uint32_t breakSize_ = 0;
  std::uint32_t breakConditions_ = 0;
  Header live_;
};

}  // namespace mem::pools
