#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

#include "net/core/detail/wrapping_base_with_links.h"
#include "net/core/detail/wrapping_link.h"

// A test layer for everything stacked on an unreliable transport: per target
// link and from a seed, it drops, duplicates and holds back packets. A held
// packet goes out after the next 1 to 3 sends on its link (behind them), or
// on poll. The same seed and the same sends give the same pattern.
namespace nettest {

class LossyDriver;

struct LossySettings {
  std::uint32_t seed = 1;
  std::uint32_t dropPercent = 0;
  std::uint32_t duplicatePercent = 0;
  std::uint32_t holdPercent = 0;
  // Larger packets are never held.
  std::uint32_t maxHeldSize = 2048;
};

struct LossyCounters {
  std::atomic<std::uint64_t> passed{0};      // sent once, at once
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<std::uint64_t> duplicated{0};  // sent twice
  std::atomic<std::uint64_t> held{0};
  std::atomic<std::uint64_t> released{0};    // held ones sent later
  std::atomic<std::uint64_t> discarded{0};   // held ones lost with their link
};

class LossyLink : public net::core::detail::WrappingLink<LossyDriver> {
 public:
  static constexpr std::uint32_t kHeldPerLink = 4;

  using WrappingLink::WrappingLink;
  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;

  void transmit(const net::core::Fragment* packet);
  void releaseHeld();

 protected:
  void recycle() override;

 private:
  struct Held {
    std::uint8_t* bytes;
    std::uint32_t size;
    std::uint32_t sendsLeft;  // 0: free
    bool releasing;
  };
  enum class Action { Drop, Hold, Duplicate, Pass };

  Action decide(std::uint32_t& holdFor);
  // Takes the due packets out of the list; they are sent and freed outside the lock.
  std::uint32_t takeDue(Held** due, bool all);
  void sendHeld(Held** due, std::uint32_t count);
  void sendDown(const net::core::Fragment* packet);

  std::mutex lock_;
  std::mt19937 random_;
  bool seeded_ = false;
  Held held_[kHeldPerLink] = {};
};

// Poll releases every held packet; it must not run while a lossy link has its
// last reference dropped on another thread.
class LossyDriver : public net::core::detail::WrappingBaseWithLinks<LossyLink, LossyDriver> {
 public:
  // Null when the inner driver is null or the pool gives no memory.
  static cstl::RefPtr<LossyDriver> create(net::core::Driver* inner, std::uint32_t linkCount,
                                          const LossySettings& settings, const mem::PoolRef& pool);

  LossyDriver(net::core::Driver* inner, std::uint32_t linkCount, const LossySettings& settings,
              const mem::PoolRef& pool);
  ~LossyDriver() override;

  bool ok() const { return WrappingBaseWithLinks::ok() && heldStorage_; }
  void poll() override;
  void send(net::core::LinkList* targets, const net::core::Fragment* packet) override;

  const LossySettings& settings() const { return settings_; }
  LossyCounters& counters() { return counters_; }

 private:
  friend class LossyLink;
  std::uint8_t* heldStorage(const LossyLink& link, std::uint32_t slot) const;
  // What the settings let through unchanged.
  static std::uint32_t capabilitiesOver(net::core::Driver* inner, const LossySettings& settings);

  LossySettings settings_;
  LossyCounters counters_;
  std::uint8_t* heldStorage_ = nullptr;
};

}  // namespace nettest
