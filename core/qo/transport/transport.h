#pragma once

#include <cstdint>

#include "core/crt/component.h"

// The profiling transport: carries the records of core/qo/events.h out of the
// process, framed by the mode, into a file beside the executable or to one TCP
// client. It starts only when an argument begins with "-qo." or "-memmonitor".
namespace qo::transport {

class Pipe;

enum Mode : std::uint32_t { kModeNop = 0, kModeBif = 1, kModeBi = 2, kModeAi = 3, kModeAa = 4 };
enum PipeKind : std::uint32_t { kPipeTimeStampedFile = 0, kPipeFile = 1, kPipeTcpServer = 2 };

// The transport as a component, started first of the process's sentinels and
// stopped last.
class Sentinel : public crt::Component<Sentinel> {
 public:
  static constexpr const char* kComponentName = "Sentinel";
  constexpr Sentinel() = default;

 private:
  friend class crt::Component<Sentinel>;
  void initialize(crt::InitializationResult& result);
  void shutdown();
};

// Reads "-qo.mode=", "-qo.pipe=" and "-qo.listen=" from the process arguments
// and starts the transport when asked. True when it runs or was not asked for.
bool startFromCommandLine();

// The index of the value that the argument gives the setting, or `inForce`
// when the argument is not about the setting. A value that names none of
// `names` is reported and keeps `inForce`.
std::uint32_t readOption(const char* argument, const char* setting, const char* const* names, std::uint32_t count,
                         std::uint32_t inForce);

// Starts the mode over the pipe, which the transport owns from here on (it is
// ended in place, never freed): writes the stream header and lets records flow.
// False, with the pipe ended, when the clock or the mode cannot start.
bool initialize(Mode mode, Pipe* pipe);
// Writes the closing records and the two zero bytes, stops the mode and ends the pipe.
void shutdown();

const char* getModeName(Mode mode);

namespace detail {
// startFromCommandLine over the given arguments (null past the last).
bool startFromArguments(const char* (*arg)(std::uint32_t index));
}  // namespace detail

}  // namespace qo::transport
