#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/netfs/served_folder.h"

namespace netfs {

// A remote file server for developers and tests, on 127.0.0.1 only: sends
// the folder's directory image first on every connection, then answers each
// 20-byte request with chunks of the file. The tree is fixed when it starts;
// a file's bytes are read when asked for. Requests name files by id, so
// nothing a peer sends becomes a path.
class TurboServer {
 public:
  struct Options {
    std::uint16_t port = 0;  // 0 takes a free one
    std::uint32_t chunks = 1;  // each answer in this many chunks, none longer than the client's buffer
    bool tailOnly = false;  // only the answer's last chunk is sent
    bool foreignCookie = false;  // chunks carry another cookie than the request's
    bool stopMidRead = false;  // the first request stops the server unanswered
  };

  TurboServer(ServedFolder folder, const Options& options);
  // Sent in place of the folder's own image.
  void replaceImage(std::vector<std::uint8_t> image) { image_ = std::move(image); }
  ~TurboServer();
  TurboServer(const TurboServer&) = delete;
  TurboServer& operator=(const TurboServer&) = delete;

  // False, reported on standard error, when it cannot listen.
  bool start();
  // Closes every connection and waits for the threads.
  void stop();
  std::uint16_t port() const { return port_; }
  bool stopped() const { return stopping_.load(); }
  std::uint32_t requestsServed() const { return requests_.load(); }

 private:
  void acceptLoop();
  void serve(int socket);
  void answer(int socket, const std::uint8_t* request);
  void shutDownAll();

  ServedFolder folder_;
  Options options_;
  std::vector<std::uint8_t> image_;
  int listening_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint32_t> requests_{0};
  std::thread acceptThread_;
  std::mutex lock_;
  std::vector<int> sockets_;
  std::vector<std::thread> connections_;
};

}  // namespace netfs
