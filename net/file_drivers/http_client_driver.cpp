/*
 * Opens and reads files from a web server over HTTP/1.1. At start the driver tries to fetch a
 * directory image; opens are answered from that tree, or by a HEAD request when there is none.
 * Opens use connection 0, while queued reads run on the worker thread over connection 1. An
 * exchange is one HttpRequest: perform attaches it to the connection's listener, sends the text
 * and waits, while packets arriving through the listener fill the header and the destination
 * buffer. Opened files must be listed in the manifest held by files_.
 */
#include "net/file_drivers/http_client_driver.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "fs/async/request.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/core/ext/driver_interfaces.h"

namespace fs::async::networking {

namespace {

constexpr const char* kName = "HttpClient";
constexpr const char* kDirectoryScript = "/cgi-bin/dir_cache.cgi?";

thread::ThreadSettings workerSettings() {
  return {thread::Priority::midpoint(thread::Priority::current(), thread::Priority::highest()),
          thread::StackSize(0x20000)};
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Plain decimal digits only: no sign, blank or suffix.
bool parseLength(const std::string* text, std::uint64_t& value) {
  // Nineteen digits stay below 2^64, so the sum cannot overflow; a longer number is refused even
  // if leading zeros make it small.
  if (!text || !isDigits(*text) || text->size() > 19) return false;
  value = 0;
  for (char c : *text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return true;
}

// Header names and the "close" token may come in any letter case.
bool sameToken(std::string_view a, std::string_view b) { return compareNames(a, b, false) == 0; }

// A carriage return is cut at the back only, where splitting at line feeds leaves it. The result
// points into the caller's text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Begins and ends with "/".
std::string normalizePrefix(const char* prefix) {
  // Null and "" both give "/", and "data" gives "/data/". The first step leaves the string
  // non-empty, which back() needs.
  std::string p = prefix ? prefix : "";
  if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
  if (p.back() != '/') p += '/';
  return p;
}

}  // namespace

// The slash is kept so that a path keeps its levels; a space becomes %20. A percent sign becomes
// %25, so text must not be encoded beforehand.
std::string percentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
                b == '_' || b == '~' || b == '/';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Delivery holds the same lock, so once this returns no packet is still being handed to the
// previous request.
void HttpConnectionListener::attach(HttpRequest* request) {
  std::lock_guard<std::mutex> guard(lock_);
  current_ = request;
}

void HttpConnectionListener::onPacket(const net::core::LinkRef& link, const void* data, unsigned size) {
  std::lock_guard<std::mutex> guard(lock_);
  // The link is compared because packets of an earlier connection can still arrive after a new one
  // has taken its place. The lock stays held during the call, which keeps the request alive until
  // it can detach.
  if (current_ && current_->link() == link) current_->onPacket(link, data, size);
}

void HttpConnectionListener::onLinkStateChanged(const net::core::LinkRef& link) {
  std::lock_guard<std::mutex> guard(lock_);
  if (current_ && current_->link() == link) current_->onLinkStateChanged(link);
}

HttpRequest::HttpRequest(const net::core::LinkRef& link, HttpConnectionListener& listener, std::uint8_t* destination,
                         std::uint64_t expected, bool headOnly)
    : link_(link), listener_(listener), destination_(destination), expected_(expected), headOnly_(headOnly) {}

bool HttpRequest::linkOpen() const { return link_ && link_->getState() == net::core::LINK_OPEN; }

// Closes the link because unread bytes of this answer would otherwise be taken for the start of
// the next one. Detaching first keeps the closing from calling back into this request.
bool HttpRequest::fail() {
  listener_.detach();
  if (link_) link_->close();
  return false;
}

// Sends the request and blocks until the answer is complete, the link closes or something breaks.
// True means status 200 or 206 and exactly the expected number of body bytes. An object serves one
// exchange, since its counters and header buffer are not reset here.
bool HttpRequest::perform(std::string_view text) {
  if (!linkOpen()) return false;
  // Attached before sending, as the answer may arrive before send returns.
  listener_.attach(this);
  link_->send(text.data(), static_cast<unsigned>(text.size()));
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (headerComplete_ || broken_) break;
    }
    // Looked at before each wait, so a link that is already closed ends the loop instead of
    // leaving it waiting for packets.
    if (!linkOpen()) break;
    signal_.wait();
  }
  bool ok;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Read again because the last header bytes may have arrived just before the link was seen
    // closed.
    ok = headerComplete_ && !broken_;
  }
  // The receiving thread writes no more header bytes once the header is complete.
  if (!ok) return fail();
  if (!parseHeader()) {
    // An answer to HEAD has no body, so after a refusal the stream can go on.
    if (headOnly_ && status_ != 0 && status_ != 200 && status_ != 206) {
      // Detach comes before taking lock_: delivery takes the listener's lock first and then this
      // one, and the opposite order could deadlock.
      listener_.detach();
      std::lock_guard<std::mutex> guard(lock_);
      // HEAD requests here expect 0 bytes, so any byte after the header has set broken_, and the
      // link is then closed below.
      if (!broken_ && received_ == 0) return false;
    }
    return fail();
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // With nothing expected, as for HEAD, the loop ends at once.
      if (broken_ || received_ >= expected_) break;
    }
    if (!linkOpen()) break;
    signal_.wait();
  }
  listener_.detach();
  {
    std::lock_guard<std::mutex> guard(lock_);
    ok = !broken_ && received_ == expected_;
  }
  if (!ok) return fail();
  // Once closed, the link is replaced by connection() at the next request.
  const std::string* connection = header("Connection");
  // Without a length the body's end is unknown, so the stream cannot go on either.
  if ((connection && sameToken(*connection, "close")) || (!headOnly_ && !header("Content-Length"))) link_->close();
  return true;
}

