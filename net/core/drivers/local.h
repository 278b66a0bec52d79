#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/cstl/ref_object.h"
#include "core/mem/pool.h"
#include "net/core/detail/generic_incoming_links_source.h"
#include "net/core/detail/generic_link.h"
#include "net/core/driver.h"
#include "net/core/ext/driver_interfaces.h"

namespace net::core::drivers {

class Local;
struct LocalPair;

// One end of a loopback pair. LINK_IDLE while the pair is free.
class LocalLink : public detail::GenericLink {
 public:
  LocalLink(Local* driver, LocalLink* peer, LocalPair* pair);

  std::int32_t getState() override { return state_.load(std::memory_order_acquire); }
  // Closed here, broken there; both ends are told.
  void close() override;
  // "net-core-drivers-local".
  int describeAddress(char* buffer, unsigned capacity) override;

  LocalLink* peer() const { return peer_; }

 protected:
  void recycle() override;

 private:
  friend class Local;
  Local& local() const;

  LocalLink* peer_;
  LocalPair* pair_;
  std::atomic<std::int32_t> state_{LINK_IDLE};
};

struct LocalPair {
  explicit LocalPair(Local* driver) : end0(driver, &end1, this), end1(driver, &end0, this) {}
  std::uint8_t inUse = 0;
  LocalLink end0;
  LocalLink end1;
};

// The in-process loopback driver: a fixed number of link pairs whose packets
// arrive at the other end synchronously, on the sending thread. Connecting by
// name announces one end of a free pair and hands the other to the caller.
class Local : public Driver, public detail::GenericIncomingLinksSource {
 public:
  static constexpr std::uint32_t kCapabilities = CAP_BOUNDARIES | CAP_INTACT | CAP_ORDERED | CAP_LOSSLESS;

  // Null when the pool gives no memory.
  static void create(cstl::RefPtr<Local>& out, std::uint32_t pairCount, std::uint32_t scratchSize,
                     const mem::PoolRef& pool);

  // Two open, connected ends, not announced; both null when every pair is in use.
  void createPair(LinkRef& end1, LinkRef& end0);

  void poll() override {}
  void send(LinkList* targets, const Fragment* packet) override;
  ext::StringAddressableDriver* asStringAddressableDriver() override { return &byName_; }
  ext::LinksEmittingDriver* asLinksEmittingDriver() override { return &emitting_; }
  void pollIncomingLinks() override {}

 private:
  friend class LocalLink;
  struct ByName final : ext::StringAddressableDriver {
    explicit ByName(Local& owner) : owner(owner) {}
    // The address is ignored.
    void createLinkByName(LinkRef& out, const char*) override { owner.connect(out); }
    Local& owner;
  };
  struct Emitting final : ext::LinksEmittingDriver {
    explicit Emitting(Local& owner) : owner(owner) {}
    IncomingLinksSource* getIncomingLinksSource() override { return &owner; }
    Local& owner;
  };

  Local(std::uint32_t pairCount, std::uint32_t scratchSize, const mem::PoolRef& pool);
  ~Local() override;

  LocalPair* takeFreePair();
  void freePair(LocalPair& pair);
  void connect(LinkRef& out);
  void deliverToOpen(LinkList* targets, const void* data, std::uint32_t size);
  void sendGathered(LinkList* targets, const Fragment* packet);

  ByName byName_{*this};
  Emitting emitting_{*this};
  std::uint32_t pairCount_;
  LocalPair* pairs_ = nullptr;
  std::recursive_mutex pairsLock_;
  std::recursive_mutex scratchLock_;
  std::uint32_t scratchSize_;
  std::uint8_t* scratch_ = nullptr;
  // Bytes of the scratch buffer taken by deliveries still running on the
  // locking thread: a receiver that sends again gathers behind them.
  std::uint32_t scratchUsed_ = 0;
  mem::PoolRef scratchPool_;
};

}  // namespace net::core::drivers
