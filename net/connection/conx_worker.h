#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/thread/thread_object.h"
#include "net/connection/conx.h"
#include "net/connection/conx_event_queue.h"
#include "net/connection/handshake.h"
#include "net/core/driver.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/core/processors.h"

namespace net::conx {

// The state machine of the connection, on its own thread. It owns the
// handshake's secrets, which live only as long as one attempt.
class ConxWorker : public thread::ThreadObject, public core::IncomingPacketsProcessor {
 public:
  static constexpr std::uint32_t kBufferSize = 32768;
  static constexpr std::uint32_t kCipherBufferSize = 8192;
  static constexpr std::uint32_t kTcpLinks = 32;
  static constexpr std::uint32_t kDriverRetryMs = 2000;

  explicit ConxWorker(const char* serverAddress);
  ~ConxWorker() override;

  void postEvent(std::int32_t event) { events_.post(event); }
  void postEventOnce(std::int32_t event) { events_.postOnce(event); }
  std::int32_t waitEvent() { return events_.wait(); }
  bool pause(std::uint32_t ms) { return events_.pause(ms); }
  std::uint32_t pendingEvents() const { return events_.count(); }

  void setState(std::int32_t state);
  std::int32_t getState() const { return state_.load(std::memory_order_acquire); }
  // Ends a connect under way and every later one: the system is going.
  void abortConnects();

  void onPacket(const core::LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const core::LinkRef& link) override;

  // Guards the state's changes, the listener and the processor flag.
  std::recursive_mutex stateLock;
  Conx::Listener* listener = nullptr;

 protected:
  void run() override;

 private:
  // False ends the thread.
  bool step(std::int32_t state, std::int32_t event);
  bool makeOriginals();
  bool makeTicket();
  bool makeSignInTicket(const std::uint8_t* sha, const std::uint8_t* whirlpool, const std::uint8_t* r);
  bool makeDriver();
  bool connect();
  bool checkReply();
  bool goOnline(const core::LinkRef& compressed);
  bool loseLink();
  bool keepAlive();
  void refuse(const char* why);
  void sleepAndRetry(std::uint32_t ms);
  void detachFromLink();
  void dropDriver();
  void wipeSecrets();

  std::uint8_t handshakeBuffer_[kBufferSize];
  std::uint32_t handshakeLength_ = 0;
  // The server's reply, written by the read thread, apart from the ticket:
  // a reply may come while the ticket is still being sent.
  std::mutex replyLock_;
  std::uint8_t reply_[handshake::kReplySize];
  std::uint32_t replyLength_ = 0;
  bool processorAttached_ = false;
  core::DriverRef serverDriver_;
  core::LinkRef serverLink_;
  std::mutex driverLock_;
  cstl::RefPtr<core::drivers::Win32TcpClient> tcp_;
  bool aborted_ = false;
  const char* serverAddress_;
  std::atomic<std::int32_t> state_{SLEEPING};
  EventQueue events_{EVENT_SHUTTING_DOWN};
  std::uint32_t retryMs_;
  std::uint8_t originals_[handshake::kOriginalsSize];
  std::uint8_t c1_[kCipherBufferSize];
  std::uint32_t l1_ = 0;
};

}  // namespace net::conx
