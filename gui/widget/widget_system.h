#pragma once

namespace game::ports {
class Widget;
}

namespace widget::gui {

class Widget;

// The game world's widget port and the frame's widget input half, over the
// widget singletons the game's subsystem creation makes; the movies' pick
// list with its room, and its half of the frame.
// False when the pick list finds no room.
bool startWidgetSystem();
void stopWidgetSystem();

// The widget of a tree this system's port handed the game world; null for
// null and while another port is installed.
Widget* widgetOfPort(game::ports::Widget* port);

}  // namespace widget::gui
