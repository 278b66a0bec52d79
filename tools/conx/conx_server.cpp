#include "tools/conx/conx_server.h"

#include <atomic>
#include <cstring>

#include "core/mem/allocation.h"
#include "net/connection/conx_cypher.h"
#include "net/connection/handshake.h"
#include "net/connection/one_byte_channel_link.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/core/drivers/zlib_stream.h"
#include "net/core/ext/driver_interfaces.h"
#include "platform/crypto/rsa_private_key.h"

namespace conxtool {

namespace hs = net::conx::handshake;
using net::core::LinkRef;

namespace {

constexpr std::uint32_t kLinks = 16;
constexpr std::uint8_t kChannelZero = 0;
constexpr std::uint8_t kKeepAliveChannel = 255;

std::uint32_t readBigEndian(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// One client: its hello is handed to the server's thread; once answered,
// the layers above the boundary link carry the channels.
struct ConxServer::Session : net::core::IncomingPacketsProcessor {
  struct Echo : net::core::IncomingPacketsProcessor {
    void onPacket(const LinkRef& link, const void* data, unsigned size) override {
      link->send(data, size);
      owner->noteEcho();
    }
    ConxServer* owner = nullptr;
  };
  struct KeepAlive : net::core::IncomingPacketsProcessor {
    void onPacket(const LinkRef&, const void* data, unsigned size) override {
      if (size == 1 && *static_cast<const std::uint8_t*>(data) == kKeepAliveChannel) owner->noteKeepAlive();
    }
    ConxServer* owner = nullptr;
  };

  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    if (!answered) owner->queueHello(self.lock(), data, size);
  }
  void onLinkStateChanged(const LinkRef&) override { owner->note("session ended"); }

  // Lets go of every layer, top first, and of the link.
  void end() {
    if (compressed) compressed->removePacketsProcessor(&keepAlive);
    if (channelLink) channelLink->removePacketsProcessor(&echo);
    channelLink.reset();
    compressed.reset();
    if (link) {
      link->removePacketsProcessor(this);
      link->close();
    }
    link.reset();
  }

  ConxServer* owner = nullptr;
  std::weak_ptr<Session> self;
  LinkRef link;
  LinkRef compressed;
  LinkRef channelLink;
  Echo echo;
  KeepAlive keepAlive;
  std::atomic<bool> answered{false};
};

ConxServer::ConxServer(const platform::crypto::RsaPrivateKey& key) : key_(key) {}

ConxServer::~ConxServer() { stop(); }

bool ConxServer::listen(std::uint16_t port, std::uint32_t address) {
  const mem::PoolRef& pool = mem::getSystemDefaultPool();
  auto tcp = net::core::drivers::Win32TcpServer::create(true, kLinks, port, 0, false, pool, address);
  if (!tcp) return false;
  transport_ = tcp;
  boundaries_ = net::core::drivers::wrapForReliability(tcp.get(), net::core::CAP_BOUNDARIES, kLinks, pool);
  if (!boundaries_) return false;
  net::core::ext::LinksEmittingDriver* emitting = boundaries_->asLinksEmittingDriver();
  if (!emitting || !emitting->getIncomingLinksSource()->addLinksProcessor(this)) return false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

std::uint16_t ConxServer::port() const {
  auto* tcp = dynamic_cast<net::core::drivers::SocketTcpServer*>(transport_.get());
  return tcp ? tcp->localPort() : 0;
}

void ConxServer::stop() {
  if (boundaries_) boundaries_->asLinksEmittingDriver()->getIncomingLinksSource()->removeLinksProcessor(this);
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  dropSessions();
  boundaries_ = nullptr;
  transport_ = nullptr;
}

void ConxServer::setReply(Reply reply) {
  std::lock_guard guard(lock_);
  reply_ = reply;
}

void ConxServer::setChannelHost(net::core::IncomingLinksProcessor* host) { channelHost_ = host; }

void ConxServer::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard guard(lock_);
  delay_ = delay;
}

void ConxServer::dropSessions() {
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard guard(lock_);
    sessions.swap(sessions_);
    jobs_.clear();
  }
  for (auto& session : sessions) session->end();
}

std::vector<ConxServer::Hello> ConxServer::hellos() const {
  std::lock_guard guard(lock_);
  return hellos_;
}

std::uint32_t ConxServer::keepAlives() const {
  std::lock_guard guard(lock_);
  return keepAlives_;
}

std::uint32_t ConxServer::echoes() const {
  std::lock_guard guard(lock_);
  return echoes_;
}

void ConxServer::setObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard guard(lock_);
  observer_ = std::move(observer);
}

bool ConxServer::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) const {
  auto end = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

void ConxServer::onIncomingLink(net::core::IncomingLinksSource*, LinkRef& link) {
  auto session = std::make_shared<Session>();
  session->owner = this;
  session->self = session;
  session->echo.owner = this;
  session->keepAlive.owner = this;
  session->link = link;
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    sessions_.push_back(session);
  }
  if (!link->addPacketsProcessor(session.get())) session->link.reset();
}

void ConxServer::queueHello(const std::shared_ptr<Session>& session, const void* data, unsigned size) {
  if (!session) return;
  auto bytes = static_cast<const std::uint8_t*>(data);
  std::lock_guard guard(lock_);
  jobs_.push_back({session, std::vector<std::uint8_t>(bytes, bytes + size)});
  changed_.notify_all();
}

