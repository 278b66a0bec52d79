/*
 * Turns an exception record into the text of a crash report. buildExceptionReport gathers the
 * native frames, their text, the description and, when a dumper is set, the script stack in static
 * buffers, then joins them in the caller's buffer. Calls share those buffers, so only one report
 * may be built at a time; describeException writes to its caller's buffer alone.
 */
#include "platform/crash/exception_report.h"

#include <string.h>

#include "core/cstl/strings.h"
#include "core/sys/format.h"

namespace sys {

namespace {

ScriptStackDumper gScriptDumper = nullptr;

// Static so that a report needs no stack space beyond its frame: it may be
// built on the small alternate stack of a stack overflow.
StackFrames gFrames;
// The three text buffers hold at most 2048 + 256 + 2048 = 4352 bytes, which leaves room for the
// report's fixed words within kReportCapacity (6144).
char gFramesText[2048];
char gDescription[256];
char gScriptText[2048];

struct CodeName {
  std::uint32_t code;
  const char* name;
};

constexpr CodeName kNames[] = {
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"}, {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},           {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},   {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},   {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},  {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},          {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},         {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},          {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

}  // namespace

void setScriptStackDumper(ScriptStackDumper dumper) { gScriptDumper = dumper; }

void describeException(char* text, std::size_t capacity, const ExceptionPointers* p) {
  if (p->code == EXCEPTION_SIGNAL_SENT) {
    // The name comes without its prefix and is null for an unknown number: SIGABRT gives "ABRT",
    // printed as "SIGABRT", and an unknown one prints "SIG?".
    const char* name = sigabbrev_np(static_cast<int>(p->parameter[0]));
    formatString(text, capacity, "signal SIG%s sent by process %lu", name ? name : "?",
                 static_cast<unsigned long>(p->parameter[1]));
    return;
  }
  // Handled apart from kNames, which has no entry for it, because the text needs the parameters:
  // the first is nonzero for a write, the second is the address touched.
  if (p->code == EXCEPTION_ACCESS_VIOLATION) {
    formatString(text, capacity, "access violation %s location 0x%08lx", p->parameter[0] ? "writing" : "reading",
                 static_cast<unsigned long>(p->parameter[1]));
    return;
  }
  for (const CodeName& c : kNames) {
    if (c.code == p->code) {
      formatString(text, capacity, "%s", c.name);
      return;
    }
  }
  formatString(text, capacity, "%s", "Unknown exception type");
}

void buildExceptionReport(char* text, std::size_t capacity, const ExceptionPointers* p) {
  // Without a context the walk starts here, so the top frames are the reporting code's own.
  if (p->context)
    walkStack(&gFrames, p->context);
  else
    walkCurrentStack(&gFrames);
  if (gFrames.count == 0)
    cstl::copyStringBounded(gFramesText, "--no frames--", sizeof gFramesText);
  else if (framesToText(&gFrames, gFramesText, sizeof gFramesText) == 0)
    cstl::copyStringBounded(gFramesText, "--error converting frames to symbols--", sizeof gFramesText);
  describeException(gDescription, sizeof gDescription, p);
  auto address = static_cast<unsigned long>(relativeAddress(p->address));
  // The returned length only decides whether the script section is printed; the text itself is
  // read up to its terminator.
  std::size_t script = gScriptDumper ? gScriptDumper(gScriptText, sizeof gScriptText) : 0;
  if (script != 0)
    formatString(text, capacity,
                 "Unhandled exception at 0x%08lx: \r\n 0x%08X: %s\r\nCallstack (most recent call first)\r\n%s\r\n"
                 "==================\r\nLua callstack (most recent call first):\r\n%s",
                 address, p->code, gDescription, gFramesText, gScriptText);
  else
    formatString(text, capacity,
                 "Unhandled exception at 0x%08lx: \r\n 0x%08X: %s\r\nCallstack (most recent call first)\r\n%s\r\n",
                 address, p->code, gDescription, gFramesText);
}

}  // namespace sys
