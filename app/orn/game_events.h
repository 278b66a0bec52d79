/*
 * Lists the events as rows that become code only where an includer expands a table with its own
 * macro as X. GameEventHandler turns the game rows into empty virtuals and the navigation and
 * lobby rows into empty overrides; it does not expand the signal and video rows and leaves those
 * events as their own interfaces define them. GameEventManager declares and defines an override
 * for the rows of all five tables. A new game row therefore gives both a listener default and a
 * fan-out, but an rpc member for it has to be written by hand.
 */
#pragma once

#include <cstdint>

// The game's events as tables of X(name, (parameters), (arguments)), in the
// order of their interfaces, so that the interface, the hub's fan-out and the
// tests are written once from the same list. Marker, video and multiplayer
// game objects travel as opaque pointers.
namespace game {
// A declaration is enough because the rows only pass pointers; a listener that looks inside needs
// the full definition. Both lists of a row stand in parentheses so that their commas stay within
// one macro argument. For onPlayerBombTimeUpdate the third part is (vehicle, time), which the
// manager turns into fanOut(&GameEventHandler::onPlayerBombTimeUpdate, vehicle, time), so the
// arguments must repeat the row's parameter names in order. The vehicle is not in the same place
// in every row: onPlayerEnterVolume has it first, onAiEnterVolume last.
class Vehicle;
}
namespace np_ingame {
// Carried by onNpScoreInitFinished alone. When that event is raised through the call group, the
// table travels as a raw address, and GameEventManager::scoreInitFinished turns it back into this
// type before the fan-out. The reference held for the call is released as soon as the handlers
// have returned, so a listener must not count on that reference to keep the table alive any
// longer.
class ScoresTable;
}
namespace net::lobby {
// Must be declared in its own namespace: a Room declared inside orn would be a different type, and
// the lobby overrides would no longer match the listener interface they come from.
class Room;
// The first parameter of every lobby row, so a listener can tell which lobby is reporting. The
// manager inherits the listener interface through GameEventHandler, so it can stand wherever a
// lobby listener is expected and pass what it hears to its handlers.
class SimplePagingLobby;
}  // namespace net::lobby
namespace widget::gui {
// The single navigation row is expanded with the override keyword, so its parameter types must
// agree exactly with those of the base interface; a changed type stops the build instead of
// quietly adding a second function. Event names must also stay unique across the tables, because
// the fan-out takes the address of GameEventHandler::name and an overload would make that
// ambiguous.
class NavigationWidget;
}

// Those of widget::gui::SignalEventHandler.
#define ORN_SIGNAL_EVENTS(X) \
  X(onWidgetEvent, (int id, const char* a, const char* b, const char* c), (id, a, b, c)) \
  X(onWidgetLuaEvent, (const char* a, const char* b, const char* c), (a, b, c))

