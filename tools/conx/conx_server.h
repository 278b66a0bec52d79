#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/core/driver.h"
#include "net/core/link.h"
#include "net/core/processors.h"

namespace platform::crypto {
class RsaPrivateKey;
}

namespace conxtool {

// A stand-in for the maker's connection server, for loopback use: it holds
// the private key, checks each hello and its sign-in ticket, answers with a
// proof, then stacks the connection's layers the other way round. Channel 0
// echoes every packet, or goes to a host; channel 255 counts the keep-alives.
class ConxServer : public net::core::IncomingLinksProcessor {
 public:
  // How hellos are answered, for trying the client's refusals.
  enum class Reply { kProof, kShort, kLong, kWrongProof, kClose };

  struct Hello {
    std::string identity;
    std::vector<std::uint8_t> c1;
    bool valid = false;
  };

  explicit ConxServer(const platform::crypto::RsaPrivateKey& key);
  ~ConxServer() override;
  ConxServer(const ConxServer&) = delete;
  ConxServer& operator=(const ConxServer&) = delete;

  // Port 0 takes a free one. Address in host byte order.
  bool listen(std::uint16_t port, std::uint32_t address);
  std::uint16_t port() const;
  void stop();

  void setReply(Reply reply);
  // Hands each session's channel 0 to the host (a remote-operations server
  // end point, say) instead of echoing it. Before listen; the host outlives
  // the server's sessions.
  void setChannelHost(net::core::IncomingLinksProcessor* host);
  // Holds every answer back this long.
  void setReplyDelay(std::chrono::milliseconds delay);
  // Breaks every connection.
  void dropSessions();

  std::vector<Hello> hellos() const;
  // Packets whose plain bytes, below the channel layer, were the single byte 255.
  std::uint32_t keepAlives() const;
  std::uint32_t echoes() const;
  // Called with every event: a hello, a keep-alive, an echo, a session's end.
  void setObserver(std::function<void(const std::string&)> observer);
  // Waits until the test answers true or the time runs out.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) const;

  void onIncomingLink(net::core::IncomingLinksSource* source, net::core::LinkRef& link) override;

 private:
  struct Session;
  struct Job {
    std::shared_ptr<Session> session;
    std::vector<std::uint8_t> hello;
  };

  void serve();
  void answer(Session& session, const std::vector<std::uint8_t>& hello);
  bool openHello(const std::vector<std::uint8_t>& hello, std::uint8_t* originals, Hello& seen) const;
  bool decryptBlocks(const std::uint8_t* in, std::size_t length, std::vector<std::uint8_t>& out) const;
  void goOnline(Session& session, const std::uint8_t* reply, const std::uint8_t* originals);
  void note(const std::string& what);
  void queueHello(const std::shared_ptr<Session>& session, const void* data, unsigned size);
  void noteKeepAlive();
  void noteEcho();

  const platform::crypto::RsaPrivateKey& key_;
  net::core::DriverRef transport_;
  net::core::DriverRef boundaries_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<std::shared_ptr<Session>> sessions_;
  std::deque<Job> jobs_;
  std::vector<Hello> hellos_;
  std::uint32_t keepAlives_ = 0;
  std::uint32_t echoes_ = 0;
  Reply reply_ = Reply::kProof;
  std::chrono::milliseconds delay_{0};
  std::function<void(const std::string&)> observer_;
  net::core::IncomingLinksProcessor* channelHost_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace conxtool
