#pragma once

#include <cstddef>
#include <cstdint>

#include "core/log/log_tracer.h"

namespace vel {

// Sends "%s: %s> %s\n" (padded level, channel, line) to the debugger output,
// which is standard error here.
class LogTracerDebugger : public LogTracer {
 public:
  void trace(const LogRecord& record) override;
};

// Registers itself when asked to; writes nothing.
class LogTracerPrintf : public LogTracer {
 public:
  explicit LogTracerPrintf(bool registerNow);
  ~LogTracerPrintf() override;
  void trace(const LogRecord&) override {}

 private:
  bool registered_;
};

class LogTracerOutput : public LogTracer {
 public:
  void trace(const LogRecord&) override {}
};

// Standard output: "%u [%s]: <%s>: " (time, channel, level), the file and line, the text.
class LogTracerSimpleCout : public LogTracer {
 public:
  explicit LogTracerSimpleCout(bool verbose);
  ~LogTracerSimpleCout() override;
  void onRegistered() override;
  void onUnregistered() override;
  void trace(const LogRecord& record) override;
  void onNestedMessage() override;

 private:
  bool verbose_;
};

// A buffered log file. Capacity 0 writes after every message (through a 4096-byte buffer).
class LogTracerFile : public LogTracer {
 public:
  static constexpr std::uint32_t kDefaultBuffer = 4096;

  LogTracerFile(const char* fileName, std::uint32_t capacity);
  ~LogTracerFile() override;
  void onRegistered() override;
  void onUnregistered() override;
  void trace(const LogRecord& record) override;

  bool ready() const { return ready_; }
  // False once a write to the file has failed.
  bool healthy() const { return healthy_; }

 private:
  std::uint32_t bufferSize() const { return capacity_ ? capacity_ : kDefaultBuffer; }
  void append(const char* text, std::size_t n);
  void flush();
  void writeOut(const char* text, std::size_t n);

  bool ready_ = false;
  bool healthy_ = true;
  std::uint32_t capacity_;
  std::uint32_t length_ = 0;
  char* name_ = nullptr;
  char* buffer_ = nullptr;
  int fd_ = -1;
};

}  // namespace vel
