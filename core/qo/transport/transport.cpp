/*
 * Turns command-line options into a running stream: it picks a mode and a pipe, builds the pipe in
 * static storage, starts the mode, writes the stream header and then installs the function through
 * which records begin. The state is gMode and gPipe; gMode other than kModeNop means a stream is
 * running. Shutdown takes the same steps back in reverse, so the order of calls in initialize and
 * shutdown belongs together.
 */
#include "core/qo/transport/transport.h"

#include <limits.h>

#include <cstring>
#include <ctime>
#include <new>

#include "core/crt/log_message.h"
#include "core/qo/events.h"
#include "core/qo/transport/file_pipe.h"
#include "core/qo/transport/mode.h"
#include "core/qo/transport/mode_aa.h"
#include "core/qo/transport/mode_ai.h"
#include "core/qo/transport/mode_bi.h"
#include "core/qo/transport/pipe.h"
#include "core/qo/transport/tcp_server_pipe.h"
#include "core/sys/identity.h"
#include "core/sys/image_base.h"
#include "core/timer/clock.h"
#include "core/timer/sentinel.h"
#include "core/vel/process_arguments.h"

namespace qo::transport {

namespace {

// Indexed by Mode. readOption returns an index into these tables that is cast to the enum, so
// their order must follow the enum values.
constexpr const char* kModeNames[] = {"nop", "bif", "bi", "ai", "aa"};
// Indexed by PipeKind, in the same way.
constexpr const char* kPipeNames[] = {"nf", "sf", "ts"};
constexpr const char* kListenNames[] = {"local", "lan"};
constexpr std::uint32_t kModeCount = sizeof kModeNames / sizeof *kModeNames;

constexpr char kMagic[8] = {'j', 'k', 'Q', 'O', 'R', 'A', 'W', 6};
// The two format bytes of the stream header, by mode.
constexpr std::uint8_t kFormat[kModeCount] = {0, 1, 1, 2, 2};
constexpr std::uint8_t kEndOfStream[2] = {0, 0};

// Room for the larger of the two pipe types, since either may be built in the same storage without
// a heap allocation.
constexpr std::size_t kPipeBytes = sizeof(FilePipe) > sizeof(TcpServerPipe) ? sizeof(FilePipe) : sizeof(TcpServerPipe);

// Constant-initialised: the transport starts before any constructor runs and
// stops after every destructor.
constinit Mode gMode = kModeNop;
constinit Pipe* gPipe = nullptr;
alignas(FilePipe) alignas(TcpServerPipe) constinit unsigned char gPipeStorage[kPipeBytes] = {};

// False means nothing was started. The bif and bi modes share one object, whose start reports no
// failure, so they answer true.
bool startMode(Mode mode, Pipe& pipe) {
  switch (mode) {
    case kModeBif:
    case kModeBi:
      detail::ModeBiData::instance().start(pipe, mode == kModeBif);
      return true;
    case kModeAi:
      return detail::ModeAiData::instance().start(pipe);
    case kModeAa:
      return detail::ModeAaData::instance().start(pipe);
    case kModeNop:
      break;
  }
  return false;
}

void stopMode(Mode mode) {
  switch (mode) {
    case kModeBif:
    case kModeBi:
      detail::ModeBiData::instance().stop();
      break;
    case kModeAi:
      detail::ModeAiData::instance().stop();
      break;
    case kModeAa:
      detail::ModeAaData::instance().stop();
      break;
    case kModeNop:
      break;
  }
}

RecordBegin beginOf(Mode mode) {
  switch (mode) {
    case kModeBif:
    case kModeBi:
      return &detail::ModeBiData::begin;
    case kModeAi:
      return &detail::ModeAiData::begin;
    case kModeAa:
      return &detail::ModeAaData::begin;
    case kModeNop:
      break;
  }
  return nullptr;
}

// Builds the header in the transport buffer and sends it in one write. The tick rate and the
// current tick count go in together, so the clock must already be acquired. The format byte is
// written twice with the same value: mode ai gives 2, 2.
void writeStreamHeader(Pipe& pipe, Mode mode) {
  RecordWriter w;
  w.cursor = detail::transportBuffer();
  w.putBytes(kMagic, sizeof kMagic);
  w.putString(sys::getPlatformName());
  w.putString(sys::getComputerName());
  w.putString(sys::getUserName());
  w.putByte(kCodeAddressBytes);
  w.putByte(kBlockAddressBytes);
  w.put64(timer::getTicksPerSecond());
  w.put64(timer::getTicks());
  w.putByte(kFormat[mode]);
  w.putByte(kFormat[mode]);
  pipe.write(detail::transportBuffer(), static_cast<std::size_t>(w.cursor - detail::transportBuffer()));
  pipe.flush();
}

// The pipe lives in static storage, so its destructor is called directly and no memory is freed.
void endPipe() {
  gPipe->~Pipe();
  gPipe = nullptr;
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

Pipe* makePipe(PipeKind kind, Listen listen) {
  // This constructor waits for a client, so with the default wait startup can pause for up to 30
  // seconds.
  if (kind == kPipeTcpServer) return new (gPipeStorage) TcpServerPipe(listen);
  char name[PATH_MAX];
  std::tm local;
  std::time_t now = std::time(nullptr);
  // If the local time can't be had, the file gets the name without a time stamp.
  bool stamped = kind == kPipeTimeStampedFile && localtime_r(&now, &local);
  detail::composeFileName(name, sizeof name, stamped ? &local : nullptr);
  return new (gPipeStorage) FilePipe(name);
}

}  // namespace

const char* getModeName(Mode mode) { return mode < kModeCount ? kModeNames[mode] : "?"; }

std::uint32_t readOption(const char* argument, const char* setting, const char* const* names, std::uint32_t count,
                         std::uint32_t inForce) {
  // An argument about another setting leaves the value alone, which lets the caller pass each
  // argument through every setting in turn.
  if (!startsWith(argument, setting)) return inForce;
  const char* rest = argument + std::strlen(setting);
  // The rest must match a whole name. For "-qo.mode=bi" the rest is "bi", which passes over "bif"
  // and answers 2, kModeBi.
  for (std::uint32_t i = 0; i < count; ++i)
    if (std::strcmp(rest, names[i]) == 0) return i;
  crt::detail::logMessage("qo.transport: invalid command-line argument value for %s: %s, defaulting to %s\n", setting,
                          rest, names[inForce]);
  return inForce;
}

// Starts from the defaults and lets later arguments override earlier ones, while an invalid later
// value keeps the earlier choice. "-memmonitor" alone thus starts mode aa into a time-stamped
// file.
bool detail::startFromArguments(const char* (*arg)(std::uint32_t index)) {
  bool asked = false;
  std::uint32_t mode = kModeAa;
  std::uint32_t pipe = kPipeTimeStampedFile;
  std::uint32_t listen = kListenLocal;
  for (std::uint32_t i = 0; const char* a = arg(i); ++i) {
    asked = asked || startsWith(a, "-qo.") || startsWith(a, "-memmonitor");
    mode = readOption(a, "-qo.mode=", kModeNames, kModeCount, mode);
    pipe = readOption(a, "-qo.pipe=", kPipeNames, sizeof kPipeNames / sizeof *kPipeNames, pipe);
    listen = readOption(a, "-qo.listen=", kListenNames, sizeof kListenNames / sizeof *kListenNames, listen);
  }
  // Leaves before makePipe, so no file or socket is opened when nothing was asked for.
  if (!asked || mode == kModeNop) return true;
  return initialize(static_cast<Mode>(mode), makePipe(static_cast<PipeKind>(pipe), static_cast<Listen>(listen)));
}

bool startFromCommandLine() { return detail::startFromArguments(&vel::getArg); }

bool initialize(Mode mode, Pipe* pipe) {
  // A second stream would take the running one's pipe.
  if (gMode != kModeNop || mode >= kModeCount) {
    pipe->~Pipe();
    return false;
  }
  gPipe = pipe;
  if (mode == kModeNop) {
    endPipe();
    return true;
  }
  // The header reads the clock, so it is acquired first; each later failure has to release it
  // again.
  if (!timer::Sentinel::acquire()) {
    endPipe();
    return false;
  }
  if (!startMode(mode, *pipe)) {
    crt::detail::logMessage("qo.transport: cannot start the writer thread of mode %s\n", getModeName(mode));
    endPipe();
    timer::Sentinel::release();
    return false;
  }
  // Set only once the mode has started, so that shutdown never stops a mode that failed to start.
  gMode = mode;
  writeStreamHeader(*pipe, mode);
  // Comes after the header, which has to precede the records in the stream, and before the two
  // events below, which are records themselves.
  setRecordBegin(beginOf(mode));
  events::currentThreadNamed("qo-starter-thread", 0);
  events::moduleLoaded(0, reinterpret_cast<const void*>(sys::getImageBase()), sys::getModulePath(),
                       sys::getBuildId());
  crt::detail::logMessage("qo subsystem initialized (mode %s)\n", getModeName(mode));
  return true;
}

void shutdown() {
  // Makes a second call, or one without a running stream, do nothing.
  if (gMode == kModeNop) return;
  events::moduleUnloaded(0, reinterpret_cast<const void*>(sys::getImageBase()));
  events::currentThreadExited();
  // The closing events above still need the begin function. Clearing it before the mode stops
  // keeps new records from starting in a stopped mode.
  setRecordBegin(nullptr);
  stopMode(gMode);
  gMode = kModeNop;
  // Follows stopMode, so that the end mark comes after what the mode still had to write.
  gPipe->write(kEndOfStream, sizeof kEndOfStream);
  gPipe->flush();
  endPipe();
  timer::Sentinel::release();
}

// Also succeeds when no argument asked for the transport.
void Sentinel::initialize(crt::InitializationResult& result) { result.success = startFromCommandLine(); }

void Sentinel::shutdown() { transport::shutdown(); }

}  // namespace qo::transport