// Those orn::GameEventHandler adds after them.
#define ORN_GAME_EVENTS(X) \
  X(onSystemTerminating, (), ()) \
  X(onPadPortChange, (int port, bool connected), (port, connected)) \
  X(OnFinished, (bool byLevel), (byLevel)) \
  X(OnUnloadBefore, (bool byLevel), (byLevel)) \
  X(onFinishCutSceneFinished, (game::Vehicle* vehicle), (vehicle)) \
  X(onWinnerCutSceneFinished, (game::Vehicle* vehicle), (vehicle)) \
  X(onPlayerAcquiredBomb, (game::Vehicle* vehicle), (vehicle)) \
  X(onPlayerReleasedBomb, (game::Vehicle* vehicle), (vehicle)) \
  X(onPlayerBombTimeUpdate, (game::Vehicle* vehicle, float time), (vehicle, time)) \
  X(onPlayerCollidedWithObject, (game::Vehicle* vehicle, int kind, float a, float b, int c), (vehicle, kind, a, b, c)) \
  X(onAiCollidedWithObject, (game::Vehicle* vehicle, int kind, float a, float b, int c), (vehicle, kind, a, b, c)) \
  X(onPlayerDrifting, (game::Vehicle* vehicle), (vehicle)) \
  X(onDeviceLost, (), ()) \
  X(onDeviceRestored, (), ()) \
  X(onPlayerPassUnderneathCar, (game::Vehicle* vehicle, int a), (vehicle, a)) \
  X(onAiPassUnderneathCar, (float a, int b), (a, b)) \
  X(onPlayerVirusStatsUpdate, (game::Vehicle* vehicle, int a, float b), (vehicle, a, b)) \
  X(onPlayerBrokeObject, (game::Vehicle* vehicle, int kind, float a), (vehicle, kind, a)) \
  X(onAiBrokeObject, (float a, int kind, float b), (a, kind, b)) \
  X(onPlayerEnterVolume, (game::Vehicle* vehicle, const char* volume), (vehicle, volume)) \
  X(onPlayerLeaveVolume, (game::Vehicle* vehicle, const char* volume), (vehicle, volume)) \
  X(onPlayerDamagedAi, (game::Vehicle* vehicle, game::Vehicle* other), (vehicle, other)) \
  X(onAiDamagedPlayer, (game::Vehicle* vehicle), (vehicle)) \
  X(onNpcKickedPlayer, (game::Vehicle* vehicle, float a), (vehicle, a)) \
  X(onNpcKickedAi, (game::Vehicle* vehicle, float a), (vehicle, a)) \
  X(onAiEnterVolume, (const char* volume, int a, game::Vehicle* vehicle), (volume, a, vehicle)) \
  X(onAiLeaveVolume, (const char* volume, int a, game::Vehicle* vehicle), (volume, a, vehicle)) \
  X(onPlayerHitNpc, (game::Vehicle* vehicle), (vehicle)) \
  X(onGLEEvent, (const char* a, const char* b), (a, b)) \
  X(onCheatPressed, (int cheat), (cheat)) \
  X(onAddMarker, (void* marker), (marker)) \
  X(onDeleteMarker, (void* marker), (marker)) \
  X(onMarkerMove, (void* marker), (marker)) \
  X(onMarkerScale, (void* marker), (marker)) \
  X(onMarkerRotate, (void* marker), (marker)) \
  X(onMarkerSel, (void* marker), (marker)) \
  X(onSetMarkerVisibility, (void* marker, bool visible), (marker, visible)) \
  X(onAnimCameraFinished, (game::Vehicle* vehicle), (vehicle)) \
  X(onReadyToRestartVirusRun, (game::Vehicle* vehicle), (vehicle)) \
  X(onAllAreReadyToRestartVirusRun, (), ()) \
  X(onVehicleFlipped, (game::Vehicle* vehicle), (vehicle)) \
  X(onRespawnButtonPressed, (game::Vehicle* vehicle, bool a), (vehicle, a)) \
  X(onVehicleRespawned, (game::Vehicle* vehicle, bool a), (vehicle, a)) \
  X(onPlayerRPMChanged, (game::Vehicle* vehicle, float rpm), (vehicle, rpm)) \
  X(onPlayerBoostChanged, (game::Vehicle* vehicle, float a, float b), (vehicle, a, b)) \
  X(onVehiclePlaceChanged, (game::Vehicle* vehicle, int place), (vehicle, place)) \
  X(onVehicleFinished, (game::Vehicle* vehicle, float time), (vehicle, time)) \
  X(onVehicleWrongWay, (game::Vehicle* vehicle, bool a), (vehicle, a)) \
  X(onVehicleRightWay, (game::Vehicle* vehicle), (vehicle)) \
  X(onCommonDataProcessingFinished, (), ()) \
  X(onCommonDataLoaded, (const char* name), (name)) \
  X(onCommonDataUnloaded, (const char* name), (name)) \
  X(onPlayerLanded, (game::Vehicle* vehicle, float a, float b), (vehicle, a, b)) \
  X(onPlayerRotationFinished, (game::Vehicle* vehicle, float a, float b, float c), (vehicle, a, b, c)) \
  X(onNpScoreContextInitFinished, (std::uint32_t context, bool ok), (context, ok)) \
  X(onNpScoreInitFinished, (std::uint32_t context, np_ingame::ScoresTable* table, int result), (context, table, result)) \
  X(onNpScoreLocalUpdated, (std::uint32_t context, bool ok, int result), (context, ok, result)) \
  X(onNpScoreLocalSubmitted, (std::uint32_t context, bool ok, int result), (context, ok, result)) \
  X(onNpScoreTableUpdated, (std::uint32_t context, bool ok, int result), (context, ok, result)) \
  X(onAllMachinesAreLoaded, (), ()) \
  X(onLobbyDeactivated, (), ()) \
  X(onNpTusWriteFinished, (bool ok), (ok)) \
  X(onNpTusReadFinished, (const char* data), (data)) \
  X(onPSNConnect, (bool ok), (ok)) \
  X(onNetworkDisconnect, (const char* reason), (reason)) \
  X(onMPNetInited, (), ()) \
  X(onMPGameCreated, (), ()) \
  X(onMPGameNeedToStart, (), ()) \
  X(onMPGameInitAndStartGame, (), ()) \
  X(onMPGameListUpdated, (), ()) \
  X(onMPGameJoined, (bool ok), (ok)) \
  X(onMPGameLeaved, (), ()) \
  X(onMPGameDeleted, (void* game), (game)) \
  X(onBGMusicChanged, (), ()) \
  X(onCarExplosion, (game::Vehicle* vehicle), (vehicle)) \
  X(onCarExplosionFinished, (game::Vehicle* vehicle), (vehicle)) \
  X(onDataLoadingFinished, (bool ok), (ok)) \
  X(onDataSavingFinished, (bool ok), (ok)) \
  X(onSystemMenuOpen, (), ()) \
  X(onSystemMenuClose, (), ())

