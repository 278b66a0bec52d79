/*
 * Opens and reads files of a remote server over one packet link. connect() waits for the directory
 * the server sends first, resolves the remote path in it and starts the worker; from then on
 * doOpen() answers from that tree without any traffic. The worker takes queued reads one at a
 * time: fetchWhole() asks for a whole file and sleeps until takeChunk(), reached through
 * onPacket(), has covered it. The pending fetch is guarded by pendingLock_, wake_ rouses the
 * worker, or connect() before it runs, and reply_ rouses a waiting fetch.
 */
#include "net/file_drivers/turbo_client_driver.h"

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "fs/async/request.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/core/ext/driver_interfaces.h"

namespace fs::async::networking {

namespace {

constexpr const char* kName = "TurboClient";
constexpr std::uint32_t kWaitStepMs = 100;

thread::ThreadSettings workerSettings() {
  return {thread::Priority::midpoint(thread::Priority::current(), thread::Priority::highest()),
          thread::StackSize(0x20000)};
}

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 00 00 0B
// B8 gives 3000.
std::uint32_t readBe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void putBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Applied to leading characters only. Between components just "/" splits, so a backslash further
// on is part of a name.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

TurboClientDriver::Worker::Worker(TurboClientDriver* driver) : ThreadObject(workerSettings(), kName), driver_(driver) {}

void TurboClientDriver::Worker::run() { driver_->serveQueue(); }

TurboClientDriver::TurboClientDriver(std::uint32_t slotCount, const char* remotePath, std::uint32_t bufferSize,
                                     bool caseSensitive, std::unique_ptr<VerifiedFiles> files)
    : Driver(slotCount), wake_(slotCount > 0 ? slotCount : 1), remotePath_(remotePath ? remotePath : ""),
      bufferSize_(bufferSize ? bufferSize : kDefaultBufferSize), caseSensitive_(caseSensitive),
      files_(std::move(files)), worker_(this) {}

// The order matters. The driver leaves the link's processors first, and stop_ is set before both
// semaphores are released, so a worker woken in serveQueue() or in fetchWhole() sees it. The link
// is closed only after the join, because the worker uses it until then.
TurboClientDriver::~TurboClientDriver() {
  if (link_) link_->removePacketsProcessor(this);
  serving_.store(false, std::memory_order_release);
  stop_.store(true, std::memory_order_release);
  // Past its maximum a semaphore already holds a count, which wakes as well.
  wake_.release();
  reply_.release();
  worker_.join();
  if (link_) link_->close();
  link_.reset();
  network_.reset();
}

bool TurboClientDriver::linkOpen() { return link_ && link_->getState() == net::core::LINK_OPEN; }

bool TurboClientDriver::connect(const char* address) {
  const mem::PoolRef pool = mem::getSystemDefaultPool();
  // Two links: a replaced connection may still be on its way back to its slot.
  auto tcp = net::core::drivers::Win32TcpClient::create(true, 2, kDefaultPort, bufferSize_, false, pool);
  if (tcp) network_ = net::core::drivers::wrapForReliability(tcp.get(), net::core::CAP_BOUNDARIES, 2, pool);
  if (!network_ || !network_->asStringAddressableDriver()) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: cannot make its network driver", kName);
    return false;
  }
  // The server speaks first, and what reaches a new link before this driver
  // is registered on it is lost: a connection that brings no good directory
  // within its time is replaced by a new one, each given longer, 30 s in all.
  static constexpr std::uint32_t kAttemptMs[] = {500, 1000, 2000, 4000, 8000, 14500};
  for (std::uint32_t patience : kAttemptMs) {
    if (awaitDirectory(address, patience)) break;
    // awaitDirectory() clears link_ only when the connection itself could not be made, and that is
    // not retried. A silent, closed or bad link stays set and goes through the cleanup below.
    if (!link_) return false;
    link_->removePacketsProcessor(this);
    link_->close();
    link_.reset();
    // onPacket() takes a packet for the directory only in state kWaiting, so tree and state go
    // back to the start before the next link is made.
    tree_.reset();
    directoryState_.store(kWaiting, std::memory_order_release);
  }
  if (!link_) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: no directory from %s within %u s", kName, address,
                  kDirectoryPatienceMs / 1000);
    return false;
  }
  if (!resolveRemotePath()) return false;
  // Opens doOpen() to callers, so base_ and baseKey_ have to be set by now; the release here pairs
  // with the acquire load there.
  serving_.store(true, std::memory_order_release);
  if (!worker_.start()) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: cannot start its worker", kName);
    return false;
  }
  // A link that changed state just before serving_ was set had its "false" overwritten; asking the
  // link once more catches that.
  ok_ = linkOpen();
  return ok_;
}

