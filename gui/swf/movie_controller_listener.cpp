/*
 * Unhooks a listener from its nodes when it is destroyed, and ignores notifications by default.
 */
#include "gui/swf/movie_controller_listener.h"

#include "gui/swf/movie_instance_node.h"

namespace swf {

MovieControllerListener::~MovieControllerListener() {
  while (MovieInstanceNode* node = holders_.head()) node->detachListener();
}

void MovieControllerListener::onStateChange(MovieInstanceNode*, std::int32_t) {}

}  // namespace swf
