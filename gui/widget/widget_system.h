#pragma once

#include "app/gprj/application_base.h"

namespace game::ports {
class Widget;
}

namespace widget::gui {

class Widget;

// The widget input, factory and signal dispatcher, in that order, with the
// game's widget kinds hooked into the factory, the game's event hub as the
// dispatcher's handler, and the game world's widget
// port and the frame's widget input half installed over them; the movies'
// pick list with its room, and its half of the frame.
gprj::SubsystemEntry widgetSystemEntry();

// The widget of a tree this system's port handed the game world; null for
// null and while another port is installed.
Widget* widgetOfPort(game::ports::Widget* port);

}  // namespace widget::gui