void ConxServer::note(const std::string& what) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard guard(lock_);
    observer = observer_;
    changed_.notify_all();
  }
  if (observer) observer(what);
}

void ConxServer::noteKeepAlive() {
  {
    std::lock_guard guard(lock_);
    ++keepAlives_;
  }
  note("keep-alive");
}

void ConxServer::noteEcho() {
  {
    std::lock_guard guard(lock_);
    ++echoes_;
  }
  note("echo");
}

void ConxServer::serve() {
  for (;;) {
    Job job;
    std::chrono::milliseconds delay;
    {
      std::unique_lock lock(lock_);
      changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      delay = delay_;
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    answer(*job.session, job.hello);
  }
}

bool ConxServer::decryptBlocks(const std::uint8_t* in, std::size_t length, std::vector<std::uint8_t>& out) const {
  const int block = key_.blockSize();
  if (block <= 0 || length == 0 || length % static_cast<std::size_t>(block)) return false;
  out.clear();
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(block));
  for (std::size_t done = 0; done < length; done += static_cast<std::size_t>(block)) {
    int n = key_.decrypt(in + done, static_cast<std::size_t>(block), plain.data(), plain.size());
    if (n < 0) return false;
    out.insert(out.end(), plain.begin(), plain.begin() + n);
  }
  return true;
}

// Opens C1 and the ticket and checks the ticket's digests against C1 and R.
bool ConxServer::openHello(const std::vector<std::uint8_t>& hello, std::uint8_t* originals, Hello& seen) const {
  if (hello.size() < 4) return false;
  const std::uint32_t l1 = readBigEndian(hello.data());
  if (l1 > hello.size() - 4) return false;
  const std::uint8_t* c1 = hello.data() + 4;
  seen.c1.assign(c1, c1 + l1);
  std::vector<std::uint8_t> plain;
  if (!decryptBlocks(c1, l1, plain) || plain.size() != hs::kOriginalsSize) return false;
  std::memcpy(originals, plain.data(), hs::kOriginalsSize);
  hs::wipe(plain.data(), plain.size());
  std::vector<std::uint8_t> record;
  if (!decryptBlocks(c1 + l1, hello.size() - 4 - l1, record) || record.empty()) return false;
  const std::size_t n = record[0];
  if (record.size() != 1 + n + hs::kRecordTail) return false;
  seen.identity.assign(reinterpret_cast<const char*>(record.data() + 1), n);
  const std::uint8_t* tail = record.data() + 1 + n;
  std::uint8_t sha[hs::kDigestSize];
  std::uint8_t whirlpool[hs::kDigestSize];
  hs::digestTicketFields(c1, l1, tail + 2 * hs::kDigestSize, sha, whirlpool);
  bool valid = std::memcmp(sha, tail, hs::kDigestSize) == 0 &&
               std::memcmp(whirlpool, tail + hs::kDigestSize, hs::kDigestSize) == 0;
  hs::wipe(record.data(), record.size());
  return valid;
}

void ConxServer::answer(Session& session, const std::vector<std::uint8_t>& hello) {
  if (session.answered || !session.link) return;
  session.answered = true;
  std::uint8_t originals[hs::kOriginalsSize];
  Hello seen;
  seen.valid = openHello(hello, originals, seen);
  Reply reply;
  {
    std::lock_guard guard(lock_);
    hellos_.push_back(seen);
    reply = reply_;
  }
  note("hello from " + seen.identity + (seen.valid ? "" : " (not valid)"));
  if (!seen.valid || reply == Reply::kClose) {
    session.link->close();
    return;
  }
  std::uint8_t answer[hs::kReplySize + 1] = {};
  hs::fillRandom(answer, 2 * hs::kFieldSize);
  hs::makeProof(answer, answer + hs::kFieldSize, originals, answer + 2 * hs::kFieldSize);
  std::size_t size = hs::kReplySize;
  if (reply == Reply::kShort) size -= 1;
  if (reply == Reply::kLong) size += 1;
  if (reply == Reply::kWrongProof) answer[hs::kReplySize - 1] ^= 0x01;
  if (reply == Reply::kProof) goOnline(session, answer, originals);
  hs::wipe(originals, sizeof originals);
  session.link->send(answer, static_cast<unsigned>(size));
}

// The client receives with A's block and sends with B's: the server the other way.
void ConxServer::goOnline(Session& session, const std::uint8_t* reply, const std::uint8_t* originals) {
  std::uint32_t clientReceive[hs::kKeyWords];
  std::uint32_t clientSend[hs::kKeyWords];
  hs::makeKeyBlocks(reply, originals, clientReceive, clientSend);
  const mem::PoolRef& pool = mem::getSystemDefaultPool();
  LinkRef cypher = net::conx::LightweightConxCypher::create(pool, session.link, clientSend, hs::kKeyWords,
                                                            clientReceive, hs::kKeyWords);
  hs::wipe(clientReceive, sizeof clientReceive);
  hs::wipe(clientSend, sizeof clientSend);
  session.compressed = net::core::drivers::LightweightZlibStream::create(cypher, pool);
  if (!session.compressed) return;
  session.compressed->addPacketsProcessor(&session.keepAlive);
  net::conx::OneByteChannelLink::create(session.channelLink, session.compressed, kChannelZero, pool);
  if (!session.channelLink) return;
  if (channelHost_)
    channelHost_->onIncomingLink(nullptr, session.channelLink);
  else
    session.channelLink->addPacketsProcessor(&session.echo);
}

}  // namespace conxtool
