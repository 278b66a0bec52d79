#pragma once

#include <cstddef>
#include <cstdint>

// Fatal faults become exception records handed to one process-wide filter, as
// an unhandled exception would be: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and
// SIGABRT on an alternate stack (so a stack overflow is reported too, on any
// thread the system starts), and C++ exceptions that nobody catches. Inside the
// handler nothing allocates.
namespace sys {

enum ExceptionCode : std::uint32_t {
  EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002,
  EXCEPTION_BREAKPOINT = 0x80000003,
  EXCEPTION_SINGLE_STEP = 0x80000004,
  EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
  EXCEPTION_IN_PAGE_ERROR = 0xC0000006,
  EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
  EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D,
  EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E,
  EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F,
  EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090,
  EXCEPTION_FLT_OVERFLOW = 0xC0000091,
  EXCEPTION_FLT_UNDERFLOW = 0xC0000093,
  EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
  EXCEPTION_INT_OVERFLOW = 0xC0000095,
  EXCEPTION_PRIV_INSTRUCTION = 0xC0000096,
  EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
  EXCEPTION_FATAL_APP_EXIT = 0x40000015,  // abort()
  EXCEPTION_CPP = 0xE06D7363,             // an exception nobody caught
  EXCEPTION_SIGNAL_SENT = 0xE0000051,     // a fault signal another process (or kill) sent
};

struct ExceptionPointers {
  std::uint32_t code;
  std::uintptr_t address;       // where it happened
  // Access violations: 1 for a write, then the address touched. A signal sent:
  // the signal, then the sender's process id.
  std::uintptr_t parameter[2];
  const void* context;          // the faulting thread's registers (a ucontext_t), or null
};

using ExceptionFilter = void (*)(const ExceptionPointers* pointers);

// Installs the filter for every fatal fault (null restores the default actions)
// and answers the one installed before. The first installation also opens the
// symbol session, because the filter must not have to.
ExceptionFilter setUnhandledExceptionFilter(ExceptionFilter filter);

// Inside a filter: stops the alarm that guards the report, for a filter that
// goes on to wait for the user.
void cancelReportAlarm();
// Inside a filter: ends the process with the fault's own signal and its default
// action, so the status, a core file or an attached debugger see the fault.
[[noreturn]] void endWithFaultSignal();
// Ends the process with the signal and its default action.
[[noreturn]] void endWithSignal(int sig);

// Prints the report on standard output and ends the process with exit code 1.
[[noreturn]] void simpleExceptionFilter(const ExceptionPointers* pointers);
// Writes the report to standard error, then ends the process with the fault's own signal.
[[noreturn]] void reportingExceptionFilter(const ExceptionPointers* pointers);

// The stack pointer of a thread context (a ucontext_t); 0 without one.
std::uintptr_t contextStackPointer(const void* context);

void installSimpleExceptionFilter();
void removeExceptionFilter();

}  // namespace sys
