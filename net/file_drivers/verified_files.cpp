/*
 * Decides what the network file drivers may hand out, by server address and by content. A read
 * enters through serve, which asks get for the whole file and copies the wanted range into the
 * request. get looks the path up in the manifest, then in the cache, and otherwise has the
 * driver's callback fill a buffer that must hash to the manifest's digest before it is cached and
 * returned. The cache pairs a recency list with an index of iterators into it, both under one
 * lock.
 */
#include "net/file_drivers/verified_files.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "fs/async/request.h"
#include "net/file_drivers/directory_tree.h"
#include "platform/crypto/sha256.h"

namespace fs::async::networking {

bool isLoopbackAddress(const char* addressText) {
  if (!addressText) return false;
  std::string_view text(addressText);
  std::string_view host = text.substr(0, text.find(':'));
  if (host.size() == 9 && compareNames(host, "localhost", false) == 0) return true;
  std::string dotted(host);
  in_addr address{};
  if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

bool addressAllowed(const char* addressText, const NetfsRules& rules, const char* driverName) {
  if (rules.allowLan || isLoopbackAddress(addressText)) return true;
  vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: %s is not a loopback address; give -netfs.lan to serve files from it",
                driverName, addressText ? addressText : "(none)");
  return false;
}

FileBytes FileCache::find(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = index_.find(path);
  if (it == index_.end()) return nullptr;
  // Splicing relinks the node without copying it, so the iterator kept in the index stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

void FileCache::insert(const std::string& path, FileBytes bytes) {
  if (!bytes || bytes->size() > bound_) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (auto it = index_.find(path); it != index_.end()) {
    held_ -= it->second->second->size();
    order_.erase(it->second);
    index_.erase(it);
  }
  held_ += bytes->size();
  order_.emplace_front(path, std::move(bytes));
  index_[path] = order_.begin();
  // The new entry is at the front and fits the bound by itself, so the loop stops before dropping
  // it. With a bound of 100, 90 held and 30 added, entries go from the back until at most 100
  // remain.
  while (held_ > bound_) {
    held_ -= order_.back().second->size();
    // The key is read from the list node, so the index entry goes before the node does.
    index_.erase(order_.back().first);
    order_.pop_back();
  }
}

std::size_t FileCache::bytesHeld() const {
  std::lock_guard<std::mutex> guard(lock_);
  return held_;
}

std::unique_ptr<VerifiedFiles> VerifiedFiles::create(const NetfsRules& rules, std::size_t cacheBound) {
  std::unique_ptr<Manifest> manifest = Manifest::load(rules.manifestPath);
  if (!manifest) return nullptr;
  return std::make_unique<VerifiedFiles>(std::move(manifest), cacheBound);
}

VerifiedFiles::VerifiedFiles(std::unique_ptr<Manifest> manifest, std::size_t cacheBound)
    : manifest_(std::move(manifest)), cache_(cacheBound) {}

FileBytes VerifiedFiles::get(const std::string& path, std::uint32_t size, const FetchWhole& fetch) {
  const platform::crypto::Sha256Digest* expected = manifest_->find(path);
  if (!expected) return nullptr;
  if (FileBytes cached = cache_.find(path)) return cached;
  std::shared_ptr<std::vector<std::uint8_t>> bytes;
  try {
    bytes = std::make_shared<std::vector<std::uint8_t>>(size);
  } catch (const std::bad_alloc&) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "netfs: no memory for the %u bytes of %s", size, path.c_str());
    return nullptr;
  }
  if (!fetch(bytes->data())) return nullptr;
  if (platform::crypto::sha256(bytes->data(), bytes->size()) != *expected) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "netfs: %s does not match the manifest", path.c_str());
    return nullptr;
  }
  cache_.insert(path, bytes);
  return bytes;
}

void VerifiedFiles::serve(Request* request, const std::string& path, std::uint32_t size, const FetchWhole& fetch) {
  // Holding the shared pointer keeps the bytes alive through the copy even if the cache drops the
  // entry meanwhile.
  FileBytes whole = get(path, size, fetch);
  // The file layer has checked the range against the size the open gave.
  if (!whole || std::uint64_t{request->offset()} + request->size() > whole->size()) {
    request->cancel();
    return;
  }
  std::memcpy(request->buffer(), whole->data() + request->offset(), request->size());
  request->complete();
}

}  // namespace fs::async::networking
