/*
 * Registers the sample types during static initialisation and holds the one event list that their
 * pass and undo functions append to.
 */
#include "sample_types.h"

namespace sample {

std::vector<Event>& events() {
  // Built on the first call, so callers need not care about initialisation order.
  static std::vector<Event> list;
  return list;
}

}  // namespace sample

DATACOMPILE_REGISTER(sample::Ray);
DATACOMPILE_REGISTER(sample::Lamp);
DATACOMPILE_REGISTER(sample::Bulb);
DATACOMPILE_REGISTER(sample::Socket);
DATACOMPILE_REGISTER(sample::Fixture);
DATACOMPILE_REGISTER(sample::Late);
DATACOMPILE_REGISTER(sample::Room);
DATACOMPILE_REGISTER(sample::Span);
DATACOMPILE_REGISTER(sample::Crowd);
// These share one kRttiName; the integer argument enters the key and tells them apart.
DATACOMPILE_REGISTER(sample::Wide<0>);
DATACOMPILE_REGISTER(sample::Wide<1>);
DATACOMPILE_REGISTER(sample::Wide<2>);
DATACOMPILE_REGISTER(sample::Wide<3>);
DATACOMPILE_REGISTER(sample::Wide<4>);
DATACOMPILE_REGISTER(sample::Wide<5>);
DATACOMPILE_REGISTER(sample::Wide<6>);
DATACOMPILE_REGISTER(sample::Wide<7>);
DATACOMPILE_REGISTER(sample::Wide<8>);
DATACOMPILE_REGISTER(sample::Wide<9>);
DATACOMPILE_REGISTER(sample::Wide<10>);
