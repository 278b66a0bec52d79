#pragma once

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_app_init.h"
#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"

namespace orn {

// The game's operating-system handler: the developer quit key F11.
class OS_HANDLER : public ornp::HDL_TIMER,
                   public ornp::HDL_WND_MESSAGE,
                   public ornp::HDL_APP_INIT,
                   public gprj::HDL_MAP_INIT {
 public:
  static constexpr std::uint32_t kTimerOrder = 230;
  static constexpr std::uint32_t kMapInitOrder = 260;

  OS_HANDLER();
  ~OS_HANDLER() override;

  // Answers 0 for every message, so the key still reaches the other handlers.
  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult* result) override;
};

OS_HANDLER* osHandler();
bool createOsHandler();
void destroyOsHandler();

}  // namespace orn
