#include "app/orn/game_event_handler.h"

namespace orn {

// Out of line, so that the tables live in this one object file.
GameEventHandler::~GameEventHandler() = default;

}  // namespace orn
