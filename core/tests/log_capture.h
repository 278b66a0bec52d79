#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/log/log_tracer.h"

namespace testing_output {

// Collects the lines the log sink hands to the tracers while it lives; with a
// channel, only that channel's; with a threshold, the log admits up to that
// level meanwhile. Registered, it also keeps them off standard error.
class LogCapture : public vel::LogTracer {
 public:
  explicit LogCapture(const char* channel = nullptr, std::uint32_t threshold = vel::logLevelThreshold())
      : channel_(channel), savedThreshold_(vel::logLevelThreshold()) {
    vel::setLogLevelThreshold(threshold);
    vel::registerLogTracer(this);
  }
  ~LogCapture() override {
    vel::unregisterLogTracer(this);
    vel::setLogLevelThreshold(savedThreshold_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void trace(const vel::LogRecord& record) override {
    if (channel_ && std::strcmp(channel_, record.channel) != 0) return;
    lines.emplace_back(record.currentLine);
    levels.push_back(record.level);
  }

  // The lines joined, each ended by a line feed.
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }

  std::vector<std::string> lines;
  std::vector<std::uint32_t> levels;

 private:
  const char* channel_;
  std::uint32_t savedThreshold_;
};

}  // namespace testing_output