// Runs on the waiting thread. status_ is set only after the status line has passed its checks,
// which lets perform tell a refusal by the server from an answer that is not HTTP.
bool HttpRequest::parseHeader() {
  std::string_view all(header_, headerLength_);
  std::size_t lineEnd = all.find('\n');
  // The header is known to end with a blank line, so a line feed is found here and skipping past
  // it stays in range.
  std::string_view status = trim(all.substr(0, lineEnd));
  auto digit = [&](std::size_t i) { return status.size() > i && status[i] >= '0' && status[i] <= '9'; };
  // In "HTTP/1.1 200 OK" index 7 is the minor version, 8 the blank and 9 to 11 the code. Index 12
  // must be a blank or the end, so "HTTP/1.1 2000" is refused.
  if (!status.starts_with("HTTP/1.") || !digit(7) || status.size() < 12 || status[8] != ' ' || !digit(9) ||
      !digit(10) || !digit(11) || (status.size() > 12 && status[12] != ' ')) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: not an HTTP/1 status line: \"%.*s\"", kName,
                  static_cast<int>(std::min<std::size_t>(status.size(), 64)), status.data());
    return false;
  }
  status_ = (status[9] - '0') * 100 + (status[10] - '0') * 10 + (status[11] - '0');
  all.remove_prefix(lineEnd + 1);
  while (!all.empty()) {
    lineEnd = all.find('\n');
    std::string_view line = all.substr(0, lineEnd);
    all.remove_prefix(lineEnd == std::string_view::npos ? all.size() : lineEnd + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    // Lines without a colon, and those beyond the limit, are skipped without failing the answer.
    if (colon == std::string_view::npos || headers_.size() == kMaxHeaders) continue;
    headers_.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  if (status_ != 200 && status_ != 206) return false;
  // A transfer coding can mix its own framing into the body, which would then not match the bytes
  // counted here.
  if (header("Transfer-Encoding")) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: the server answered in a transfer coding (\"%s\"), which is not read",
                  kName, header("Transfer-Encoding")->c_str());
    return false;
  }
  std::uint64_t length = 0;
  const std::string* lengthText = header("Content-Length");
  if (lengthText && !parseLength(lengthText, length)) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: Content-Length \"%.32s\" is not a number", kName, lengthText->c_str());
    return false;
  }
  // This also catches a server that ignores Range: if 100 bytes of a 1000-byte file were asked
  // for, an answer of length 1000 is refused before the body is waited for. Without a length, the
  // count of received bytes alone decides.
  if (!headOnly_ && lengthText && length != expected_) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: %" PRIu64 " bytes answered where %" PRIu64 " were asked for", kName,
                  length, expected_);
    return false;
  }
  return true;
}

// The first header of that name wins. The pointer leads into this request's own list, so it must
// not outlive the request.
const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers_)
    if (sameToken(key, name)) return &value;
  return nullptr;
}

