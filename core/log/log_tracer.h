#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/log/log_level.h"

namespace vel {

// One log message as the tracers see it. The fan-out fills in the time and
// sequence number and hands it over once per line of its text.
struct LogRecord {
  std::uint32_t level;  // 0 Fatal ... 6 Debug
  const char* channel;
  const char* file;
  std::int32_t line;
  const char* text;
  std::uint32_t time;      // milliseconds since the log state was built
  std::uint32_t sequence;  // the message counter
  const char* currentLine;
};

class LogTracer;
using LogTracerList = cstl::ExclusiveBidirectionalList<LogTracer>;

// Receives every log record while registered.
class LogTracer : public LogTracerList::Item {
 public:
  virtual ~LogTracer() = default;
  virtual void onRegistered() {}
  virtual void onUnregistered() {}
  virtual void trace(const LogRecord& record) = 0;
  // A message arrived while this tracer was still tracing the one before.
  virtual void onNestedMessage() {}
};

void registerLogTracer(LogTracer* tracer);
void unregisterLogTracer(LogTracer* tracer);

// Hands the record to every tracer, once per line of its text (a final line
// end closes the last line, it opens no empty one). The text is copied first:
// callers may pass literals, which are never written to.
void dispatchLogRecord(LogRecord record);
// The same, for the sink: false, with nothing done, while no tracer is registered.
bool dispatchToTracers(LogRecord record);

// The level threshold of the log state (4 at start).
std::uint32_t logLevelThreshold();
void setLogLevelThreshold(std::uint32_t level);

}  // namespace vel