bool TurboClientDriver::awaitDirectory(const char* address, std::uint32_t patienceMs) {
  network_->asStringAddressableDriver()->createLinkByName(link_, address);
  if (!link_ || !link_->addPacketsProcessor(this)) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: cannot connect to %s", kName, address);
    link_.reset();
    return false;
  }
  for (std::uint32_t waited = 0; waited < patienceMs; waited += kWaitStepMs) {
    if (directoryState_.load(std::memory_order_acquire) != kWaiting) break;
    // A wake goes on to the next round and still counts as a full step, so the loop counts steps,
    // not time: 500 ms are at most five rounds.
    if (wake_.waitMs(kWaitStepMs)) continue;
    if (!linkOpen()) {
      vel::logSinkf(vel::MSG_WARNING, "netfs", "%s: %s closed before sending its directory", kName, address);
      break;
    }
  }
  // A directory whose link has closed since is no use, so both have to hold.
  return directoryState_.load(std::memory_order_acquire) == kReceived && linkOpen();
}

// Leading separators go and a run of "/" counts as one.
bool TurboClientDriver::resolveRemotePath() {
  if (remotePath_.size() > kMaxNetPath) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: remote path longer than %zu characters", kName, kMaxNetPath);
    return false;
  }
  const DirectoryNode* node = tree_.get();
  std::string key;
  std::string_view rest(remotePath_);
  while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
  while (!rest.empty()) {
    std::size_t end = rest.find('/');
    std::string_view component = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (component.empty()) continue;
    const DirectoryNode* child = node->children.empty() ? nullptr : findChild(*node, component, caseSensitive_);
    if (!child) {
      vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: the server has no folder %s", kName, remotePath_.c_str());
      return false;
    }
    // Takes the name as the server spells it, not as the caller does: data/scripts becomes
    // "Data/Scripts/", which is what the manifest's case-sensitive lookup needs. The key is either
    // empty or ends in a slash.
    key += child->name + "/";
    node = child;
  }
  if (!node->isDirectory()) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: %s on the server is not a folder", kName, remotePath_.c_str());
    return false;
  }
  // Points into tree_, which therefore must not be replaced from here on; onPacket() does so only
  // while the state is kWaiting.
  base_ = node;
  baseKey_ = std::move(key);
  return true;
}

void TurboClientDriver::pump() {
  if (network_) network_->poll();
}

File* TurboClientDriver::doOpen(const char* path) {
  if (!path || !serving_.load(std::memory_order_acquire)) return nullptr;
  if (std::strlen(path) > kMaxNetPath) return nullptr;
  // Drops a single leading separator. A second "/" leaves an empty first component, which the loop
  // refuses.
  if (isSeparator(*path)) ++path;
  if (!*path) return nullptr;
  const DirectoryNode* node = base_;
  std::string key = baseKey_;
  std::string_view rest(path);
  // With baseKey_ "Data/" and the path scripts/MAIN.LUA, names compared without case, the key
  // grows to "Data/Scripts" and then "Data/Scripts/main.lua". baseKey_ brings its own slash, so
  // none is added before the first component.
  for (bool first = true;; first = false) {
    std::size_t end = rest.find('/');
    std::string_view component = rest.substr(0, end);
    if (component.empty() || node->children.empty()) return nullptr;
    node = findChild(*node, component, caseSensitive_);
    if (!node) return nullptr;
    if (!first) key += '/';
    key += node->name;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (node->isDirectory()) return nullptr;
  // Checked at the open already, so a file the manifest does not list is never asked for over the
  // link.
  if (!files_->listed(key)) {
    vel::logSinkf(vel::MSG_WARNING, "netfs", "netfs: %s is not in the manifest", key.c_str());
    return nullptr;
  }
  return new (std::nothrow) TurboClientFile(this, path, *node, std::move(key));
}

void TurboClientDriver::destroyFile(File* file) {
  mem::deleteFromPool(file, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
}

void TurboClientDriver::wake() { wake_.release(); }

// Treats each packet as one complete message: the first on a new link is the directory, those
// after it are chunks.
void TurboClientDriver::onPacket(const net::core::LinkRef&, const void* data, unsigned size) {
  if (directoryState_.load(std::memory_order_acquire) == kWaiting) {
    tree_ = readDirectoryImage(data, size, ImageFormat::kTurbo, "remote file server");
    // Sorted by the same case rule that findChild() is later given, as the server may send the
    // children in another order.
    if (tree_) sortChildren(*tree_, caseSensitive_);
    // Stored after the tree is complete, so a thread that reads kReceived with acquire sees the
    // finished tree.
    directoryState_.store(tree_ ? kReceived : kBad, std::memory_order_release);
    wake_.release();
    return;
  }
  takeChunk(static_cast<const std::uint8_t*>(data), size);
}

// Nothing sets serving_ again after connect(), so opens are refused from then on. Both semaphores
// are released because the worker may be asleep on either one, and connect() may still be waiting
// on wake_.
void TurboClientDriver::onLinkStateChanged(const net::core::LinkRef&) {
  serving_.store(false, std::memory_order_release);
  reply_.release();
  wake_.release();
}

// The header is 16 bytes, big-endian: the offset at byte 4, the payload length at 8 and the cookie
// at 12. The length has to match what arrived, so a packet of 1016 bytes must say 1000.
void TurboClientDriver::takeChunk(const std::uint8_t* data, unsigned size) {
  if (size < 16 || readBe32(data + 8) != size - 16u) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: a malformed chunk of %u bytes is dropped", kName, size);
    return;
  }
  // Kept in 64 bits, so that an offset near the 32-bit limit plus the length cannot wrap around
  // and pass the range check.
  std::uint64_t begin = readBe32(data + 4);
  std::uint64_t end = begin + (size - 16u);
  std::uint32_t cookie = readBe32(data + 12);
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // Late chunks of an earlier request carry its cookie and are dropped here.
    if (!pending_ || cookie != pendingCookie_ || begin < pendingOffset_ || end > pendingOffset_ + pendingSize_ ||
        begin == end)
      return;
    // Copied under the lock: fetchWhole() clears pending_ under the same lock before it returns,
    // so no late chunk writes into a buffer its owner has taken back.
    std::memcpy(pendingBuffer_ + (begin - pendingOffset_), data + 16, end - begin);
    // Merge into the covered ranges, so that a repeated chunk counts once.
    auto it = covered_.upper_bound(begin);
    if (it != covered_.begin() && std::prev(it)->second >= begin) {
      --it;
      begin = it->first;
      end = std::max(end, it->second);
      coveredBytes_ -= it->second - it->first;
      it = covered_.erase(it);
    }
    while (it != covered_.end() && it->first <= end) {
      end = std::max(end, it->second);
      coveredBytes_ -= it->second - it->first;
      it = covered_.erase(it);
    }
    covered_[begin] = end;
    coveredBytes_ += end - begin;
  }
  reply_.release();
}