// Called by the listener with its lock held. Bytes go to the header until its blank line is found,
// and what remains of that packet, with all later ones, is body.
void HttpRequest::onPacket(const net::core::LinkRef&, const void* data, unsigned size) {
  auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t n = size;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (broken_) return;
    if (!headerComplete_) {
      std::size_t take = std::min(n, kHeaderCapacity - headerLength_);
      std::memcpy(header_ + headerLength_, p, take);
      // The blank line can be split between packets, so the search goes back three bytes: with 100
      // bytes held it starts at 97.
      std::size_t from = headerLength_ >= 3 ? headerLength_ - 3 : 0;
      std::size_t total = headerLength_ + take;
      std::size_t at = std::string_view(header_ + from, total - from).find("\r\n\r\n");
      if (at == std::string_view::npos) {
        headerLength_ = total;
        if (total < kHeaderCapacity) return;  // more header to come
        broken_ = true;
        vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: a response header over %zu bytes", kName, kHeaderCapacity);
      } else {
        // The mark cannot lie wholly in the old bytes, so the end is past them. With 100 bytes
        // held, a packet of 50 and a header ending at 120, the pointer moves on by 20 and 30 bytes
        // of body are left.
        std::size_t end = from + at + 4;
        p += end - headerLength_;
        n -= end - headerLength_;
        headerLength_ = end;
        headerComplete_ = true;
      }
    }
    if (!broken_ && n > 0) {
      // The destination holds expected_ bytes, so a packet that would run past them is dropped
      // whole and fails the request.
      if (received_ + n > expected_) {
        broken_ = true;
      } else {
        std::memcpy(destination_ + received_, p, n);
        received_ += n;
      }
    }
  }
  // Released after the lock is given up, so the woken thread need not wait for it. An unfinished
  // header returns earlier, as perform could not go on with it.
  signal_.release();
}

// Wakes perform so that it looks at the link's state again.
void HttpRequest::onLinkStateChanged(const net::core::LinkRef&) { signal_.release(); }

HttpClientDriver::Worker::Worker(HttpClientDriver* driver) : ThreadObject(workerSettings(), kName), driver_(driver) {}

void HttpClientDriver::Worker::run() { driver_->serveQueue(); }

HttpClientDriver::HttpClientDriver(std::uint32_t slotCount, const char* serverAddress, const char* hostName,
                                   const char* pathPrefix, bool caseSensitive, std::unique_ptr<VerifiedFiles> files)
    : Driver(slotCount), wake_(slotCount > 0 ? slotCount : 1), serverAddress_(serverAddress),
      prefix_(normalizePrefix(pathPrefix)), hostName_(hostName && *hostName ? hostName : "localhost"),
      caseSensitive_(caseSensitive), files_(std::move(files)), worker_(this) {}

// The order matters. connection() checks stop_ under connectionsLock_, so once the links have been
// closed under that lock no new one can appear. Closing them ends a request the worker is waiting
// on, which lets join return; links are then let go before the networks that made them.
HttpClientDriver::~HttpClientDriver() {
  stop_.store(true, std::memory_order_release);
  wake_.release();
  {
    // A request that waits for data fails when its connection closes.
    std::lock_guard<std::mutex> guard(connectionsLock_);
    for (auto& c : connections_)
      if (c) c->close();
  }
  worker_.join();
  for (auto& c : connections_) c.reset();
  for (auto& n : networks_) n.reset();
}

// One TCP client a connection: a client's read thread sees a link opened
// while it waits only when that wait ends, up to a second later, so two
// connections on one client would stall each other's first answers.
void HttpClientDriver::start() {
  for (net::core::DriverRef& network : networks_) {
    network = net::core::drivers::Win32TcpClient::create(true, 2, kDefaultPort, 0x80000, true,
                                                         mem::getSystemDefaultPool());
    if (!network) {
      vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: cannot make its network driver; every open fails", kName);
      // With its network gone, connection() gives an empty link, so a half-built set is not used.
      for (auto& n : networks_) n.reset();
      return;
    }
  }
  if (!worker_.start()) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: cannot start its worker; every open fails", kName);
    for (auto& n : networks_) n.reset();
    return;
  }
  loadDirectory();
}

