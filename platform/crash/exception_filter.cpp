#include "platform/crash/exception_filter.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/thread/signal_stack.h"
#include "platform/crash/exception_report.h"

namespace sys {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
// A fault this close to the stack pointer is the stack running out.
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;
// A report that hangs (a lock held by the dead code) must not keep the process alive.
constexpr unsigned kReportSeconds = 10;

ExceptionFilter gFilter = nullptr;
std::atomic<int> gReporting{0};
std::terminate_handler gPreviousTerminate = nullptr;
char gReport[kReportCapacity];
int gSignal = 0;  // the signal being reported, re-raised by the reporting filter

void writeAll(int fd, const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

std::uintptr_t stackPointer(const ucontext_t* uc) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
  return 0;
#endif
}

std::uintptr_t programCounter(const ucontext_t* uc) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

bool faultWasWrite(const ucontext_t* uc) {
#if defined(__x86_64__)
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;  // page-fault error code: write access
#else
  (void)uc;
  return false;
#endif
}

// kill, sigqueue and raise leave si_addr and the fault codes meaningless (the
// sender's process id sits where si_addr would). Only an abort or a breakpoint
// the process raised itself stays what it says.
bool sentBySomeone(int sig, const siginfo_t* info) {
  if (info->si_code > 0) return false;  // SI_USER, SI_QUEUE, SI_TKILL and kin are 0 and below
  bool self = info->si_pid == getpid();
  return !(self && (sig == SIGABRT || sig == SIGTRAP));
}

std::uint32_t codeOf(int sig, const siginfo_t* info, const ucontext_t* uc) {
  if (sentBySomeone(sig, info)) return EXCEPTION_SIGNAL_SENT;
  switch (sig) {
    case SIGSEGV: {
      auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
      std::uintptr_t sp = stackPointer(uc);
      bool nearStack = addr <= sp + kStackOverflowReach && addr + kStackOverflowReach >= sp;
      return nearStack ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
      }
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                         : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGTRAP:
      return info->si_code == TRAP_TRACE ? EXCEPTION_SINGLE_STEP : EXCEPTION_BREAKPOINT;
    default:
      return EXCEPTION_FATAL_APP_EXIT;
  }
}

// A second fault while a report is being written ends the process at once.
bool enterReport() {
  if (gReporting.exchange(1) != 0) _exit(1);
  alarm(kReportSeconds);
  return true;
}

void onSignal(int sig, siginfo_t* info, void* context) {
  enterReport();
  gSignal = sig;
  const auto* uc = static_cast<const ucontext_t*>(context);
  ExceptionPointers p{};
  p.code = codeOf(sig, info, uc);
  p.address = programCounter(uc);
  if (p.code == EXCEPTION_ACCESS_VIOLATION) {
    p.parameter[0] = faultWasWrite(uc) ? 1 : 0;
    p.parameter[1] = reinterpret_cast<std::uintptr_t>(info->si_addr);
  } else if (p.code == EXCEPTION_SIGNAL_SENT) {
    p.parameter[0] = static_cast<std::uintptr_t>(sig);
    p.parameter[1] = static_cast<std::uintptr_t>(info->si_pid);
  }
  p.context = uc;
  if (ExceptionFilter filter = gFilter) filter(&p);
  _exit(1);
}

void onTerminate() {
  enterReport();
  gSignal = SIGABRT;
  ExceptionPointers p{};
  p.code = EXCEPTION_CPP;
  p.address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  if (ExceptionFilter filter = gFilter) filter(&p);
  _exit(1);
}

void installHandlers() {
  // The installing thread's own; the threads the system starts bring theirs.
  static thread::SignalStack installerStack;
  struct sigaction sa{};
  sa.sa_sigaction = onSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  gPreviousTerminate = std::set_terminate(onTerminate);
}

void removeHandlers() {
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  std::set_terminate(gPreviousTerminate);
  gPreviousTerminate = nullptr;
}

}  // namespace

ExceptionFilter setUnhandledExceptionFilter(ExceptionFilter filter) {
  ExceptionFilter previous = gFilter;
  if (filter && !gFilter) {
    initSymbolEngine();
    installHandlers();
  } else if (!filter && gFilter) {
    removeHandlers();
  }
  gFilter = filter;
  return previous;
}

void cancelReportAlarm() { alarm(0); }

void endWithFaultSignal() { endWithSignal(gSignal); }

void endWithSignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(1);
}

void simpleExceptionFilter(const ExceptionPointers* pointers) {
  buildExceptionReport(gReport, sizeof gReport, pointers);
  writeAll(STDOUT_FILENO, gReport);
  _exit(1);
}

void reportingExceptionFilter(const ExceptionPointers* pointers) {
  buildExceptionReport(gReport, sizeof gReport, pointers);
  writeAll(STDERR_FILENO, gReport);
  // End the way the fault would have ended us, so the status (and a core file) tell the truth.
  endWithFaultSignal();
}

std::uintptr_t contextStackPointer(const void* context) {
  return context ? stackPointer(static_cast<const ucontext_t*>(context)) : 0;
}

void installSimpleExceptionFilter() { setUnhandledExceptionFilter(simpleExceptionFilter); }

void removeExceptionFilter() { setUnhandledExceptionFilter(nullptr); }

}  // namespace sys
