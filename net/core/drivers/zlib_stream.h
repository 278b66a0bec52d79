#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "net/core/detail/generic_lightweight.h"

namespace net::core::drivers {

// zlib's memory for one stream, inside a fixed block: the z_stream at the
// start, zlib's allocations after it, nothing ever freed. zlib never reaches
// the heap.
class ZlibArena {
 public:
  ZlibArena(std::uint8_t* block, std::size_t size);
  z_stream* stream() { return reinterpret_cast<z_stream*>(block_); }
  // Bytes of the block in use, the stream object included.
  std::size_t highWater() const { return next_; }

 private:
  static void* allocate(void* arena, unsigned items, unsigned size);
  static void release(void*, void*) {}

  std::uint8_t* block_;
  std::size_t size_;
  std::size_t next_;
};

// One link that compresses everything sent on it into one zlib stream and
// decompresses the peer's, packet by packet. Each packet ends with a sync
// flush whose final 00 00 FF FF is not sent; the receiver puts it back. The
// stream spans packets, so the inner link must deliver each one once, in
// order and whole. Any zlib failure, or a packet that does not fit in one
// buffer with a byte to spare, closes the link.
template <std::size_t BufferSize>
class LightweightZlibStreamWithPartialFlushCompile : public detail::GenericLightweight {
 public:
  static constexpr std::size_t kInflateBlockSize = 48 * 1024;
  static constexpr std::size_t kDeflateBlockSize = 768 * 1024;

  // Null when the inner link is null, the pool gives no memory or zlib cannot start.
  static LinkRef create(const LinkRef& inner, const mem::PoolRef& pool);

  LightweightZlibStreamWithPartialFlushCompile(const LinkRef& inner, const mem::PoolRef& pool);
  ~LightweightZlibStreamWithPartialFlushCompile() override;

  using GenericLightweight::send;
  void send(LinkList* targets, const Fragment* packet) override;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;

  bool ok() const { return GenericLightweight::ok() && inflateReady_ && deflateReady_; }
  const ZlibArena& inflateArena() const { return inflateArena_; }
  const ZlibArena& deflateArena() const { return deflateArena_; }

 private:
  bool inflateAll(const void* data, unsigned size);

  std::recursive_mutex receiveLock_;
  alignas(16) std::uint8_t receiveBuffer_[BufferSize];
  std::recursive_mutex sendLock_;
  alignas(16) std::uint8_t sendBuffer_[BufferSize];
  alignas(16) std::uint8_t inflateBlock_[kInflateBlockSize];
  alignas(16) std::uint8_t deflateBlock_[kDeflateBlockSize];
  ZlibArena inflateArena_{inflateBlock_, kInflateBlockSize};
  ZlibArena deflateArena_{deflateBlock_, kDeflateBlockSize};
  bool inflateReady_ = false;
  bool deflateReady_ = false;
};

// The one the server connection uses.
using LightweightZlibStream = LightweightZlibStreamWithPartialFlushCompile<32768>;
extern template class LightweightZlibStreamWithPartialFlushCompile<32768>;

}  // namespace net::core::drivers
