/*
 * Compresses a link's outgoing packets as one continuous deflate stream and decompresses the
 * peer's through a separate inflate stream, each drawing its memory from a fixed block. send()
 * compresses the fragments, flushes and cuts off the flush tail; onPacket() inflates the received
 * bytes and then that same tail. Compression history carries over between packets, so a failed
 * stream cannot be picked up at the next packet and the link closes instead.
 */
#include "net/core/drivers/zlib_stream.h"

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "net/core/fragments.h"

namespace net::core::drivers {

namespace {

constexpr std::size_t kAlign = 16;
// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32.
constexpr std::size_t roundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

constexpr int kLevel = 9;
// Used for both directions, since inflation needs a window at least as large as the one the peer
// compressed with; 15 means 32 KB.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 9;
// Every sync flush ends with the empty stored block 00 00 FF FF.
constexpr std::uint8_t kFlushTail[4] = {0x00, 0x00, 0xFF, 0xFF};

void report(const char* what, int code) {
  vel::logSinkf(vel::MSG_ERROR, "net", "compressed link: %s failed (zlib %d), closing", what, code);
}

}  // namespace

// Allocations start past the stream object itself: zlib keeps writing to it.
ZlibArena::ZlibArena(std::uint8_t* block, std::size_t size)
    : block_(block), size_(size), next_(roundUp(sizeof(z_stream))) {
  z_stream* z = new (block_) z_stream{};
  // The hooks must be in place before zlib's init calls, which allocate at once. opaque keeps this
  // arena's address, so the arena must not move afterwards.
  z->zalloc = &ZlibArena::allocate;
  z->zfree = &ZlibArena::release;
  z->opaque = this;
}

void* ZlibArena::allocate(void* opaque, unsigned items, unsigned size) {
  auto* arena = static_cast<ZlibArena*>(opaque);
  const std::uint64_t bytes = roundUp(std::uint64_t(items) * size);
  // next_ never passes size_, so the subtraction cannot wrap. Three items of 10 bytes take 32;
  // null makes zlib report a memory error.
  if (bytes > arena->size_ - arena->next_) return nullptr;
  void* p = arena->block_ + arena->next_;
  arena->next_ += bytes;
  return p;
}

template <std::size_t BufferSize>
LinkRef LightweightZlibStreamWithPartialFlushCompile<BufferSize>::create(const LinkRef& inner,
                                                                          const mem::PoolRef& pool) {
  if (!inner) return {};
  return make<LightweightZlibStreamWithPartialFlushCompile>(pool, inner, pool);
}

template <std::size_t BufferSize>
LightweightZlibStreamWithPartialFlushCompile<BufferSize>::LightweightZlibStreamWithPartialFlushCompile(
    const LinkRef& inner, const mem::PoolRef& pool)
    : GenericLightweight(inner, inner->driver()->capabilities(), pool) {
  int code = inflateInit2(inflateArena_.stream(), kWindowBits);
  // Each start is recorded separately, so the destructor ends only the streams that began.
  inflateReady_ = code == Z_OK;
  if (!inflateReady_) report("starting inflation", code);
  code = deflateInit2(deflateArena_.stream(), kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
  deflateReady_ = code == Z_OK;
  if (!deflateReady_) report("starting deflation", code);
}

template <std::size_t BufferSize>
LightweightZlibStreamWithPartialFlushCompile<BufferSize>::~LightweightZlibStreamWithPartialFlushCompile() {
  if (deflateReady_) deflateEnd(deflateArena_.stream());
  if (inflateReady_) inflateEnd(inflateArena_.stream());
}

template <std::size_t BufferSize>
void LightweightZlibStreamWithPartialFlushCompile<BufferSize>::send(LinkList* targets, const Fragment* packet) {
  // Held until the packet is forwarded: the packet lies in sendBuffer_, and packets must leave in
  // the order they entered the stream.
  std::lock_guard guard(sendLock_);
  z_stream* z = deflateArena_.stream();
  z->next_out = sendBuffer_;
  z->avail_out = BufferSize;
  int code = Z_OK;
  auto compress = [&](const void* data, unsigned size) {
    z->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z->avail_in = size;
    code = deflate(z, Z_NO_FLUSH);
    // A full buffer counts as failure, because zlib may hold back more output; at most 32767 of
    // 32768 bytes may be used.
    return code == Z_OK && z->avail_out > 0;
  };
  bool sent = forEachRange(packet, compress);
  if (sent) {
    z->next_in = nullptr;
    z->avail_in = 0;
    // Pushes out everything zlib still holds, so the peer can decode this packet without waiting
    // for the next, and keeps the history.
    code = deflate(z, Z_SYNC_FLUSH);
    sent = code == Z_OK && z->avail_out > 0;
  }
  const std::size_t produced = BufferSize - z->avail_out;
  // A flush that did not end where zlib ends every flush is not cut blindly.
  if (sent && (produced < sizeof kFlushTail ||
               std::memcmp(sendBuffer_ + produced - sizeof kFlushTail, kFlushTail, sizeof kFlushTail) != 0)) {
    sent = false;
    code = Z_STREAM_ERROR;
  }
  if (!sent) {
    report(code == Z_OK ? "compressing a packet into one buffer" : "compressing", code);
    close();
    return;
  }
  // The tail is left out: 20 bytes produced means 16 sent.
  Fragment out{nullptr, nullptr, sendBuffer_, static_cast<std::uint32_t>(produced - sizeof kFlushTail)};
  forward(targets, &out);
}

// Decompresses until zlib makes no more progress; that must leave room in the buffer.
template <std::size_t BufferSize>
bool LightweightZlibStreamWithPartialFlushCompile<BufferSize>::inflateAll(const void* data, unsigned size) {
  z_stream* z = inflateArena_.stream();
  z->next_in = static_cast<Bytef*>(const_cast<void*>(data));
  z->avail_in = size;
  int code;
  do {
    code = inflate(z, Z_NO_FLUSH);
  } while (code == Z_OK);
  // Z_BUF_ERROR is the normal end here: no further progress is possible. Input left over or a full
  // buffer means the packet did not fit. An end of stream also fails, as the stream must outlast
  // each packet.
  if (code == Z_BUF_ERROR && z->avail_out > 0 && z->avail_in == 0) return true;
  report(code == Z_BUF_ERROR ? "decompressing a packet into one buffer" : "decompressing", code);
  return false;
}

template <std::size_t BufferSize>
void LightweightZlibStreamWithPartialFlushCompile<BufferSize>::onPacket(const LinkRef&, const void* data,
                                                                         unsigned size) {
  // A processor may drop the last outside reference while we deliver, and
  // the lock is ours.
  LinkRef self(this);
  std::lock_guard guard(receiveLock_);
  // Tested under the lock, since the link may have closed while this packet waited.
  if (getState() != LINK_OPEN) return;
  z_stream* z = inflateArena_.stream();
  // Set once for both inflateAll() calls, so whatever the tail releases is appended to the
  // packet's output.
  z->next_out = receiveBuffer_;
  z->avail_out = BufferSize;
  if (!inflateAll(data, size) || !inflateAll(kFlushTail, sizeof kFlushTail)) {
    close();
    return;
  }
  deliver(receiveBuffer_, static_cast<unsigned>(BufferSize - z->avail_out));
}

// Matches the extern declaration in the header; the member bodies are visible only here, so
// another buffer size needs its own line.
template class LightweightZlibStreamWithPartialFlushCompile<32768>;

}  // namespace net::core::drivers
