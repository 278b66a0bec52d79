// A peer writing whatever it likes to both framing layers: the input is
// records of a length byte and that many bytes, each record one piece of data
// from the inner link. The boundary layer must never deliver more than its
// maximum nor anything once it closed the link; the content layer only
// messages whose check holds.
#include <cstdint>
#include <cstdlib>

#include "core/crc/crc32.h"
#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/reliable_boundary.h"
#include "net/core/drivers/reliable_content.h"

namespace {

using namespace net::core;

constexpr std::uint32_t kMaxMessage = 4096;

struct BoundaryCheck : IncomingPacketsProcessor {
  void onPacket(const LinkRef& link, const void*, unsigned size) override {
    if (link->getState() != LINK_OPEN || size > kMaxMessage) std::abort();
  }
};

struct ContentCheck : IncomingPacketsProcessor {
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    if (data != piece + 4 || size != pieceSize - 4) std::abort();
    std::uint32_t check = std::uint32_t{piece[0]} << 24 | piece[1] << 16 | piece[2] << 8 | piece[3];
    if (crc::crc32(data, size) != check) std::abort();
  }
  const std::uint8_t* piece = nullptr;
  unsigned pieceSize = 0;
};

template <typename Layer>
LinkRef wrapOne(const cstl::RefPtr<drivers::Local>& local, const cstl::RefPtr<Layer>& layer, LinkRef& raw) {
  LinkRef near, wrapped;
  local->createPair(near, raw);
  layer->asWrappingDriver()->wrapLink(wrapped, near);
  return wrapped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mem::PoolRef& pool = mem::getSystemDefaultPool();
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 2, 256, pool);
  auto boundary = drivers::ReliableBoundary::create(local.get(), 1, pool, kMaxMessage);
  auto content = drivers::ReliableContent::create(local.get(), 1, pool);
  LinkRef boundaryRaw, contentRaw;
  LinkRef framed = wrapOne(local, boundary, boundaryRaw);
  LinkRef checked = wrapOne(local, content, contentRaw);
  BoundaryCheck boundaryCheck;
  ContentCheck contentCheck;
  framed->addPacketsProcessor(&boundaryCheck);
  checked->addPacketsProcessor(&contentCheck);
  for (std::size_t at = 0; at < size;) {
    std::size_t length = data[at++];
    if (length > size - at) length = size - at;
    contentCheck.piece = data + at;
    contentCheck.pieceSize = static_cast<unsigned>(length);
    boundaryRaw->send(data + at, static_cast<unsigned>(length));
    contentRaw->send(data + at, static_cast<unsigned>(length));
    at += length;
  }
  framed->removePacketsProcessor(&boundaryCheck);
  checked->removePacketsProcessor(&contentCheck);
  return 0;
}
