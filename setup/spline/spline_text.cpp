/*
 * Turns a two-dimensional Bezier curve into text and back. A load runs from the opened reader
 * through readKeys, which adds keys in file order and destroys the half-built curve at the first
 * failure. The reader's error count is the shared state: the read helpers compare it before and
 * after, and readKeys wants it at zero in the end. A save builds the whole text in memory, then
 * hands it to the writer in one call.
 */
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "core/vel/output.h"
#include "fs/drives/system.h"
#include "fs/streams/open_flags.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/spline/spline_files.h"

namespace wcc {
namespace {

struct Pair {
  float x = 0.0f;
  float y = 0.0f;
};

// One number pair on a line of its own, blank lines skipped. False at the end
// of the text or after any error the reader counted.
bool readPair(fs::FILE_TEXT_READER* reader, Pair* out) {
  std::uint32_t errors = reader->GetErrorCount();
  if (!reader->ReadLine(true)) return false;
  double x = reader->ReadFloat();
  double y = reader->ReadFloat();
  if (reader->GetErrorCount() != errors) return false;
  // NaN or an infinity would poison every value the curve gives.
  for (double v : {x, y})
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
      reader->Print(vel::MSG_ERROR, "A key value that is not a finite number");
      return false;
    }
  // The check against FLT_MAX has to come first: 1e39 is finite as a double, but converting it to
  // float would be undefined.
  out->x = static_cast<float>(x);
  out->y = static_cast<float>(y);
  return true;
}

bool readInt(fs::FILE_TEXT_READER* reader, std::int32_t* out) {
  std::uint32_t errors = reader->GetErrorCount();
  if (!reader->ReadLine(true)) return false;
  *out = reader->ReadInt();
  return reader->GetErrorCount() == errors;
}

// Fails unless insertKey reports the index asked for, so file order and key order cannot drift
// apart.
bool insertAt(curve::Curve* c, const Pair& in, const Pair& point, const Pair& out, std::int32_t index) {
  curve::BezierKey2 key{};
  key.segmentType = curve::kSegmentCurve;
  key.point[0] = point.x, key.point[1] = point.y;
  key.inTangent[0] = in.x, key.inTangent[1] = in.y;
  key.outTangent[0] = out.x, key.outTangent[1] = out.y;
  return curve::insertKey(c, &key, index) == index;
}

// Every key is read before it is inserted, and the first failed read ends
// the load: a count larger than the file cannot make the loop outrun it.
curve::Curve* readKeys(fs::FILE_TEXT_READER* reader) {
  std::int32_t n = 0;
  // N is the last key's index, so 1 means two keys; below that the first and last key would be one
  // and the same.
  if (!readInt(reader, &n) || n < 1) return nullptr;
  curve::Curve* c = curve::create(curve::kBezier2, curve::kHold, curve::kHold);
  if (!c) return nullptr;
  Pair in, point, again, out;
  bool ok = readPair(reader, &point) && readPair(reader, &out) &&
            insertAt(c, Pair{point.x - 1.0f, point.y}, point, out, 0);
  for (std::int32_t i = 1; ok && i < n; ++i)
    ok = readPair(reader, &in) && readPair(reader, &point) && readPair(reader, &again) && readPair(reader, &out) &&
         insertAt(c, in, point, out, i);
  ok = ok && readPair(reader, &in) && readPair(reader, &point) &&
       insertAt(c, in, point, Pair{point.x + 1.0f, point.y}, n);
  // The modes given to create were placeholders; the file's own replace them here.
  ok = ok && readInt(reader, &c->pre) && readInt(reader, &c->post);
  if (ok && reader->GetErrorCount() == 0) return c;
  curve::destroy(c);
  return nullptr;
}

// "%3.3f" whatever the process locale says.
void appendNumber(std::string* text, float value) {
  // Room enough: the largest float has 39 digits before the point, so sign, point and three
  // decimals make 44.
  char digits[64];
  std::to_chars_result r =
      std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::fixed, 3);
  text->append(digits, r.ec == std::errc() ? r.ptr : digits);
}

void appendPair(std::string* text, const float* p, const char* after) {
  appendNumber(text, p[0]);
  text->append("   ");
  appendNumber(text, p[1]);
  text->append(after);
}

std::string format(const curve::Curve* c) {
  std::string text = std::to_string(static_cast<int>(c->keyCount) - 1) + "\n\n";
  // A middle key passes all four tests, so its point appears twice; the first key skips the upper
  // two lines and the last key the lower two.
  for (std::uint32_t i = 0; i < c->keyCount; ++i) {
    auto* key = static_cast<curve::BezierKey2*>(curve::keyAt(c, i));
    const float* in = curve::getInTangent(c->kind, key);
    const float* out = curve::getOutTangent(c->kind, key);
    if (i > 0) appendPair(&text, in, "\n");
    if (i > 0) appendPair(&text, key->point, "\n\n");
    if (i + 1 < c->keyCount) appendPair(&text, key->point, "\n");
    if (i + 1 < c->keyCount) appendPair(&text, out, "\n");
  }
  text += std::to_string(c->pre) + "\n" + std::to_string(c->post) + "\n";
  return text;
}

}  // namespace

curve::Curve* ReadSplineText(fs::FILE_TEXT_READER* reader) {
  if (!reader) return nullptr;
  curve::Curve* c = readKeys(reader);
  reader->Close();
  return c;
}

curve::Curve* LoadSplineText(const char* path, vel::OUTPUT* messages) {
  if (!path) return nullptr;
  return ReadSplineText(fs::System::OpenTextReader(path, messages ? messages : &vel::splineLog()));
}

bool SaveSplineText(const curve::Curve* c, const char* path) {
  // format casts each key to BezierKey2, so another kind must stop here; one key would give an N
  // of 0, which readKeys refuses.
  if (!c || !path || c->kind != curve::kBezier2 || c->keyCount < 2) return false;
  fs::FILE_TEXT_WRITER* writer =
      fs::FILE_TEXT_WRITER::Create(path, fs::OPEN_FILE_SHARE_NONE, nullptr, fs::OPEN_FILE_CREATEALWAYS);
  if (!writer) return false;
  bool written = writer->Write(format(c).c_str());
  if (!written) writer->Abandon();
  // Close stands first so that it also runs after a failed write.
  return writer->Close() && written;
}

}  // namespace wcc
