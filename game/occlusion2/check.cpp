#include "game/occlusion2/check.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"

namespace game::occlusion2 {

bool checkFailed(const char* module, const char* expression, const char* message, const std::source_location& where) {
  vel::logSinkf(vel::MSG_DEBUG, "occlusion", "%s: %s:%u: %s : %s", module, where.file_name(),
                static_cast<unsigned>(where.line()), expression, message);
  return false;
}

}  // namespace game::occlusion2