// HEAD gives the size for the buffer and GET then fills it. When any step fails tree_ stays null,
// and opens ask the server one by one.
void HttpClientDriver::loadDirectory() {
  std::string url = kDirectoryScript + percentEncode(prefix_);
  net::core::LinkRef link = connection(0);
  if (!link) return;
  HttpRequest head(link, listeners_[0], nullptr, 0, true);
  std::uint64_t size = 0;
  std::string text = "HEAD " + url + " HTTP/1.1\r\nHost: " + hostName_ + "\r\n\r\n";
  if (!head.perform(text) || !parseLength(head.header("Content-Length"), size)) {
    vel::logSinkf(vel::MSG_INFO, "netfs", "%s: the server offers no directory; each open asks it", kName);
    return;
  }
  std::vector<std::uint8_t> image;
  try {
    image.resize(size);
  } catch (const std::bad_alloc&) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: no memory for a directory of %" PRIu64 " bytes", kName, size);
    return;
  }
  if (!get(0, url, 0, size, true, image.data())) return;
  tree_ = readDirectoryImage(image.data(), image.size(), ImageFormat::kHttp, "web server");
  // Sorted with the same case rule as the lookups, which findChild's binary search relies on.
  if (tree_) sortChildren(*tree_, caseSensitive_);
}

// Gives the open link of that index, replacing one that has closed; empty when the driver is
// stopping or cannot connect.
net::core::LinkRef HttpClientDriver::connection(int index) {
  std::lock_guard<std::mutex> guard(connectionsLock_);
  if (!networks_[index] || stop_.load(std::memory_order_acquire)) return {};
  net::core::LinkRef& c = connections_[index];
  if (c && c->getState() != net::core::LINK_OPEN) c.reset();
  if (!c) {
    networks_[index]->asStringAddressableDriver()->createLinkByName(c, serverAddress_.c_str());
    // Without the listener no packet would reach a request and perform would wait in vain, so such
    // a link is dropped.
    if (c && !c->addPacketsProcessor(&listeners_[index])) c.reset();
  }
  return c;
}

// Fetches size bytes into the buffer, which must have room for them. Unless whole is set the size
// must not be 0, because the last byte of a range is inclusive: offset 1000 and size 500 ask for
// 1000-1499.
bool HttpClientDriver::get(int index, const std::string& urlPath, std::uint64_t offset, std::uint64_t size, bool whole,
                           std::uint8_t* buffer) {
  net::core::LinkRef link = connection(index);
  if (!link) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: cannot connect to %s", kName, serverAddress_.c_str());
    return false;
  }
  char range[64] = "";
  if (!whole)
    std::snprintf(range, sizeof range, "Range: bytes=%" PRIu64 "-%" PRIu64 "\r\n", offset, offset + size - 1);
  std::string text = "GET " + urlPath + " HTTP/1.1\r\nHost: " + hostName_ + "\r\n" + range + "\r\n";
  HttpRequest request(link, listeners_[index], buffer, size, false);
  if (request.perform(text)) return true;
  vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: GET %s failed (status %d)", kName, urlPath.c_str(), request.status());
  return false;
}

// Large files are fetched in ranges, in order: with a piece of 100, a file of 250 takes 100, 100
// and 50 bytes. An empty file goes the whole way, so no range of zero bytes is built. One failed
// piece fails the file.
bool HttpClientDriver::fetchWhole(HttpClientFile& file, std::uint8_t* buffer) {
  std::uint64_t size = file.getSize();
  if (size <= fetchPiece_) return get(1, file.urlPath(), 0, size, true, buffer);
  for (std::uint64_t at = 0; at < size; at += fetchPiece_)
    if (!get(1, file.urlPath(), at, std::min<std::uint64_t>(fetchPiece_, size - at), false, buffer + at)) return false;
  return true;
}

void HttpClientDriver::pump() {
  for (auto& n : networks_)
    if (n) n->poll();
}

File* HttpClientDriver::doOpen(const char* path) {
  if (!path || !hasNetwork() || std::strlen(path) > kMaxNetPath) return nullptr;
  // Only one leading separator is dropped.
  if (isSeparator(*path)) ++path;
  if (!*path) return nullptr;
  return tree_ ? openWithDirectory(path) : openWithHead(path);
}

