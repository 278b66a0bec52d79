#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "net/core/link.h"

namespace net::lobby {

// One room as the matchmaking back end sees it; the back end's derived class
// holds its data. Rooms are counted: a found-room slot and every queued
// request that names a room hold a reference, so a room outlives the
// requests that use it. The last release deletes it into the default pool.
class Room : public cstl::RefObject {
 public:
  virtual std::uint32_t extMaxPlayers() = 0;
  virtual std::uint32_t extNumPlayers() = 0;
  virtual bool extIsOpened() = 0;
  virtual bool extIsLocalUserOwner() = 0;
  virtual const char* extCustomAttribute() = 0;
  virtual const char* extOwnerName() = 0;
  virtual const char* intMemberName(std::uint32_t member) = 0;
  virtual const char* intLocalUserName() = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  ~Room() override = default;
};

// One member connexion of the joined room: two links to the same peer and
// the peer's identifier. The text stays the back end's, valid while the
// connexion exists.
struct ConnexionInfo {
  core::LinkRef first;
  core::LinkRef second;
  const char* peerId = nullptr;
};

}  // namespace net::lobby
