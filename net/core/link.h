#pragma once

#include <atomic>
#include <cstdint>

// Links are the connections of a driver: packets go out through the driver's
// send and arrive at the packet processors registered on the link.
namespace net::core {

class Driver;
class Link;
class IncomingPacketsProcessor;

// Link states. Any state but LINK_OPEN means the link is not usable.
inline constexpr std::int32_t LINK_OPEN = 0;
inline constexpr std::int32_t LINK_CLOSED = 1;  // closed by this side
inline constexpr std::int32_t LINK_BROKEN = 2;  // closed by the other side, or failed
inline constexpr std::int32_t LINK_FREE = 100;  // free entry of a driver's link table
inline constexpr std::int32_t LINK_CLAIMED = 101;
inline constexpr std::int32_t LINK_IDLE = -1;  // loopback end not in use

// A node of a send's target list. A driver may overwrite `link` while it
// hands the list to an inner driver: a list serves one send only.
struct LinkList {
  LinkList* next;
  Link* link;
};

// A packet is the in-order walk of a fragment tree: `before`, the `size`
// bytes at `data`, `after`. Layers prepend headers as new roots on the stack.
struct Fragment {
  const Fragment* before;
  const Fragment* after;
  const void* data;
  std::uint32_t size;
};

// Something a byte range can be sent to.
class SendTarget {
 public:
  virtual void send(const void* data, unsigned size) = 0;
  virtual ~SendTarget() = default;
};

// Counted handle to a link.
class LinkRef {
 public:
  LinkRef() = default;
  LinkRef(Link* link);  // NOLINT: implicit like a raw pointer
  LinkRef(const LinkRef& other) : LinkRef(other.link_) {}
  LinkRef(LinkRef&& other) noexcept : link_(other.link_) { other.link_ = nullptr; }
  ~LinkRef();
  LinkRef& operator=(const LinkRef& other);
  LinkRef& operator=(LinkRef&& other) noexcept;

  // A handle only while the link is held elsewhere: empty once its count is
  // 0, when the link is free or being recycled and must not come back.
  static LinkRef ifHeld(Link* link);

  void reset(Link* link = nullptr);
  Link* get() const { return link_; }
  Link* operator->() const { return link_; }
  explicit operator bool() const { return link_ != nullptr; }
  bool operator==(const LinkRef& other) const { return link_ == other.link_; }

 private:
  Link* link_ = nullptr;
};

class Link : public SendTarget {
 public:
  explicit Link(Driver* driver) : driver_(driver) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Sends one single-range packet through the driver.
  void send(const void* data, unsigned size) override;
  virtual std::int32_t getState() = 0;
  virtual void close() = 0;
  // False when the link already has as many processors as it can hold.
  virtual bool addPacketsProcessor(IncomingPacketsProcessor* processor) = 0;
  virtual void removePacketsProcessor(IncomingPacketsProcessor* processor) = 0;
  // Writes a text and returns its length; -1 when it does not fit.
  virtual int describeAddress(char* buffer, unsigned capacity);

  // One packet of two or three ranges, back to back.
  void sendPair(const void* data1, unsigned size1, const void* data2, unsigned size2);
  void sendTriple(const void* data1, unsigned size1, const void* data2, unsigned size2, const void* data3,
                  unsigned size3);

  // The step from 0 to 1 pins the driver; the step from 1 to 0 recycles the
  // link and then unpins the driver, which may destroy it and the link.
  void addRef();
  // Takes a reference only when the count is above 0.
  bool addRefIfHeld();
  void release();
  std::int32_t refCount() const { return refCount_.load(std::memory_order_acquire); }
  Driver* driver() const { return driver_; }

 protected:
  // Run by the release that drops the count to 0.
  virtual void recycle() = 0;

 private:
  void sendPacket(const Fragment& packet);

  Driver* driver_;
  std::atomic<std::int32_t> refCount_{0};
};

inline LinkRef::LinkRef(Link* link) : link_(link) {
  if (link_) link_->addRef();
}

inline LinkRef LinkRef::ifHeld(Link* link) {
  LinkRef ref;
  if (link && link->addRefIfHeld()) ref.link_ = link;
  return ref;
}

inline LinkRef::~LinkRef() {
  if (link_) link_->release();
}

inline LinkRef& LinkRef::operator=(const LinkRef& other) {
  reset(other.link_);
  return *this;
}

inline LinkRef& LinkRef::operator=(LinkRef&& other) noexcept {
  if (this != &other) {
    Link* old = link_;
    link_ = other.link_;
    other.link_ = nullptr;
    if (old) old->release();
  }
  return *this;
}

inline void LinkRef::reset(Link* link) {
  if (link == link_) return;
  if (link) link->addRef();
  Link* old = link_;
  link_ = link;
  if (old) old->release();
}

}  // namespace net::core
