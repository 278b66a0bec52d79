#pragma once

#include <cstdint>
#include <vector>

// The track blocks of a uniform clip, raw or quantised so that the sampler's
// decoding gives back each key to within half a step. A component whose keys
// are all equal is stored constant: one key.
namespace animclip {

struct EncodedComponent {
  std::vector<std::uint8_t> bytes;
  bool constant = false;
};

// keys × 3 floats: raw floats, or minimum and range with a word a key of
// three 10-bit codes (the nearest code, at most 1023).
EncodedComponent encodeVector(const std::vector<float>& values, bool quantised);
// keys × 4 floats, scalar part first: raw floats, or a byte a component of
// round(128 × sqrt(|c| / 2)) (at most 127) with the sign in bit 7.
EncodedComponent encodeRotation(const std::vector<float>& values, bool quantised);
// A float a key: raw, or minimum and range with a byte a key (at most 255).
EncodedComponent encodeUniformScale(const std::vector<float>& values, bool quantised);

}  // namespace animclip
