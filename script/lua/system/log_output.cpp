#include "script/lua/system/log_output.h"

#include "core/log/log_tracer.h"

namespace lua::system {

void writeLog(std::uint32_t level, const char* text) {
  vel::LogRecord record{};
  record.level = level;
  record.channel = kLogChannel;
  record.text = text;
  vel::dispatchLogRecord(record);
}

}  // namespace lua::system
