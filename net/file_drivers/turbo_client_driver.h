#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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

class TurboClientDriver;

// A file of the remote server's directory; `key` is its path below the served root.
class TurboClientFile : public File {
 public:
  TurboClientFile(Driver* driver, const char* name, const DirectoryNode& entry, std::string key)
      : File(driver, name), id_(entry.id), size_(entry.size), key_(std::move(key)) {}

  std::uint32_t getSize() override { return size_; }
  bool acceptRead(std::uint32_t, std::uint32_t, void*) override { return true; }

  std::uint32_t id() const { return id_; }
  const std::string& key() const { return key_; }

 private:
  std::uint32_t id_;
  std::uint32_t size_;
  std::string key_;
};

// Files of a remote file server over framed TCP. The server's directory is
// its first message; opens look names up in it. One worker serves the reads
// in queue order: a file's first read fetches it whole with one request,
// done when chunks carrying that request's cookie have covered it, and the
// verified files check and keep it.
class TurboClientDriver : public Driver, public net::core::IncomingPacketsProcessor {
 public:
  static constexpr std::uint16_t kDefaultPort = 20123;
  static constexpr std::uint32_t kDefaultBufferSize = 0x40000;
  static constexpr std::uint32_t kDirectoryPatienceMs = 30000;

  TurboClientDriver(std::uint32_t slotCount, const char* remotePath, std::uint32_t bufferSize, bool caseSensitive,
                    std::unique_ptr<VerifiedFiles> files);
  ~TurboClientDriver() override;

  void pump() override;
  File* doOpen(const char* path) override;
  void destroyFile(File* file) override;
  void wake() override;

  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const net::core::LinkRef& link) override;

  bool ok() const { return ok_; }
  VerifiedFiles& files() { return *files_; }

 private:
  friend cstl::RefPtr<TurboClientDriver> createTurboClientDriver(std::uint32_t, const char*, const char*, std::uint32_t,
                                                                  bool, const NetfsRules&);

  class Worker : public thread::ThreadObject {
   public:
    explicit Worker(TurboClientDriver* driver);
    ~Worker() override { join(); }

   private:
    void run() override;
    TurboClientDriver* driver_;
  };

  enum DirectoryState : int { kWaiting, kReceived, kBad };

  // Connects, takes the directory and starts the worker; false when any step fails.
  bool connect(const char* address);
  // One connection; true when it brought a good directory within the time.
  bool awaitDirectory(const char* address, std::uint32_t patienceMs);
  bool resolveRemotePath();
  bool linkOpen();
  void serveQueue();
  void serve(Request* request);
  // One request for the whole file; false when the link goes first.
  bool fetchWhole(std::uint32_t id, std::uint32_t size, std::uint8_t* buffer);
  void takeChunk(const std::uint8_t* data, unsigned size);

  thread::Semaphore wake_;
  thread::Semaphore reply_{16, 0};
  net::core::LinkRef link_;
  net::core::DriverRef network_;
  std::string remotePath_;
  std::atomic<bool> stop_{false};
  std::uint32_t bufferSize_;
  bool caseSensitive_;
  std::unique_ptr<VerifiedFiles> files_;

  // Written once by the receiving thread before the state says so.
  std::unique_ptr<DirectoryNode> tree_;
  std::atomic<int> directoryState_{kWaiting};
  const DirectoryNode* base_ = nullptr;  // the remote path's folder
  std::string baseKey_;                  // its path below the served root, with a final "/" unless empty
  std::atomic<bool> serving_{false};     // false once the link failed: opens give null
  bool ok_ = false;

  // The one request outstanding, shared with the receiving thread.
  std::mutex pendingLock_;
  bool pending_ = false;
  std::uint8_t* pendingBuffer_ = nullptr;
  std::uint64_t pendingOffset_ = 0;
  std::uint64_t pendingSize_ = 0;
  std::uint32_t pendingCookie_ = 0;
  std::uint32_t nextCookie_ = 1;
  std::map<std::uint64_t, std::uint64_t> covered_;  // start -> end, disjoint
  std::uint64_t coveredBytes_ = 0;

  Worker worker_;
};

// Null, reported, when the address is not allowed, there is no manifest, the
// server cannot be reached, its directory does not come within 30 s or is
// malformed, the remote path names no folder in it, or the worker cannot start.
cstl::RefPtr<TurboClientDriver> createTurboClientDriver(std::uint32_t slotCount, const char* address,
                                                        const char* remotePath, std::uint32_t bufferSize,
                                                        bool caseSensitive, const NetfsRules& rules);

}  // namespace fs::async::networking