// Those of video::VideoEventHandler.
#define ORN_VIDEO_EVENTS(X) \
  X(onVideoEnded, (void* video), (video))

// Those of widget::gui::NavigationWidgetExtendedEventsHandler.
#define ORN_NAVIGATION_EVENTS(X) \
  X(onNavigationWidgetExtendedEvent, (widget::gui::NavigationWidget* widget, int a, int b), (widget, a, b))

// Those of net::lobby::SimplePagingLobbyListener.
#define ORN_LOBBY_EVENTS(X) \
  X(onMasterConnectionBroken, (net::lobby::SimplePagingLobby* lobby), (lobby)) \
  X(onSearchComplete, (net::lobby::SimplePagingLobby* lobby, std::uint16_t a, std::uint8_t b, int c), (lobby, a, b, c)) \
  X(onRoomJoinComplete, (net::lobby::SimplePagingLobby* lobby, std::uint16_t a, net::lobby::Room* room), (lobby, a, room)) \
  X(onRoomLeaveComplete, (net::lobby::SimplePagingLobby* lobby, std::uint16_t a), (lobby, a)) \
  X(onRoomInternalUpdate, (net::lobby::SimplePagingLobby* lobby, net::lobby::Room* room), (lobby, room)) \
  X(onRoomMessage, (net::lobby::SimplePagingLobby* lobby, net::lobby::Room* room, const char* a, const char* b), (lobby, room, a, b)) \
  X(onConnexionComplete, (net::lobby::SimplePagingLobby* lobby, std::uint16_t a, std::uint32_t b), (lobby, a, b)) \
  X(onUserInvitationAccepted, (net::lobby::SimplePagingLobby* lobby, std::uint16_t a, bool b), (lobby, a, b)) \
  X(onSendInvitationFinished, (net::lobby::SimplePagingLobby* lobby, std::uint16_t a, net::lobby::Room* room), (lobby, a, room)) \
  X(onInvitationQueueNonEmpty, (net::lobby::SimplePagingLobby* lobby), (lobby))
