#pragma once

#include "math/curve/curve.h"

namespace fs {
class FILE_STREAM;
class FILE_TEXT_READER;
}  // namespace fs
namespace vel {
class OUTPUT;
}

// The spline item's files. Loaders hand back a new curve the caller destroys
// (curve::destroy), or null for a missing, malformed or cut-short file; they
// leave nothing allocated behind. Savers write beside the target and replace
// it only when every write, the flush and the close went through, so a failed
// save leaves the old file as it was. Paths go through the file system.
//
// Text ("spl", kind 0x421 only), CR LF lines, numbers "%.3f" in the C locale:
//   N (keys - 1), blank line
//   first key: point, out point
//   each middle key: in point, point, blank line, point again, out point
//   last key: in point, point, blank line
//   mode before the first key, mode after the last
// The first key's in point and the last key's out point are not stored: a
// load puts them one unit left, respectively right, of the key.
//
// Tagged ("bspl"), TIO elements: 0x3801 version 0x60000 (0x5801 float read
// too), 0x4802 "Spline", then chunk 0x9200 valued 0x53504C4E holding 0x305E
// kind, 0x3058 mode before, 0x3059 mode after, 0x305D key size and chunk
// 0x865D valued the key count with one 0x805B chunk of key bytes per key.
//
// Bytes (kind 0x511 only): 0 1 0 1 0, the key count, then per key
// 0, value, 0, time, each an unsigned byte.
namespace wcc {

inline constexpr std::uint32_t kSplineVersion = 0x60000;
inline constexpr std::uint32_t kSplineChunkValue = 0x53504C4E;  // "SPLN"
inline constexpr int kSplineNameCapacity = 256;
inline constexpr std::uint32_t kMaxByteKeys = 255;

// Messages name the file and line; null sends them to the spline log.
curve::Curve* LoadSplineText(const char* path, vel::OUTPUT* messages = nullptr);
// Reads from a reader it closes.
curve::Curve* ReadSplineText(fs::FILE_TEXT_READER* reader);
// False for another kind than 0x421, fewer than 2 keys or a failed write.
bool SaveSplineText(const curve::Curve* curve, const char* path);

curve::Curve* LoadSplineChunked(const char* path);
// Reads from a stream it closes.
curve::Curve* ReadSplineChunked(fs::FILE_STREAM* stream);
// False for a curve without keys or whose key size is not a multiple of 4.
bool SaveSplineChunked(const curve::Curve* curve, const char* path);
// The same to a stream it closes, whatever the outcome.
bool WriteSplineChunked(const curve::Curve* curve, fs::FILE_STREAM* stream);

curve::Curve* LoadSplineBytes(const char* path);
// Reads from a stream it closes.
curve::Curve* ReadSplineBytes(fs::FILE_STREAM* stream);
// False for another kind than 0x511, no keys, more than 255 keys, or a
// time or value that does not fit a byte even after rescaling.
bool SaveSplineBytes(const curve::Curve* curve, const char* path);

}  // namespace wcc
