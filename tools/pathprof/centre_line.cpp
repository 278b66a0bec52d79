/*
 * Reads the statements of a centre-line, from a file or from memory, into a CentreLine. Both entry
 * points reset the result, open a text reader whose messages go to the caller's error list, and
 * pass it to readFrom(), which splits each line into words for statement(). A bad statement is
 * noted and reading goes on, so one run can report several problems. When the result is false, the
 * CentreLine may be partly filled.
 */
#include "tools/pathprof/centre_line.h"

#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/vel/output.h"
#include "fs/drives/system.h"
#include "fs/text/c_locale.h"
#include "fs/text/file_text_reader_c.h"

namespace pathprof {

namespace {

// Keeps only a pointer to the caller's list, so the list must outlive it. A message written while
// lines are being read also makes readFrom() give false, since that goes by the growth of the
// list.
class ReaderMessages : public vel::OUTPUT {
 public:
  explicit ReaderMessages(std::vector<std::string>* errors) : errors_(errors) {}
  void Write(std::uint32_t, const char* text) override { errors_->push_back(text); }

 private:
  std::vector<std::string>* errors_;
};

// Refuses an empty word, a word with anything left after the number, and infinities or NaN.
bool toFloat(const std::string& s, float* out) {
  const char* end = nullptr;
  double v = fs::text::toDouble(s.c_str(), &end);
  if (s.empty() || *end || !std::isfinite(v)) return false;
  *out = static_cast<float>(v);
  return true;
}

// The numbers after the keyword, exactly n of them.
bool numbers(const std::vector<std::string>& w, std::size_t n, float* out) {
  // The keyword is w[0], so "boost 10 20" has three words for two numbers.
  if (w.size() != n + 1) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!toFloat(w[i + 1], &out[i])) return false;
  return true;
}

// A problem of the statement, or empty.
std::string statement(const std::vector<std::string>& w, CentreLine* line) {
  // There must be at least one word; readFrom() skips lines without any.
  const std::string& k = w[0];
  // Four is the most a statement takes, for a point.
  float v[4];
  if (k == "closed" || k == "open") {
    if (w.size() != 1) return k + " takes nothing";
    line->closed = k == "closed";
  } else if (k == "mode") {
    if (w.size() != 2 || (w[1] != "drive" && w[1] != "replay")) return "mode is drive or replay";
    line->replay = w[1] == "replay";
  } else if (k == "wheelbase" || k == "maxSteering" || k == "frameHeight" || k == "chassisHeight") {
    if (!numbers(w, 1, v)) return k + " takes one number";
    // The two heights may be zero or negative; only the wheelbase and the steering limit must be
    // positive.
    if (k != "frameHeight" && k != "chassisHeight" && !(v[0] > 0)) return k + " is above 0";
    (k == "wheelbase" ? line->wheelbase
     : k == "maxSteering" ? line->maxSteeringDeg
     : k == "frameHeight" ? line->frameHeight
                          : line->chassisHeight) = v[0];
  } else if (k == "point") {
    if (!numbers(w, 4, v)) return "a point is \"point X Y Z SPEED\"";
    // The sampler moves along the line by speed times the sample interval, so at speed 0 it would
    // never reach the end.
    if (!(v[3] > 0)) return "a point's speed is above 0";
    line->points.push_back({v[0], v[1], v[2], v[3]});
  } else if (k == "boost") {
    if (!numbers(w, 2, v)) return "a boost span is \"boost FROM TO\"";
    // The end must lie beyond the start, so "boost 5 5" is refused.
    if (!(v[0] >= 0 && v[1] > v[0])) return "a boost span runs forwards from 0 or later";
    line->boosts.push_back({v[0], v[1]});
  } else {
    return "\"" + k + "\" is no statement of a centre-line";
  }
  return {};
}

bool readFrom(fs::FILE_TEXT_READER_C* reader, CentreLine* out, std::vector<std::string>* errors) {
  // The list may already hold entries from the caller, so success means that it has not grown, not
  // that it is empty.
  std::size_t before = errors->size();
  while (reader->ReadLine(true)) {
    std::istringstream in(reader->GetCursor());
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    if (w.empty()) continue;
    std::string problem = statement(w, out);
    if (!problem.empty())
      errors->push_back(std::string(reader->GetFileName()) + "(" + std::to_string(reader->GetLine()) + "): " + problem);
  }
  reader->Close();
  return errors->size() == before;
}

}  // namespace

bool readCentreLine(const std::string& path, CentreLine* out, std::vector<std::string>* errors) {
  *out = CentreLine{};
  ReaderMessages messages(errors);
  // pathprof mounts "/" as its only root, so a relative path is made absolute before it is opened.
  std::string full = std::filesystem::absolute(path).string();
  fs::FILE_TEXT_READER_C* reader = fs::System::OpenTextReaderC(full.c_str(), &messages);
  if (!reader) {
    errors->push_back(path + ": cannot be read");
    return false;
  }
  return readFrom(reader, out, errors);
}

bool readCentreLineText(const std::string& name, const std::string& text, CentreLine* out,
                        std::vector<std::string>* errors) {
  *out = CentreLine{};
  ReaderMessages messages(errors);
  fs::FILE_TEXT_READER_C* reader =
      fs::System::OpenTextReaderCOnMemory(name.c_str(), text.data(), text.size(), &messages);
  if (!reader) {
    errors->push_back(name + ": cannot be read");
    return false;
  }
  return readFrom(reader, out, errors);
}

}  // namespace pathprof
