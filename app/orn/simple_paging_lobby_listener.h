/*
 * A pure callback interface: a concrete listener has to define every event, even those it ignores,
 * before it can be instantiated. Each event carries the lobby it concerns, so one listener can
 * tell several lobbies apart.
 */
#pragma once

#include <cstdint>

// What a paging lobby tells its listener about the master connection, searches,
// rooms and invitations.
namespace net::lobby {

// Only pointers to these pass through here, so declarations are enough; an implementation that
// looks inside them needs their full definitions.
class Room;
class SimplePagingLobby;

class SimplePagingLobbyListener {
 public:
  virtual void onMasterConnectionBroken(SimplePagingLobby* lobby) = 0;
  virtual void onSearchComplete(SimplePagingLobby* lobby, std::uint16_t, std::uint8_t, int) = 0;
  virtual void onRoomJoinComplete(SimplePagingLobby* lobby, std::uint16_t, Room* room) = 0;
  virtual void onRoomLeaveComplete(SimplePagingLobby* lobby, std::uint16_t) = 0;
  virtual void onRoomInternalUpdate(SimplePagingLobby* lobby, Room* room) = 0;
  virtual void onRoomMessage(SimplePagingLobby* lobby, Room* room, const char*, const char*) = 0;
  virtual void onConnexionComplete(SimplePagingLobby* lobby, std::uint16_t, std::uint32_t) = 0;
  virtual void onUserInvitationAccepted(SimplePagingLobby* lobby, std::uint16_t, bool) = 0;
  virtual void onSendInvitationFinished(SimplePagingLobby* lobby, std::uint16_t, Room* room) = 0;
  virtual void onInvitationQueueNonEmpty(SimplePagingLobby* lobby) = 0;
  virtual ~SimplePagingLobbyListener() = default;
};

}  // namespace net::lobby
