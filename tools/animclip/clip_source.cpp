/*
 * Reads the text of a clip set into a ClipSetSource, one statement at a time. parseClipSource
 * hands each line in order to a Parser, whose clip_ pointer decides how it is read: null means a
 * set-level statement, otherwise the line fills the clip it points to until "end". The bone and
 * channel lists have to be complete before the first clip, because a clip sizes its own per-bone
 * and per-channel data when it starts. The first bad line stops the parse with its number and
 * reason in the error string.
 */
#include "tools/animclip/clip_source.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace animclip {

namespace {

class Parser {
 public:
  Parser(ClipSetSource* out, std::string* error) : out_(out), error_(error) {}

  bool line(std::uint32_t number, const std::string& text) {
    number_ = number;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string word;
    if (!(in >> word) || word[0] == '#') return true;
    if (!clip_) return topLevel(word, in);
    return inClip(word, in);
  }

  bool finish() {
    if (clip_) return fail("the last clip has no \"end\"");
    return true;
  }

 private:
  // The constant false lets callers write "return fail(...)" or "return test || fail(...)".
  bool fail(const std::string& what) {
    *error_ = "line " + std::to_string(number_) + ": " + what;
    return false;
  }

  static bool names(std::istringstream& in, std::vector<std::string>* out) {
    std::string name;
    while (in >> name) out->push_back(name);
    return true;
  }

  // Every remaining word a finite number.
  bool numbers(std::istringstream& in, std::vector<float>* out) {
    std::string word;
    while (in >> word) {
      std::istringstream w(word);
      w.imbue(std::locale::classic());
      float v;
      // The eof test refuses a word that only begins with a number: "1.5s" yields 1.5 but leaves
      // the "s" unread.
      if (!(w >> v) || !w.eof() || !std::isfinite(v)) return fail("\"" + word + "\" is no number");
      out->push_back(v);
    }
    return true;
  }

  bool topLevel(const std::string& word, std::istringstream& in) {
    if (word == "bones") {
      if (!out_->clips.empty()) return fail("\"bones\" after the first clip");
      return names(in, &out_->bones);
    }
    if (word == "channels") {
      if (!out_->clips.empty()) return fail("\"channels\" after the first clip");
      return names(in, &out_->channels);
    }
    if (word == "clip") {
      ClipSource clip;
      if (!(in >> clip.name)) return fail("a clip needs a name");
      // Tracks are found by the index of their name in the set's lists, so both vectors need their
      // full size before any track statement writes to them.
      clip.bones.resize(out_->bones.size());
      clip.channels.resize(out_->channels.size());
      out_->clips.push_back(std::move(clip));
      // The pointer stays valid while the clip is open: "clip" is no statement inside a clip, so
      // nothing is added to the vector before "end" clears clip_.
      clip_ = &out_->clips.back();
      return true;
    }
    return fail("unknown statement \"" + word + "\"");
  }

  // Gives the first match when a name is listed twice, and -1 when there is none.
  std::int32_t indexOf(const std::vector<std::string>& list, const std::string& name) const {
    auto at = std::find(list.begin(), list.end(), name);
    return at == list.end() ? -1 : static_cast<std::int32_t>(at - list.begin());
  }

  bool single(std::istringstream& in, float* out) {
    std::vector<float> v;
    if (!numbers(in, &v)) return false;
    if (v.size() != 1) return fail("one number expected");
    *out = v[0];
    return true;
  }

  // A component of n keys of width values each, or of one constant key.
  bool component(std::istringstream& in, std::size_t width, Component* out) {
    // The count check below multiplies by keys, which is 0 until the statement has been read.
    if (!clip_->keys) return fail("\"keys\" must come before the tracks");
    out->values.clear();
    if (!numbers(in, &out->values)) return false;
    // With width 3 and 2 keys, 3 numbers make a constant and 6 make a full track; 2 numbers are
    // refused.
    if (out->values.size() != width && out->values.size() != width * clip_->keys)
      return fail("expected " + std::to_string(width) + " or " + std::to_string(width * clip_->keys) + " numbers");
    out->given = true;
    return true;
  }