bool TurboClientDriver::fetchWhole(std::uint32_t id, std::uint32_t size, std::uint8_t* buffer) {
  std::uint8_t request[20];
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // Set up before the request is sent, so that even the fastest answer finds it. A new cookie
    // for each fetch is what tells its chunks from those of the one before.
    pending_ = true;
    pendingBuffer_ = buffer;
    pendingOffset_ = 0;
    pendingSize_ = size;
    pendingCookie_ = nextCookie_++;
    covered_.clear();
    coveredBytes_ = 0;
    putBe32(request, id);
    putBe32(request + 4, 0);
    putBe32(request + 8, size);
    putBe32(request + 12, bufferSize_);
    putBe32(request + 16, pendingCookie_);
  }
  if (linkOpen()) link_->send(request, sizeof request);
  bool done = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(pendingLock_);
      // A size of 0 is covered from the start, so the first round ends the wait.
      done = coveredBytes_ == pendingSize_;
    }
    if (done || stop_.load(std::memory_order_acquire) || !linkOpen()) break;
    // A count left over from an earlier chunk only causes one more round; the checks above decide,
    // not the wake.
    reply_.wait();
  }
  std::lock_guard<std::mutex> guard(pendingLock_);
  pending_ = false;
  pendingBuffer_ = nullptr;
  return done;
}

void TurboClientDriver::serve(Request* request) {
  request->setProgress(0);
  // Comes before the cache is asked, so with the link gone even a read of a cached file is
  // cancelled.
  if (!linkOpen()) {
    request->cancel();
    return;
  }
  auto* file = static_cast<TurboClientFile*>(request->file());
  std::uint32_t size = file->getSize();
  // Fetches only when the cache does not hold the file, and then the whole of it even for a
  // partial read, because the digest covers the complete file.
  files_->serve(request, file->key(), size,
                [this, file, size](std::uint8_t* buffer) { return fetchWhole(file->id(), size, buffer); });
}

// Empties the queue on every wake, so requests that share one count are all served and a spare
// count finds nothing. A single thread runs this, which keeps it to one fetch at a time, as the
// one set of pending fields requires.
void TurboClientDriver::serveQueue() {
  for (;;) {
    wake_.wait();
    if (stop_.load(std::memory_order_acquire)) return;
    while (Request* r = takeQueuedRequest()) serve(r);
  }
}

cstl::RefPtr<TurboClientDriver> createTurboClientDriver(std::uint32_t slotCount, const char* address,
                                                        const char* remotePath, std::uint32_t bufferSize,
                                                        bool caseSensitive, const NetfsRules& rules) {
  // Comes first, so a refused address costs neither a look at the manifest nor a connection.
  if (!address || !addressAllowed(address, rules, kName)) return nullptr;
  std::unique_ptr<VerifiedFiles> files = VerifiedFiles::create(rules);
  if (!files) return nullptr;
  auto* driver = new (std::nothrow) TurboClientDriver(slotCount, remotePath, bufferSize, caseSensitive, std::move(files));
  if (!driver) return nullptr;
  // Owns the driver before connect() runs, so a failure on the next line releases it through its
  // destructor, which also takes down whatever connect() had set up.
  cstl::RefPtr<TurboClientDriver> ref(driver);
  if (driver->slotCount() == 0 || !driver->connect(address)) return nullptr;
  return ref;
}

}  // namespace fs::async::networking
