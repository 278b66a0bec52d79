#pragma once

namespace sound {

// Decibels of a linear amplitude at 6 dB per doubling; 0 gives minus
// infinity, a negative amplitude -96.3.
float toDecibel(float v);
// The linear amplitude of d decibels at 6 dB per doubling.
float fromDecibel(float d);

}  // namespace sound
