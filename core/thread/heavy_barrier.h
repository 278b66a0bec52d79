#pragma once

namespace thread {

// A full memory barrier run on every thread of the process that is running
// at the time of the call. It lets a hot path stand in for a fence with a
// compiler barrier while a rare path pays for both (an asymmetric fence).
//
// False when the system offers no such barrier; callers then need fences of
// their own on both sides.
bool heavyBarrierAvailable();
// Only valid once heavyBarrierAvailable() answered true.
void heavyBarrier();

}  // namespace thread