// Walks the tree one component at a time. The canonical path is put together from the directory's
// own spelling, so the URL and the manifest key match the server's names even when the caller's
// letter case differs.
File* HttpClientDriver::openWithDirectory(std::string_view path) {
  const DirectoryNode* node = tree_.get();
  std::string canonical;
  for (bool first = true;; first = false) {
    std::size_t end = path.find('/');
    std::string_view component = path.substr(0, end);
    // An empty component comes from a doubled or trailing slash. A node without children is a file
    // or an empty directory, so nothing can follow it.
    if (component.empty() || node->children.empty()) return nullptr;
    node = findChild(*node, component, caseSensitive_);
    if (!node) return nullptr;
    if (!first) canonical += '/';
    canonical += node->name;
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  if (node->isDirectory()) return nullptr;
  // The key is the path without its leading slash: prefix "/game/" and "a/b.txt" give
  // "game/a/b.txt".
  std::string key = prefix_.substr(1) + canonical;
  std::string url = percentEncode(prefix_ + canonical);
  // Measured after encoding, which can triple the length.
  if (url.size() > kMaxText) return nullptr;
  if (!files_->listed(key)) {
    vel::logSinkf(vel::MSG_WARNING, "netfs", "netfs: %s is not in the manifest", key.c_str());
    return nullptr;
  }
  return new (std::nothrow) HttpClientFile(this, canonical.c_str(), std::move(url), node->size, std::move(key));
}

File* HttpClientDriver::openWithHead(std::string_view path) {
  std::string key = prefix_.substr(1) + std::string(path);
  std::string url = percentEncode(prefix_ + std::string(path));
  if (url.size() > kMaxText) return nullptr;
  // Checked before the request goes out, so the server is not asked about names outside the
  // manifest.
  if (!files_->listed(key)) {
    vel::logSinkf(vel::MSG_WARNING, "netfs", "netfs: %s is not in the manifest", key.c_str());
    return nullptr;
  }
  net::core::LinkRef link = connection(0);
  if (!link) return nullptr;
  HttpRequest head(link, listeners_[0], nullptr, 0, true);
  std::uint64_t size = 0;
  // Sizes are kept in 32 bits and the highest value marks a directory, so a file must be smaller;
  // the cast below then loses nothing.
  if (!head.perform("HEAD " + url + " HTTP/1.1\r\nHost: " + hostName_ + "\r\n\r\n") ||
      !parseLength(head.header("Content-Length"), size) || size >= kDirectorySize)
    return nullptr;
  std::string name(path);
  return new (std::nothrow) HttpClientFile(this, name.c_str(), std::move(url), static_cast<std::uint32_t>(size),
                                           std::move(key));
}

void HttpClientDriver::destroyFile(File* file) {
  mem::deleteFromPool(file, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
}

void HttpClientDriver::wake() { wake_.release(); }

void HttpClientDriver::serve(Request* request) {
  request->setProgress(0);
  // Runs on the worker thread. Without a connection the request is cancelled here, before files_
  // is asked to serve it.
  if (!connection(1)) {
    request->cancel();
    return;
  }
  auto* file = static_cast<HttpClientFile*>(request->file());
  // The callback fetches the whole file, so the buffer it is given must hold getSize() bytes.
  files_->serve(request, file->key(), file->getSize(),
                [this, file](std::uint8_t* buffer) { return fetchWhole(*file, buffer); });
}

void HttpClientDriver::serveQueue() {
  for (;;) {
    // One wake empties the queue, so later wakes may find nothing and simply wait again. Requests
    // still being drained when the driver stops are cancelled by serve, as connection() then gives
    // no link.
    wake_.wait();
    if (stop_.load(std::memory_order_acquire)) return;
    while (Request* r = takeQueuedRequest()) serve(r);
  }
}

// Gives null when a setting is refused or an object cannot be made. A failed start is only logged:
// the driver is still returned.
cstl::RefPtr<HttpClientDriver> createHttpClientDriver(std::uint32_t slotCount, const char* serverAddress,
                                                      const char* hostName, const char* pathPrefix,
                                                      bool caseSensitive, const NetfsRules& rules) {
  if (!serverAddress || !addressAllowed(serverAddress, rules, kName)) return nullptr;
  for (const char* text : {serverAddress, hostName, pathPrefix}) {
    if (text && std::strlen(text) > HttpClientDriver::kMaxText) {
      vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: a setting longer than %zu characters", kName,
                    HttpClientDriver::kMaxText);
      return nullptr;
    }
  }
  // The name goes into the Host line as it is, so a line break would end that line and start
  // another header.
  if (hostName && std::strpbrk(hostName, "\r\n")) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: the host name holds a line break", kName);
    return nullptr;
  }
  std::unique_ptr<VerifiedFiles> files = VerifiedFiles::create(rules);
  if (!files) return nullptr;
  auto* driver = new (std::nothrow)
      HttpClientDriver(slotCount, serverAddress, hostName, pathPrefix, caseSensitive, std::move(files));
  if (!driver) return nullptr;
  // The reference is taken before the slot check, so returning null there lets the driver go.
  cstl::RefPtr<HttpClientDriver> ref(driver);
  if (driver->slotCount() == 0) return nullptr;
  driver->start();
  return ref;
}

}  // namespace fs::async::networking
