#pragma once

#include <string>
#include <vector>

#include "datacompile/report/report.h"

namespace sample {

// Collects what the compiled-data code reports while it lives.
class ReportCapture {
 public:
  ReportCapture() : previous_(datacompile::setErrorSink(&collect)) { messages().clear(); }
  ~ReportCapture() { datacompile::setErrorSink(previous_); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }

 private:
  static void collect(const char* message) { messages().emplace_back(message); }
  datacompile::ErrorSink previous_;
};

}  // namespace sample
