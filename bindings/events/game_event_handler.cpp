#include "bindings/events/game_event_handler.h"

#include "app/orn/game_event_manager.h"
#include "bindings/gen/game_vehicles.h"
#include "bindings/gen/lobby.h"
#include "bindings/gen/navigation_widget.h"
#include "bindings/gen/scores.h"
#include "bindings/scheme/scheme.h"
#include "bindings/widgets/widget_adapters.h"
#include "gui/widget/navigation_widget.h"
#include "script/lua/vm/call.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/messenger.h"
#include "script/lua/wrap/object_handle.h"

namespace orn::luawrap {

namespace {

using lua::vm::Call;
using lua::wrap::ObjectHandle;

constexpr const char* kSlotNames[] = {
#define ORN_SLOT_NAME(name) #name,
    ORN_SCRIPT_EVENTS(ORN_SLOT_NAME)
#undef ORN_SLOT_NAME
};
static_assert(sizeof kSlotNames / sizeof kSlotNames[0] == GameEventHandler::kSlotCount);

GameEventHandler* gFirstBridge = nullptr;

// The registry key of the sentinel whose collection, at the state's close, ends its bridges.
char gBridgeSentinelKey;

lua_State* mainThreadOf(lua_State* L) {
  lua::vm::State* state = lua::vm::State::fromLua(L);
  return state ? state->luaState() : L;
}

// Each argument as a binding result: numbers as floats (unsigned ones as
// unsigned, 16- and 8-bit ones zero-extended), texts (null as nil), objects
// as handles the program owns (null as nil).
void pushArgument(Call& call, lua_State*, int value) { call.pushNumber(static_cast<float>(value)); }
void pushArgument(Call& call, lua_State*, std::uint32_t value) { call.pushNumber(static_cast<float>(value)); }
void pushArgument(Call& call, lua_State*, std::uint16_t value) { call.pushNumber(static_cast<float>(value)); }
void pushArgument(Call& call, lua_State*, std::uint8_t value) { call.pushNumber(static_cast<float>(value)); }
void pushArgument(Call& call, lua_State*, float value) { call.pushNumber(value); }
void pushArgument(Call& call, lua_State*, bool value) { call.pushBoolean(value); }
void pushArgument(Call& call, lua_State*, const char* text) { call.pushString(text); }

// Markers, videos and multiplayer game entries have no script class: their
// handles carry no metatable, so a script can only keep, compare and pass them.
void pushBare(Call& call, lua_State* L, const void* object) {
  bindings::scheme::pushObject(L, const_cast<void*>(object), ObjectHandle::kProgram, LUA_NOREF, 0);
  call.countPushed();
}
void pushArgument(Call& call, lua_State* L, void* object) { pushBare(call, L, object); }

// Handles of their classes; a board's and a room's hold a reference of their own.
void pushArgument(Call& call, lua_State* L, game::Vehicle* vehicle) {
  bindings::gen::game_Vehicle::pushObject(L, vehicle, ObjectHandle::kProgram);
  call.countPushed();
}
void pushArgument(Call& call, lua_State* L, np_ingame::ScoresTable* table) {
  bindings::gen::np_ingame_ScoresTable::pushObject(L, table, ObjectHandle::kProgram);
  call.countPushed();
}
void pushArgument(Call& call, lua_State* L, net::lobby::SimplePagingLobby* lobby) {
  bindings::gen::net_lobby_SimplePagingLobby::pushObject(L, lobby, ObjectHandle::kProgram);
  call.countPushed();
}
void pushArgument(Call& call, lua_State* L, net::lobby::Room* room) {
  bindings::gen::net_lobby_Room::pushObject(L, room, ObjectHandle::kProgram);
  call.countPushed();
}
void pushArgument(Call& call, lua_State* L, widget::gui::NavigationWidget* widget) {
  bindings::gen::widget_gui_NavigationWidget::pushObject(L, widget, ObjectHandle::kProgram);
  call.countPushed();
}

}  // namespace

GameEventHandler::GameEventHandler(lua_State* L) : state_(lua::vm::State::fromLua(L)), main_(mainThreadOf(L)) {
  for (int& ref : messengerRef_) ref = LUA_NOREF;
  auto* handle = static_cast<ObjectHandle*>(lua_touserdata(L, -1));
  if (handle && lua::wrap::isBox(L, -1) && handle->owned == ObjectHandle::kLocal) localHandle_ = handle;
  next_ = gFirstBridge;
  if (gFirstBridge) gFirstBridge->previous_ = this;
  gFirstBridge = this;
}

GameEventHandler::~GameEventHandler() {
  if (GameEventManager::exists()) GameEventManager::get()->removeHandler(this);
  // A widget that reports elsewhere by now, or is gone, is left alone.
  for (widget::gui::NavigationWidget* widget : reportingWidgets_)
    if (bindings::widgets::liveNavigationWidget(widget) && widget->extendedEventsHandler() == this)
      widget->setExtendedEventsHandler(nullptr);
  for (std::int32_t slot = 0; slot < kSlotCount; ++slot) releaseMessenger(slot);
  if (previous_) previous_->next_ = next_;
  else gFirstBridge = next_;
  if (next_) next_->previous_ = previous_;
}

// Nothing of the bridge is read once the arguments are being pushed: a
// collection step there, or the handler itself, may destroy it.
template <Slot S, typename... A>
void GameEventHandler::deliver(A... args) {
  if constexpr (S == Slot::onMPGameInitAndStartGame) {
    return;
  } else {
    int ref = messengerRef_[static_cast<std::int32_t>(S)];
    if (ref == LUA_NOREF) return;
    lua_rawgeti(main_, LUA_REGISTRYINDEX, ref);
    lua::wrap::Messenger* messenger = lua::wrap::toMessenger(main_, -1);
    lua_pop(main_, 1);
    // A messenger deleted since calls nothing; one without a handler fails
    // its call, which the state reports.
    if (!messenger || !messenger->state()) return;
    lua_State* L = messenger->state()->luaState();
    Call call(messenger->state(), &messenger->handler());
    call.begin();
    (pushArgument(call, L, args), ...);
    call.invoke(0);
    call.popResults();
  }
}

#define ORN_BRIDGE_EVENT(name, params, args) \
  void GameEventHandler::name params { deliver<Slot::name> args; }
ORN_SIGNAL_EVENTS(ORN_BRIDGE_EVENT)
ORN_GAME_EVENTS(ORN_BRIDGE_EVENT)
ORN_VIDEO_EVENTS(ORN_BRIDGE_EVENT)
ORN_NAVIGATION_EVENTS(ORN_BRIDGE_EVENT)
ORN_LOBBY_EVENTS(ORN_BRIDGE_EVENT)
#undef ORN_BRIDGE_EVENT

void GameEventHandler::releaseMessenger(std::int32_t slot) {
  if (messengerRef_[slot] != LUA_NOREF) luaL_unref(main_, LUA_REGISTRYINDEX, messengerRef_[slot]);
  messengerRef_[slot] = LUA_NOREF;
}

int GameEventHandler::pushMessenger(lua_State* L, GameEventHandler* self, Slot slot) {
  int ref = self->messengerRef_[static_cast<std::int32_t>(slot)];
  if (ref == LUA_NOREF)
    lua_pushnil(L);
  else
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  return 1;
}

void GameEventHandler::setMessenger(lua_State* L, GameEventHandler* self, Slot slot) {
  auto index = static_cast<std::int32_t>(slot);
  if (lua_isnil(L, -1)) {
    self->releaseMessenger(index);
    return;
  }
  if (!lua::wrap::toMessenger(L, -1))
    luaL_error(L, "orn.luawrap.GameEventHandler._luawrap_%sMessenger: a lua.wrap.Messenger or nil expected, got %s",
               kSlotNames[index], luaL_typename(L, -1));
  self->releaseMessenger(index);
  lua_pushvalue(L, -1);
  self->messengerRef_[index] = luaL_ref(L, LUA_REGISTRYINDEX);
}

void GameEventHandler::noteReportingWidget(widget::gui::NavigationWidget* widget) {
  for (widget::gui::NavigationWidget* known : reportingWidgets_)
    if (known == widget) return;
  reportingWidgets_.push_back(widget);
}

int GameEventHandler::countOf(const lua::vm::State* state) {
  int count = 0;
  for (GameEventHandler* b = gFirstBridge; b; b = b->next_)
    if (b->state_ == state) ++count;
  return count;
}

int destroyBridgesOf(lua_State* L) {
  lua_State* closing = mainThreadOf(L);
  for (GameEventHandler* b = gFirstBridge; b;) {
    GameEventHandler* next = b->next_;
    if (b->main_ == closing) {
      if (b->localHandle_) b->localHandle_->object = nullptr;
      bindings::scheme::destroy(b);
    }
    b = next;
  }
  return 0;
}

void watchEventBridges(lua_State* L) {
  lua_pushlightuserdata(L, &gBridgeSentinelKey);
  lua_newuserdata(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, destroyBridgesOf);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace orn::luawrap
