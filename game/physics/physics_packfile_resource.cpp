/*
 * Turns a block of physics data into a resource, and narrows a loaded resource to one object
 * inside it. Both loaders check the size and then go through fromBlob; the extractions return new
 * resources that share the same holder. The contents pointer owns nothing, so an object stays
 * valid only while some resource still holds the data it came from.
 */
#include "game/physics/physics_packfile_resource.h"

#include <vector>

#include "core/log/log_sink.h"
#include "fs/streams/file_bin_reader.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr char kChannel[] = "physics";
// A blob counts in 32 bits.
constexpr std::uint64_t kMaxStreamBlob = 0xFFFFFFFFu;

}  // namespace

PhysicsPackfileResource PhysicsPackfileResource::fromBlob(const void* blob, std::size_t size) {
  cstl::RefPtr<pp::PhysicsData> data = pp::readPhysicsData(blob, size);
  if (!data) return {};
  // Taken before the move below leaves data empty.
  pp::PhysicsData* contents = data.get();
  return {contents, Kind::kData, std::move(data)};
}

PhysicsPackfileResource PhysicsPackfileResource::load(const void* base, fs::FILE_BIN_READER& reader) {
  std::uint32_t count = 0;
  if (reader.ReadDWord(&count) != 4) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "The physics data is refused: the section ends before its byte count");
    return {};
  }
  // Rounds up to a multiple of 16: a position of 4 gives 16, 16 stays 16, and 17 gives 32.
  std::uint64_t start = (reader.Tell() + 15) & ~std::uint64_t(15);
  std::uint64_t end = reader.GetFileSize();
  // start is compared first because end - start is unsigned and would wrap. Comparing count with
  // the difference also avoids a sum that could overflow.
  if (start > end || count > end - start) {
    vel::logSinkf(vel::MSG_ERROR, kChannel,
                  "The physics data is refused: its %u bytes at %llu run past the section's %llu", count,
                  static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
    return {};
  }
  // The reader moves past the bytes before they are parsed, so it stands behind the block even
  // when fromBlob refuses the data.
  reader.Seek(static_cast<std::int64_t>(start + count), fs::FS_SEEK_SET);
  // start is a stream position used as an offset from base, so base must be the address of the
  // reader's position 0.
  return fromBlob(static_cast<const unsigned char*>(base) + start, count);
}

PhysicsPackfileResource PhysicsPackfileResource::load(fs::FILE_STREAM& stream) {
  std::uint64_t at = stream.Tell(), end = stream.GetFileSize();
  if (at > end || end - at > kMaxStreamBlob) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "The physics data is refused: the stream holds no blob that fits 32 bits");
    return {};
  }
  // This buffer is freed on return, so the built data must not point into it.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(end - at));
  if (stream.Read(bytes.data(), bytes.size()) != bytes.size()) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "The physics data is refused: the stream could not be read to its end");
    return {};
  }
  return fromBlob(bytes.data(), bytes.size());
}

pp::System* PhysicsPackfileResource::onlySystem() const {
  // The kind is tested first because an empty resource has no holder to ask.
  if (kind_ != Kind::kData || holder_->systems().size() != 1) return nullptr;
  return holder_->systems()[0].get();
}

PhysicsPackfileResource PhysicsPackfileResource::physicsSystem() const {
  pp::System* system = onlySystem();
  return system ? PhysicsPackfileResource(system, Kind::kSystem, holder_) : PhysicsPackfileResource();
}

PhysicsPackfileResource PhysicsPackfileResource::rigidBody() const {
  pp::System* system = onlySystem();
  if (!system || system->rigidBodies().size() != 1) return {};
  return {system->rigidBodies()[0].get(), Kind::kBody, holder_};
}

PhysicsPackfileResource PhysicsPackfileResource::action() const {
  pp::System* system = onlySystem();
  if (!system || system->actions().size() != 1) return {};
  return {system->actions()[0].get(), Kind::kAction, holder_};
}

PhysicsPackfileResource PhysicsPackfileResource::extract(Pick pick) const {
  if (kind_ != Kind::kData || !pick) return {};
  Kind kind = Kind::kEmpty;
  // pick has to set kind as well as return an object, or the result is empty. The object must
  // belong to this data, as only the holder keeps it alive, and kind must match its real type,
  // because the accessors cast by kind alone.
  pp::Object* contents = pick(*holder_, &kind);
  if (!contents || kind == Kind::kEmpty) return {};
  return {contents, kind, holder_};
}

void PhysicsPackfileResource::release() {
  // Other resources that share the holder keep the data; this one goes back to the default state.
  holder_.reset();
  contents_ = nullptr;
  kind_ = Kind::kEmpty;
}

pp::System* PhysicsPackfileResource::system() const {
  return kind_ == Kind::kSystem ? static_cast<pp::System*>(contents_) : nullptr;
}
pp::RigidBody* PhysicsPackfileResource::body() const {
  return kind_ == Kind::kBody ? static_cast<pp::RigidBody*>(contents_) : nullptr;
}
pp::Action* PhysicsPackfileResource::actionObject() const {
  return kind_ == Kind::kAction ? static_cast<pp::Action*>(contents_) : nullptr;
}

}  // namespace game
