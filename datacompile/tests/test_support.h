/*
 * Gathers log lines of the "datacompile" channel while an instance is registered as a tracer.
 */
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/log/log_tracer.h"

namespace sample {

// Collects what the compiled-data code reports to the log while it lives.
class ReportCapture : public vel::LogTracer {
 public:
  ReportCapture() {
    // The list is static and outlives each capture, so lines left by an earlier one must go first.
    messages().clear();
    vel::registerLogTracer(this);
  }
  ~ReportCapture() override { vel::unregisterLogTracer(this); }
  // A copy would unregister on destruction without ever having been registered.
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  void trace(const vel::LogRecord& record) override {
    if (std::strcmp(record.channel, "datacompile") == 0) messages().emplace_back(record.currentLine);
  }

  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }
};

}  // namespace sample