  bool bone(const std::string& word, std::istringstream& in) {
    std::string name;
    in >> name;
    // If the line ends before a name, name stays empty and matches no bone, since listed names are
    // read as words and so are never empty.
    std::int32_t i = indexOf(out_->bones, name);
    if (i < 0) return fail("no bone \"" + name + "\"");
    BoneSource& b = clip_->bones[static_cast<std::size_t>(i)];
    if (word == "translation") return component(in, 3, &b.translation);
    if (word == "rotation") return component(in, 4, &b.rotation);
    // inClip sends just four words here, so what is left is "scale" or "uniformscale". They share
    // one component, and the later statement decides its width.
    b.uniformScale = word == "uniformscale";
    return component(in, b.uniformScale ? 1 : 3, &b.scale);
  }

  bool inClip(const std::string& word, std::istringstream& in) {
    ClipSource& c = *clip_;
    if (word == "end") {
      clip_ = nullptr;
      return true;
    }
    if (word == "duration" || word == "rate") {
      float* value = word == "duration" ? &c.duration : &c.rate;
      if (!single(in, value)) return false;
      // numbers() has already refused infinities and NaN, so the sign is all that is left to test.
      return *value > 0 || fail(word + " is a number above 0");
    }
    if (word == "keys") {
      float n;
      if (!single(in, &n)) return false;
      // A float holds whole numbers up to 2^24 exactly, so the cast below loses nothing in this
      // range.
      if (n < 1 || n > 65535 || n != std::floor(n)) return fail("keys is a whole number from 1 to 65535");
      c.keys = static_cast<std::uint32_t>(n);
      return true;
    }
    if (word == "raw" || word == "quantised") {
      c.quantised = word == "quantised";
      return true;
    }
    if (word == "rootbone") {
      std::string name;
      in >> name;
      c.rootBone = indexOf(out_->bones, name);
      return c.rootBone >= 0 || fail("no bone \"" + name + "\"");
    }
    if (word == "translation" || word == "rotation" || word == "scale" || word == "uniformscale") return bone(word, in);
    if (word == "channel") {
      std::string name;
      in >> name;
      std::int32_t j = indexOf(out_->channels, name);
      if (j < 0) return fail("no channel \"" + name + "\"");
      std::vector<float>& v = c.channels[static_cast<std::size_t>(j)];
      v.clear();
      if (!numbers(in, &v)) return false;
      // A channel has no constant form, unlike a bone component: 2 keys need 2 values even if they
      // are equal.
      return v.size() == c.keys || fail("a channel needs one value a key");
    }
    if (word == "rootkeys") {
      c.rootKeys.clear();
      if (!numbers(in, &c.rootKeys)) return false;
      return c.rootKeys.size() == 3 * std::size_t{c.keys} || fail("root keys need three numbers a key");
    }
    if (word == "event") {
      EventSource e;
      std::vector<float> v;
      if (!(in >> e.name)) return fail("an event needs a name");
      if (!numbers(in, &v)) return false;
      if (v.empty() || v.size() % 2) return fail("an event needs pairs of start and end");
      // The count is even here, so v[k + 1] exists. "0.1 0.1 0.2 0.3" becomes a point at 0.1 and a
      // span from 0.2 to 0.3.
      for (std::size_t k = 0; k < v.size(); k += 2) e.spans.push_back({v[k], v[k + 1]});
      c.events.push_back(std::move(e));
      return true;
    }
    return fail("unknown statement \"" + word + "\" in a clip");
  }

  ClipSetSource* out_;
  std::string* error_;
  ClipSource* clip_ = nullptr;
  std::uint32_t number_ = 0;
};

}  // namespace

// Whatever out held before is dropped first. After a failure it keeps the statements read before
// the bad line, so callers must go by the result.
bool parseClipSource(const std::string& text, ClipSetSource* out, std::string* error) {
  *out = {};
  Parser parser(out, error);
  std::istringstream lines(text);
  std::string line;
  std::uint32_t number = 0;
  while (std::getline(lines, line))
    if (!parser.line(++number, line)) return false;
  return parser.finish();
}

}  // namespace animclip
