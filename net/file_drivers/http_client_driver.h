#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cstl/ref_object.h"
#include "core/thread/semaphore.h"
#include "core/thread/thread_object.h"
#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "net/core/driver.h"
#include "net/core/processors.h"
#include "net/file_drivers/directory_tree.h"
#include "net/file_drivers/verified_files.h"

namespace fs::async::networking {

// A file of the web server: `urlPath` is percent-encoded, `key` its path
// below the served root.
class HttpClientFile : public File {
 public:
  HttpClientFile(Driver* driver, const char* name, std::string urlPath, std::uint32_t size, std::string key)
      : File(driver, name), urlPath_(std::move(urlPath)), size_(size), key_(std::move(key)) {}

  std::uint32_t getSize() override { return size_; }
  bool acceptRead(std::uint32_t, std::uint32_t, void*) override { return true; }

  const std::string& urlPath() const { return urlPath_; }
  const std::string& key() const { return key_; }

 private:
  std::string urlPath_;
  std::uint32_t size_;
  std::string key_;
};

class HttpRequest;

// Stands on a connection for the driver's whole life and hands what arrives
// to the request under way, if any: a link may still tell a processor of a
// state change after it was removed, which a request on the stack would not
// survive.
class HttpConnectionListener : public net::core::IncomingPacketsProcessor {
 public:
  void attach(HttpRequest* request);
  void detach() { attach(nullptr); }

  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const net::core::LinkRef& link) override;

 private:
  std::mutex lock_;
  HttpRequest* current_ = nullptr;
};

// One request and its response on one connection, made on the stack. The
// body goes straight to the destination; a response passes when its status
// is 200 or 206, its header fits 2048 bytes, it is not in a transfer coding,
// and its body is exactly the length expected. Anything else fails it and
// closes the connection, whose stream can no longer be followed.
class HttpRequest : public net::core::IncomingPacketsProcessor {
 public:
  static constexpr std::size_t kHeaderCapacity = 2048;
  static constexpr std::size_t kMaxHeaders = 200;

  // A head-only request expects no body.
  HttpRequest(const net::core::LinkRef& link, HttpConnectionListener& listener, std::uint8_t* destination,
              std::uint64_t expected, bool headOnly);

  bool perform(std::string_view text);
  // The first header of that name, compared without case; null when none.
  const std::string* header(std::string_view name) const;
  int status() const { return status_; }

  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const net::core::LinkRef& link) override;
  const net::core::LinkRef& link() const { return link_; }

 private:
  bool linkOpen() const;
  bool parseHeader();
  bool fail();

  net::core::LinkRef link_;
  HttpConnectionListener& listener_;
  std::uint8_t* destination_;
  std::uint64_t expected_;
  bool headOnly_;
  thread::Semaphore signal_{128, 0};
  std::mutex lock_;  // what the receiving thread writes
  bool headerComplete_ = false;
  bool broken_ = false;  // header too long, or more body than expected
  std::size_t headerLength_ = 0;
  std::uint64_t received_ = 0;
  char header_[kHeaderCapacity];
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
};

// Files of a web server over HTTP/1.1. With the server's directory image
// (from "/cgi-bin/dir_cache.cgi?PREFIX") opens cost no traffic; without it
// each open asks with HEAD. Reads fetch a file whole, in ranges of at most
// the fetch piece, and the verified files check and keep it. Connection 0
// serves opens, connection 1 the worker's reads, each on a TCP client of its own.
class HttpClientDriver : public Driver {
 public:
  static constexpr std::uint16_t kDefaultPort = 80;
  static constexpr std::size_t kMaxText = 1023;
  static constexpr std::uint32_t kDefaultFetchPiece = 8u << 20;

  HttpClientDriver(std::uint32_t slotCount, const char* serverAddress, const char* hostName, const char* pathPrefix,
                   bool caseSensitive, std::unique_ptr<VerifiedFiles> files);
  ~HttpClientDriver() override;

  void pump() override;
  File* doOpen(const char* path) override;
  void destroyFile(File* file) override;
  void wake() override;

  bool hasNetwork() const { return networks_[0] != nullptr; }
  bool hasDirectory() const { return tree_ != nullptr; }
  // The largest body one GET asks for; larger files come in ranges.
  void setFetchPiece(std::uint32_t bytes) { fetchPiece_ = bytes ? bytes : kDefaultFetchPiece; }
  VerifiedFiles& files() { return *files_; }

 private:
  friend cstl::RefPtr<HttpClientDriver> createHttpClientDriver(std::uint32_t, const char*, const char*, const char*,
                                                                bool, const NetfsRules&);

  class Worker : public thread::ThreadObject {
   public:
    explicit Worker(HttpClientDriver* driver);
    ~Worker() override { join(); }

   private:
    void run() override;
    HttpClientDriver* driver_;
  };

  void start();
  void loadDirectory();
  net::core::LinkRef connection(int index);
  // A GET of `size` bytes from `offset` (the whole file when `whole`) into the buffer.
  bool get(int index, const std::string& urlPath, std::uint64_t offset, std::uint64_t size, bool whole,
           std::uint8_t* buffer);
  bool fetchWhole(HttpClientFile& file, std::uint8_t* buffer);
  File* openWithDirectory(std::string_view path);
  File* openWithHead(std::string_view path);
  void serveQueue();
  void serve(Request* request);

  thread::Semaphore wake_;
  net::core::LinkRef connections_[2];
  HttpConnectionListener listeners_[2];
  std::mutex connectionsLock_;
  net::core::DriverRef networks_[2];  // one for each connection
  std::string serverAddress_;
  std::string prefix_;  // decoded, beginning and ending with "/"
  std::string hostName_;
  std::atomic<bool> stop_{false};
  bool caseSensitive_;
  std::uint32_t fetchPiece_ = kDefaultFetchPiece;
  std::unique_ptr<VerifiedFiles> files_;
  std::unique_ptr<DirectoryNode> tree_;
  Worker worker_;
};

// "%XX" for every byte but letters, digits, "-._~" and "/".
std::string percentEncode(std::string_view text);

// Null, reported, when the address is not allowed, there is no manifest, a
// text is too long or the host name holds CR or LF. A driver whose network
// could not start is returned all the same, and its opens give null.
cstl::RefPtr<HttpClientDriver> createHttpClientDriver(std::uint32_t slotCount, const char* serverAddress,
                                                      const char* hostName, const char* pathPrefix,
                                                      bool caseSensitive, const NetfsRules& rules);

}  // namespace fs::async::networking
