#pragma once

#include "app/gprj/application_base.h"

namespace widget::gui {

// The game world's widget port and the frame's widget input half, over the
// widget singletons the game's subsystem creation makes; the movies' pick
// list with its room, and its half of the frame.
gprj::SubsystemEntry widgetSystemEntry();

}  // namespace widget::gui
