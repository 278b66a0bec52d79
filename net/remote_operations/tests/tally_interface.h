#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "core/mem/allocation.h"
#include "core/net/rpc/packet_writer.h"
#include "net/remote_operations/interface.h"
#include "net/remote_operations/packet_reader.h"
#include "net/remote_operations/reply_reader.h"
#include "net/remote_operations/session.h"

// A two-method interface written by hand as interface code writes one:
//   0 add (32-bit n) -> 32-bit running total
//   1 keep (interface reference) -> void; the host keeps what it was given
// Any other method index fails with an error reply.
namespace remoptest {

inline constexpr std::uint32_t kTallyType = 7;
inline constexpr int kAdd = 0;
inline constexpr int kKeep = 1;

class Tally : public remop::InterfaceBase, public remop::InterfaceHost {
 public:
  explicit Tally(std::int32_t key) : InterfaceBase(key) {}
  ~Tally() override = default;

  remop::InterfaceHost* getHost() override { return this; }
  void onLastRelease() override { lastReleases.fetch_add(1); }

  void invoke(remop::Session* session, int methodIndex, std::int32_t requestId, remop::PacketReader& args) override {
    calls.fetch_add(1);
    if (methodIndex == kAdd) {
      const std::uint32_t n = args.readU32();
      if (!args.ok()) return;
      const std::uint32_t sum = total.fetch_add(n) + n;
      if (holdReplies) {
        held.store(requestId);
        return;
      }
      session->replyValue(requestId, sum);
      return;
    }
    if (methodIndex == kKeep) {
      remop::InterfaceBase* given = nullptr;
      if (session->deserializeIface(args, given) != 0) return;
      kept = given;
      session->replyVoid(requestId);
      return;
    }
    session->replyError(requestId, 3);
  }

  std::atomic<std::uint32_t> total{0};
  std::atomic<int> calls{0};
  std::atomic<int> lastReleases{0};
  // While set, add answers nothing and leaves its request id here.
  std::atomic<bool> holdReplies{false};
  std::atomic<std::int32_t> held{0};
  remop::InterfaceRef kept;
};

// A tally whose adds are answered by a thread of its own, as a host that
// works off the delivering thread does.
class WorkerTally : public Tally {
 public:
  explicit WorkerTally(std::int32_t key) : Tally(key), worker_([this] { answer(); }) {}
  ~WorkerTally() override {
    {
      std::lock_guard guard(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }

  void invoke(remop::Session* session, int methodIndex, std::int32_t requestId, remop::PacketReader& args) override {
    if (methodIndex != kAdd) {
      Tally::invoke(session, methodIndex, requestId, args);
      return;
    }
    const std::uint32_t n = args.readU32();
    if (!args.ok()) return;
    {
      std::lock_guard guard(mutex_);
      queue_.push_back({session, requestId, n});
    }
    wake_.notify_one();
  }

 private:
  struct Request {
    remop::SessionRef session;
    std::int32_t requestId;
    std::uint32_t n;
  };

  void answer() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Request request = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      request.session->replyValue(request.requestId, total.fetch_add(request.n) + request.n);
      request.session.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> queue_;
  bool stop_ = false;
  std::thread worker_;
};

// Reads add's result.
class TotalReader : public remop::ReplyReader {
 public:
  std::uint8_t read(remop::PacketReader& reader) override {
    value = reader.readU32();
    return result;
  }
  std::uint32_t value = 0;
  std::uint8_t result = 0;  // what read returns after reading
};

class TallyStub : public remop::InterfaceBase, public remop::InterfaceStub {
 public:
  TallyStub(remop::Session* session, std::int32_t key) : InterfaceBase(key), InterfaceStub(session) {
    made.fetch_add(1);
  }
  ~TallyStub() override { destroyed.fetch_add(1); }

  void onLastRelease() override { releaseThrough(this); }

  // The status; the total in `out`.
  std::int32_t add(std::uint32_t n, std::uint32_t& out) {
    std::uint8_t buffer[4];
    net::rpc::PacketWriter args(buffer, sizeof buffer);
    args.writeU32(n);
    TotalReader reader;
    const std::int32_t status = callAndWait(this, kAdd, reader, args);
    out = reader.value;
    return status;
  }
  void addOneWay(std::uint32_t n) {
    std::uint8_t buffer[4];
    net::rpc::PacketWriter args(buffer, sizeof buffer);
    args.writeU32(n);
    callOneWay(this, kAdd, args);
  }

  static remop::InterfaceBase* factory(remop::Session* session, mem::PoolRef* pool, std::int32_t key) {
    factoryCalls.fetch_add(1);
    return new (MEM_NEW_IN(*pool)) TallyStub(session, key);
  }

  static inline std::atomic<int> made{0};
  static inline std::atomic<int> destroyed{0};
  static inline std::atomic<int> factoryCalls{0};
};

// The well-known tally of a server end point.
inline constexpr std::int32_t kWellKnownKey = 0x100;
inline void tallyInfo(remop::InterfaceInfoRecord& out) { out = {kWellKnownKey, TallyStub::factory, 0}; }

}  // namespace remoptest
