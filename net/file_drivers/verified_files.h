#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/file_drivers/manifest.h"

namespace fs::async {
class Request;
}

namespace fs::async::networking {

// What a developer allows the network file drivers: the manifest
// ("-netfs.manifest PATH") and servers off this machine ("-netfs.lan").
struct NetfsRules {
  const char* manifestPath = nullptr;
  bool allowLan = false;
};

// "localhost" or a dotted address in 127.0.0.0/8, with or without a port.
bool isLoopbackAddress(const char* addressText);
// Loopback, or anything when the LAN is allowed; a refusal is reported.
bool addressAllowed(const char* addressText, const NetfsRules& rules, const char* driverName);

using FileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Whole files by path, the least recently used going first once the bytes
// held pass the bound. A file larger than the bound is never kept.
class FileCache {
 public:
  static constexpr std::size_t kDefaultBound = 64u << 20;

  explicit FileCache(std::size_t bound = kDefaultBound) : bound_(bound) {}

  FileBytes find(const std::string& path);
  void insert(const std::string& path, FileBytes bytes);
  std::size_t bytesHeld() const;
  std::size_t bound() const { return bound_; }

 private:
  using Order = std::list<std::pair<std::string, FileBytes>>;

  mutable std::mutex lock_;
  std::size_t bound_;
  std::size_t held_ = 0;
  Order order_;  // most recent first
  std::unordered_map<std::string, Order::iterator> index_;
};

// Files a driver may hand out: only those the manifest lists, and only bytes
// whose digest matches it.
class VerifiedFiles {
 public:
  // Fills the buffer with the whole file; false when it cannot.
  using FetchWhole = std::function<bool(std::uint8_t* buffer)>;

  // Null, reported, without a readable manifest.
  static std::unique_ptr<VerifiedFiles> create(const NetfsRules& rules, std::size_t cacheBound = FileCache::kDefaultBound);
  explicit VerifiedFiles(std::unique_ptr<Manifest> manifest, std::size_t cacheBound);

  bool listed(std::string_view path) const { return manifest_->find(path) != nullptr; }
  // The whole file from the cache, else fetched and checked first. Null when
  // the fetch fails or the bytes do not match ("netfs: PATH does not match
  // the manifest").
  FileBytes get(const std::string& path, std::uint32_t size, const FetchWhole& fetch);
  // Ends the request with its range of the file, cancelling it when there is none.
  void serve(Request* request, const std::string& path, std::uint32_t size, const FetchWhole& fetch);

  FileCache& cache() { return cache_; }

 private:
  std::unique_ptr<Manifest> manifest_;
  FileCache cache_;
};

}  // namespace fs::async::networking
