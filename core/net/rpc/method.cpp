#include "core/net/rpc/method.h"

#include <bit>

#include "core/crc/crc32.h"
#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/group.h"

namespace net::rpc {

std::uint32_t signaturePart(std::uint32_t nameHash, std::uint32_t index) {
  return std::rotl(nameHash, static_cast<int>(index % 32));
}

Method::Method(const char* name)
    : owner_(detail::addressableUnderConstruction()), nameHash_(name ? crc::crc32(name) : 0), name_(name ? name : "") {
  if (!owner_) return;
  index_ = owner_->methodCount_++;
  previous_ = owner_->methods_;
  owner_->methods_ = this;
  owner_->signature_ ^= signaturePart(nameHash_, index_);
}

// Members are destroyed in the reverse of their construction, so the method
// going is the head of its owner's list; the signature loses its part again.
Method::~Method() {
  if (!owner_ || owner_->methods_ != this) return;
  owner_->methods_ = previous_;
  --owner_->methodCount_;
  owner_->signature_ ^= signaturePart(nameHash_, index_);
}

}  // namespace net::rpc
