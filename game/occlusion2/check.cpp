/*
 * Logs a failed OCCLUSION_CHECK and returns false, which the macro's or-expression then yields as
 * the result of the check.
 */
#include "game/occlusion2/check.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"

namespace game::occlusion2 {

bool checkFailed(const char* module, const char* expression, const char* message, const char* file, int line) {
  vel::logSinkf(vel::MSG_DEBUG, "occlusion", "%s: %s:%d: %s : %s", module, file, line, expression, message);
  return false;
}

}  // namespace game::occlusion2
