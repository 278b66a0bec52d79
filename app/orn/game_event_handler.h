#pragma once

#include "app/orn/game_events.h"
#include "app/orn/navigation_extended_events_handler.h"
#include "app/orn/signal_event_handler.h"
#include "app/orn/simple_paging_lobby_listener.h"
#include "app/orn/video_event_handler.h"

namespace orn {

namespace detail {
// Lets an empty default body name its parameters without a warning.
template <typename... T>
constexpr void ignoreEvent(const T&...) {}
}  // namespace detail

// How the game tells its listeners what happened. Every operation does nothing
// by default, so a listener overrides only what it needs. Texts are valid only
// during the call and may be null or empty; a listener that keeps one copies it.
class GameEventHandler : public widget::gui::SignalEventHandler,
                         public video::VideoEventHandler,
                         public widget::gui::NavigationWidgetExtendedEventsHandler,
                         public net::lobby::SimplePagingLobbyListener {
 public:
  ~GameEventHandler() override;

#define ORN_EMPTY_EVENT(name, params, args) \
  virtual void name params { detail::ignoreEvent args; }
  ORN_GAME_EVENTS(ORN_EMPTY_EVENT)
#undef ORN_EMPTY_EVENT

#define ORN_EMPTY_OVERRIDE(name, params, args) \
  void name params override { detail::ignoreEvent args; }
  ORN_NAVIGATION_EVENTS(ORN_EMPTY_OVERRIDE)
  ORN_LOBBY_EVENTS(ORN_EMPTY_OVERRIDE)
#undef ORN_EMPTY_OVERRIDE
};

}  // namespace orn
