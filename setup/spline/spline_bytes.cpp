/*
 * Loads and saves polynomial curves in a compact form: a six-byte head, whose last byte is the key
 * count, then four bytes per key with value and time in the second and fourth. Loading builds the
 * curve key by key and closes the stream either way. Saving encodes the whole curve in memory
 * first, so a key that does not fit leaves the disk untouched, and only then writes a part file
 * and commits it.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "fs/streams/file_stream.h"
#include "fs/streams/open_flags.h"
#include "setup/spline/part_file.h"
#include "setup/spline/spline_files.h"

namespace wcc {
namespace {

constexpr std::uint8_t kHeader[5] = {0, 1, 0, 1, 0};
constexpr float kLimit = 2000000.0f;
constexpr float kFlat = 0.000001f;

// The fourth byte, written as 1, may hold anything on reading.
bool headerOk(const std::uint8_t* h) { return h[0] == 0 && h[1] == 1 && h[2] == 0 && h[4] == 0; }

curve::Curve* readKeys(fs::FILE_STREAM* stream) {
  std::uint8_t header[6];
  if (stream->Read(header, sizeof header) != sizeof header || !headerOk(header)) return nullptr;
  curve::Curve* c = curve::create(curve::kPolynomial, curve::kHold, curve::kHold);
  if (!c) return nullptr;
  for (std::int32_t i = 0; i < header[5]; ++i) {
    std::uint8_t b[4];
    curve::Key key{curve::kSegmentCurve, 0.0f, 0.0f};
    bool ok = stream->Read(b, sizeof b) == sizeof b && b[0] == 0 && b[2] == 0;
    key.value = b[1], key.time = b[3];
    // insertKey reports failure with a negative result; the half-built curve is then freed here.
    if (!ok || curve::insertKey(c, &key, i) < 0) {
      curve::destroy(c);
      return nullptr;
    }
  }
  return c;
}

// Rescales one axis onto 1 to 255 when the curve does not fit bytes as it is.
float rescaled(float v, float lo, float hi) {
  // A flat axis has no span to divide by, so its keys all become 1. Otherwise lo goes to 1 and hi
  // to 255: with -10 to 10, the value 0 gives 10 * 254 / 20 + 1 = 128.
  if (hi - lo < kFlat) return 1.0f;
  return (v - lo) * 254.0f / (hi - lo) + 1.0f;
}

bool toByte(float v, std::uint8_t* out) {
  float r = std::round(v);
  // Written as a negation so that NaN is refused too; 2.6 rounds to 3 and fits.
  if (!(r >= 0.0f && r <= 255.0f)) return false;
  *out = static_cast<std::uint8_t>(r);
  return true;
}

// The file's bytes; false when a key does not fit.
bool encode(const curve::Curve* c, std::vector<std::uint8_t>* bytes) {
  float loT = kLimit, hiT = -kLimit, loV = kLimit, hiV = -kLimit;
  bool outside = false;
  for (std::uint32_t i = 0; i < c->keyCount; ++i) {
    const auto* k = static_cast<const curve::Key*>(curve::keyAt(c, i));
    loT = std::min(loT, k->time), hiT = std::max(hiT, k->time);
    loV = std::min(loV, k->value), hiV = std::max(hiV, k->value);
    // One key outside 0 to 255 on either axis rescales both axes for all keys.
    outside = outside || !(k->time >= 0.0f && k->time <= 255.0f && k->value >= 0.0f && k->value <= 255.0f);
  }
  bytes->assign(kHeader, kHeader + sizeof kHeader);
  bytes->push_back(static_cast<std::uint8_t>(c->keyCount));
  for (std::uint32_t i = 0; i < c->keyCount; ++i) {
    const auto* k = static_cast<const curve::Key*>(curve::keyAt(c, i));
    float t = outside ? rescaled(k->time, loT, hiT) : k->time;
    float v = outside ? rescaled(k->value, loV, hiV) : k->value;
    std::uint8_t value, time;
    if (!toByte(v, &value) || !toByte(t, &time)) return false;
    bytes->insert(bytes->end(), {0, value, 0, time});
  }
  return true;
}

}  // namespace

curve::Curve* ReadSplineBytes(fs::FILE_STREAM* stream) {
  if (!stream) return nullptr;
  curve::Curve* c = readKeys(stream);
  stream->Close();
  return c;
}

curve::Curve* LoadSplineBytes(const char* path) {
  if (!path) return nullptr;
  return ReadSplineBytes(
      fs::System::OpenFile(path, fs::OPEN_FILE_READ, fs::OPEN_FILE_SHARE_READ, fs::OPEN_FILE_OPENEXIST));
}

bool SaveSplineBytes(const curve::Curve* c, const char* path) {
  if (!c || !path || c->kind != curve::kPolynomial || c->keyCount == 0 || c->keyCount > kMaxByteKeys) return false;
  std::vector<std::uint8_t> bytes;
  if (!encode(c, &bytes)) return false;
  std::string part;
  fs::FILE_STREAM* stream = detail::OpenPartFile(path, &part);
  if (!stream) return false;
  bool ok = detail::FinishStream(stream, stream->Write(bytes.data(), bytes.size()) == bytes.size());
  return detail::CommitPartFile(part, path, ok);
}

}  // namespace wcc
