#pragma once

#include <cstddef>

// No window may run inside a crashed or inconsistent process, so the choices of
// the error window and the assertion dialog are shown by a process of their own:
// the game's own executable started again as
//   EXE --vel-reporter MODE FD ARGS...
// which shows the choices in an SDL message box (or, without a display, writes
// them to standard error and reads the answer from standard input) and writes
// the answer as one line to the pipe FD. Modes and their ARGS:
//   crash REPORT-FILE [NOTE]       dump | full | close | debugger (default close)
//   init CODE [MESSAGE]            dump | full | close (default close)
//   load CODE [MESSAGE]            the same
//   assert FILE LINE LEVEL T1 T2   abort | retry N | ignore | list (no default)
//   assert-list ROW...             delete N... | close (default close)
// A full dump is answered only after the user said yes to the warning that
// the file holds all the game's memory.
namespace platform::crash {

inline constexpr char kReporterFlag[] = "--vel-reporter";
// Enough for every row of the assertion list.
inline constexpr int kReporterMaxArgs = 512;
inline constexpr std::size_t kReporterAnswerCapacity = 256;

// Runs the reporter when the command line asks for one and answers its exit
// code; -1 when it does not, and main goes on with the start-up.
int reporterMain(int argc, char** argv);

// Finds the executable to start; once, before a fault may need it.
bool prepareReporter();
bool reporterPrepared();

// Starts the reporter, waits for it and copies its answer (one line, without
// the line end). False when it could not be started or answered nothing.
// Async-signal-safe: allocates nothing, so a fault handler may call it.
bool runReporter(const char* mode, const char* const* args, int count, char* answer, std::size_t capacity);

// Writes the whole text, going on after interruptions; async-signal-safe.
void writeFully(int fd, const char* text, std::size_t size);

}  // namespace platform::crash
