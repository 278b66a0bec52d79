#pragma once

#include <atomic>

#include "platform/crash/exception_filter.h"

// The error window: reports a fault, a failed start-up or a failed load once,
// through the reporter process (platform/crash/reporter.h), and does what the
// user chose: "Make dump" and "Make full dump" write a core dump of a forked
// copy into the dump folder and offer the choices again with where it went,
// "Close application" ends the process with exit code 1 (a fault) or returns
// (a failure report), "Continue with debugger" lets the fault take its own
// course. Every report after the first shows nothing.
class _HW_ERROR {
 public:
  // Each answers at once when a report was shown before.
  void ReportInitFailure(int code, const char* message = nullptr);
  void ReportLoadFailure(int code, const char* message = nullptr);
  void ReportException(const sys::ExceptionPointers* pointers);

  bool Reported() const { return reported_.load(); }
  bool ContinueWithDebugger() const { return continueWithDebugger_.load(); }

 private:
  void ReportFailure(const char* mode, int code, const char* message);

  std::atomic<bool> reported_{false};
  std::atomic<bool> continueWithDebugger_{false};
  const sys::ExceptionPointers* pointers_ = nullptr;
};

// Prepares the reporter, the report file and the dump folder (the current
// folder until HwErrorSetDumpFolder names another), installs
// HwErrorExceptionFilter and answers the filter installed before, which the
// caller puts back at shutdown. Without a reporter no window exists: reports
// are skipped and a fault ends the process with exit code 1.
sys::ExceptionFilter HwErrorInstall();
// Where dumps and the report file go from now on; false, leaving the folder as
// it was, when the name does not fit.
bool HwErrorSetDumpFolder(const char* folder);
const char* HwErrorDumpFolder();
_HW_ERROR* HwErrorWindow();

[[noreturn]] void HwErrorExceptionFilter(const sys::ExceptionPointers* pointers);
void HwErrorReportInitFailure(int code, const char* message = nullptr);
void HwErrorReportLoadFailure(int code, const char* message = nullptr);
