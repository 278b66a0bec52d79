/*
 * Reads a sound project description, a text file with one record per line, into the lists of a
 * Description. readDescription opens the file, splits each line into words and hands them to
 * LineParser, which picks a method by the first word; that method checks the whole line before it
 * stores anything. Mistakes are collected in Problems with file and line, and reading goes on, so
 * one run reports the faults of many lines. References between records stay names, except that a
 * control needs its group on an earlier line.
 */
#include "tools/soundproject/description.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <utility>

#include "core/log/log_sink.h"
#include "core/vel/output.h"
#include "fs/drives/system.h"
#include "fs/text/c_locale.h"
#include "fs/text/file_text_reader_c.h"

namespace tools::soundproject {

// Puts the place in front of the message in the form "file(line): text".
void Problems::at(const Place& place, const char* format, ...) {
  // vsnprintf cuts a longer message to 511 characters and still ends it with a zero. The place is
  // added afterwards and so is never cut.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  add(place.file + "(" + std::to_string(place.line) + "): " + text);
}

// Each problem is logged at once and also kept, because readDescription judges success by how many
// lines have been added.
void Problems::add(const std::string& text) {
  // The text may quote words from the file, so it is passed as an argument; used as the format
  // itself, a percent sign in it would be taken as a directive.
  vel::logSinkf(vel::MSG_ERROR, "sndproject", "%s", text.c_str());
  lines_.push_back(text);
}

namespace {

// The reader's own messages (a bad directive, a missing include) arrive here
// already prefixed with their file and line.
class ReaderMessages : public vel::OUTPUT {
 public:
  explicit ReaderMessages(Problems* problems) : problems_(problems) {}
  // The level is ignored: whatever the reader writes becomes a problem and makes readDescription
  // return false.
  void Write(std::uint32_t, const char* text) override { problems_->add(text); }

 private:
  Problems* problems_;
};

// Splits at white space, and a run of it counts as one gap, so no word is ever empty and a blank
// line gives an empty list. There is no quoting, which means that names and values cannot contain
// spaces.
std::vector<std::string> words(const char* line) {
  std::vector<std::string> out;
  std::string w;
  for (const char* c = line; *c; ++c) {
    if (fs::text::isSpace(*c)) {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += *c;
    }
  }
  // The last word has no space after it to end it in the loop.
  if (!w.empty()) out.push_back(w);
  return out;
}

// Finite numbers only: NaN passes every range check.
bool toFloat(const std::string& s, float* out) {
  const char* end = nullptr;
  double v = fs::text::toDouble(s.c_str(), &end);
  // The end must be the terminating zero, so "1.5x" is refused. The size is tested before the
  // cast, because converting a double beyond the float range is undefined: 1e39 is a finite double
  // but too large for a float.
  if (s.empty() || *end || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  *out = static_cast<float>(v);
  return true;
}

// Like toFloat but without the float limit; tone values are kept as doubles. On failure *out is
// left alone.
bool toDouble(const std::string& s, double* out) {
  const char* end = nullptr;
  double v = fs::text::toDouble(s.c_str(), &end);
  if (s.empty() || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// A number outside 32 bits is refused, not saturated.
bool toInt(const std::string& s, std::int32_t* out) {
  char* end = nullptr;
  // strtoll sets errno on a range error but does not clear it on success, so an old ERANGE would
  // make a good number look bad.
  errno = 0;
  // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8.
  long long v = std::strtoll(s.c_str(), &end, 0);
  // The range is tested while the value is still a long long: 2147483648 parses well there and is
  // refused here, before the cast could change it.
  if (s.empty() || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

bool toUInt(const std::string& s, std::uint32_t* out) {
  const char* end = nullptr;
  std::uint32_t v = fs::text::toUInt32(s.c_str(), &end, 0);
  // A minus sign is refused by its character, whatever the number after it. Looking at the first
  // one is enough, since words() leaves no space in front.
  if (s.empty() || *end || s[0] == '-') return false;
  *out = v;
  return true;
}

// A sound's name becomes a file below the output's sound folder: folders and
// names of letters, digits, '_', '-' and '.', none of them "." or "..".
bool isSoundName(const std::string& name) {
  std::size_t start = 0;
  // The comparison includes the size so that an empty last part is seen: for "a/" the second round
  // starts at 2, finds nothing and refuses the name. An empty name fails in the same way.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (!fs::text::isAlpha(c) && !fs::text::isDigit(c) && c != '_' && c != '-' && c != '.') return false;
    start = end + 1;
  }
  return true;
}

// "<offset>,<min>,<max>"
bool toModifier(const std::string& s, ModifierDef* out) {
  // b stays npos when there is no first comma, so one test covers both. "0,-3,3" gives offset 0,
  // min -3 and max 3; in "1,2,3,4" the last piece is "3,4", which is no number.
  std::size_t a = s.find(','), b = a == std::string::npos ? a : s.find(',', a + 1);
  if (b == std::string::npos) return false;
  // A failure may leave out partly filled; the callers then drop the whole record.
  return toFloat(s.substr(0, a), &out->offset) && toFloat(s.substr(a + 1, b - a - 1), &out->min) &&
         toFloat(s.substr(b + 1), &out->max);
}

// "key=value" options after the fixed words of a line.
bool option(const std::string& word, std::string_view key, std::string* value) {
  // The equals sign must follow the key directly, so "maximum=3" is not taken for "max". The value
  // may be empty, as in "parent=".
  if (word.size() <= key.size() || word.compare(0, key.size(), key) != 0 || word[key.size()] != '=') return false;
  *value = word.substr(key.size() + 1);
  return true;
}

// Turns one line at a time into a record. The methods return at the first mistake, which leaves at
// most one problem per line and no half-read record in the description.
class LineParser {
 public:
  LineParser(Description* d, Problems* p) : d_(d), p_(p) {}

  // w must have at least one word; readDescription skips blank lines for that reason. The place is
  // stored first, because the error helpers take it from at_.
  void parse(const std::vector<std::string>& w, const Place& at) {
    at_ = at;
    const std::string& kind = w[0];
    if (kind == "parameter") return parameter(w);
    if (kind == "curve") return curve(w);
    if (kind == "attenuation") return attenuation(w);
    if (kind == "event") return event(w);
    if (kind == "action") return action(w);
    if (kind == "group") return node(w, NodeKind::kGroup);
    if (kind == "simple") return node(w, NodeKind::kSimple);
    if (kind == "shuffle") return node(w, NodeKind::kShuffle);
    if (kind == "standard") return node(w, NodeKind::kStandard);
    if (kind == "loop") return node(w, NodeKind::kLoop);
    if (kind == "pingpong") return node(w, NodeKind::kPingPong);
    if (kind == "blend") return node(w, NodeKind::kBlend);
    if (kind == "control") return control(w);
    if (kind == "tone") return tone(w);
    if (kind == "sound") return sound(w);
    p_->at(at_, "unknown record \"%s\"", kind.c_str());
  }

 private:
  // Both limits count the record word itself, and SIZE_MAX leaves the upper end open. The methods
  // call this before they index into w.
  bool count(const std::vector<std::string>& w, std::size_t least, std::size_t most, const char* form) {
    if (w.size() >= least && w.size() <= most) return true;
    p_->at(at_, "expected: %s", form);
    return false;
  }
  // Returns nothing, so that a record method can report and leave in one statement.
  void bad(const char* what, const std::string& word) { p_->at(at_, "bad %s \"%s\"", what, word.c_str()); }
  // The same report for nodeOption, whose result tells node() to drop the record.
  bool refuse(const char* what, const std::string& word) {
    bad(what, word);
    return false;
  }

  void parameter(const std::vector<std::string>& w) {
    if (!count(w, 5, 5, "parameter <name> <value> <min> <max>")) return;
    ParameterDef g{w[1], 0, 0, 0, at_};
    // Equal limits are allowed. The order test can be relied on because toFloat has already
    // refused NaN, for which the comparison would be false.
    if (!toFloat(w[2], &g.value) || !toFloat(w[3], &g.min) || !toFloat(w[4], &g.max) || g.min > g.max)
      return bad("parameter values", w[2] + " " + w[3] + " " + w[4]);
    d_->parameters.push_back(g);
  }

  void curve(const std::vector<std::string>& w) {
    if (!count(w, 6, SIZE_MAX, "curve <name> db|linear <x> <y> <shape>...")) return;
    // Three words come before the points, so a line of 9 words has (9 - 3) / 3 = 2 points. The
    // loop below reads three words per step and depends on this.
    if ((w.size() - 3) % 3 != 0) return p_->at(at_, "curve points come in threes: x y shape");
    CurveDef c{w[1], w[2] == "linear", {}, at_};
    if (w[2] != "linear" && w[2] != "db") return bad("curve kind", w[2]);
    for (std::size_t i = 3; i < w.size(); i += 3) {
      sound::CurvePoint point;
      if (!toFloat(w[i], &point.x) || !toFloat(w[i + 1], &point.y) || !toInt(w[i + 2], &point.shape))
        return bad("curve point", w[i] + " " + w[i + 1] + " " + w[i + 2]);
      // Only going back is refused; two points with the same x are accepted.
      if (!c.points.empty() && point.x < c.points.back().x) return p_->at(at_, "curve points must not go back in x");
      c.points.push_back(point);
    }
    d_->curves.push_back(c);
  }

  // The curve is stored by name and not looked up, so this line may stand before the curve's own.
  void attenuation(const std::vector<std::string>& w) {
    if (!count(w, 3, 3, "attenuation <name> <curve>")) return;
    d_->attenuations.push_back({w[1], w[2], at_});
  }

  void event(const std::vector<std::string>& w) {
    if (!count(w, 2, 2, "event <name>")) return;
    d_->events.push_back({w[1], at_});
  }

  void action(const std::vector<std::string>& w) {
    if (!count(w, 4, SIZE_MAX, "action <event> play|stop|pause|resume|volume|pitch <node> [options]")) return;
    static const std::pair<const char*, ActionKind> kinds[] = {
        {"play", ActionKind::kPlay},     {"stop", ActionKind::kStop},     {"pause", ActionKind::kPause},
        {"resume", ActionKind::kResume}, {"volume", ActionKind::kVolume}, {"pitch", ActionKind::kPitch}};
    ActionDef a;
    a.event = w[1];
    a.target = w[3];
    a.at = at_;
    auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return w[2] == k.first; });
    if (kind == std::end(kinds)) return bad("action kind", w[2]);
    a.kind = kind->second;
    // Volume and pitch actions accept value and absolute, the other kinds accept fade. An option
    // of the wrong group falls through to the last branch and is reported there.
    bool change = a.kind == ActionKind::kVolume || a.kind == ActionKind::kPitch;
    bool hasValue = false;
    for (std::size_t i = 4; i < w.size(); ++i) {
      std::string v;
      if (option(w[i], "scope", &v)) {
        if (v == "target") a.scope = 0;
        else if (v == "all") a.scope = 1;
        else if (v == "others") a.scope = 2;
        else return bad("scope", v);
      } else if (w[i] == "allemitters") {
        a.allEmitters = true;
      } else if (option(w[i], "delay", &v)) {
        if (!toUInt(v, &a.delay)) return bad("delay", v);
      } else if (!change && option(w[i], "fade", &v)) {
        if (!toModifier(v, &a.fade)) return bad("fade", v);
      } else if (change && option(w[i], "value", &v)) {
        if (!toModifier(v, &a.value)) return bad("value", v);
        hasValue = true;
      } else if (change && w[i] == "absolute") {
        a.absolute = true;
      } else {
        return bad("option", w[i]);
      }
    }
    // Options come in any order, so whether the value is missing is known only after the last one.
    if (change && !hasValue) return p_->at(at_, "a volume or pitch action needs value=<offset>,<min>,<max>");
    d_->actions.push_back(a);
  }

  // The words after the name that every node of the kind has, and its form.
  static std::size_t fixedWords(NodeKind kind, const char** form) {
    switch (kind) {
      case NodeKind::kGroup:
      case NodeKind::kBlend:
        *form = "group|blend <name> [parent=..] [max=..] [volume=..] [pitch=..]";
        return 0;
      case NodeKind::kSimple:
        *form = "simple <name> <sound id> [options]";
        return 1;
      // Covers the kinds listed in isPlayer, whose one fixed word is the item list. The two must
      // stay in step, since node() reads w[2] for each player.
      default:
        *form = "shuffle|standard|loop|pingpong <name> <item>[,<item>]... [options]";
        return 1;
    }
  }

  static bool isPlayer(NodeKind kind) {
    return kind == NodeKind::kShuffle || kind == NodeKind::kStandard || kind == NodeKind::kLoop ||
           kind == NodeKind::kPingPong;
  }

  void node(const std::vector<std::string>& w, NodeKind kind) {
    const char* form = nullptr;
    std::size_t fixed = fixedWords(kind, &form);
    // The record word and the name come on top of the fixed words, which makes w[2] present for
    // simple nodes and players, the kinds for which it is read below.
    if (!count(w, 2 + fixed, SIZE_MAX, form)) return;
    GroupDef g;
    g.name = w[1];
    g.kind = kind;
    g.at = at_;
    if (kind == NodeKind::kSimple && !toUInt(w[2], &g.soundId)) return bad("sound id", w[2]);
    if (isPlayer(kind)) {
      std::size_t start = 0;
      // Including the size in the condition catches a trailing comma: for "a," the second round
      // starts at 2, where comma equals start, and the list is refused. "a,b" gives two items and
      // ends with start at 4.
      for (std::size_t comma; start <= w[2].size(); start = comma + 1) {
        comma = w[2].find(',', start);
        if (comma == std::string::npos) comma = w[2].size();
        if (comma == start) return bad("item list", w[2]);
        g.items.push_back(w[2].substr(start, comma - start));
      }
    }
    // A refused option has already been reported, so the node is dropped without another message.
    for (std::size_t i = 2 + fixed; i < w.size(); ++i)
      if (!nodeOption(w[i], &g)) return;
    d_->groups.push_back(g);
  }

  // One option of a node; false, reported, when it is bad or not the kind's.
  bool nodeOption(const std::string& word, GroupDef* g) {
    std::string v;
    bool simple = g->kind == NodeKind::kSimple, player = isPlayer(g->kind);
    // Only these two kinds take norepeat, while repeat is open to all players.
    bool random = g->kind == NodeKind::kShuffle || g->kind == NodeKind::kStandard;
    if (option(word, "parent", &v)) {
      g->parent = v;
    } else if (option(word, "max", &v)) {
      if (!toInt(v, &g->maxInstances) || g->maxInstances < 0) return refuse("instance limit", v);
    } else if (option(word, "volume", &v)) {
      if (!toModifier(v, &g->volume)) return refuse("volume", v);
    } else if (option(word, "pitch", &v)) {
      if (!toModifier(v, &g->pitch)) return refuse("pitch", v);
    } else if (simple && option(word, "loop", &v)) {
      if (!toInt(v, &g->loopCount) || g->loopCount < -1) return refuse("loop count", v);
    } else if (simple && word == "3d") {
      g->is3D = true;
    } else if (simple && option(word, "attenuation", &v)) {
      g->attenuation = v;
    } else if (simple && option(word, "extra", &v)) {
      if (!toUInt(v, &g->extra)) return refuse("extra value", v);
    } else if (random && option(word, "norepeat", &v)) {
      if (!toUInt(v, &g->noRepeat)) return refuse("norepeat", v);
    } else if (player && option(word, "repeat", &v)) {
      if (!toInt(v, &g->repeatCount) || g->repeatCount < -1) return refuse("repeat count", v);
    } else {
      // Reached by unknown words and also by known options on the wrong kind, such as loop on a
      // group.
      return refuse("option", word);
    }
    return true;
  }

  void control(const std::vector<std::string>& w) {
    if (!count(w, 5, 6, "control <group> volume|pitch <parameter> <curve> [id=<n>]")) return;
    ControlDef c{w[3], w[4], 0, at_};
    std::string v;
    if (w.size() == 6 && (!option(w[5], "id", &v) || !toUInt(v, &c.id))) return bad("control id", w[5]);
    if (w[2] != "volume" && w[2] != "pitch") return bad("control target", w[2]);
    // Searches the nodes read so far, so a control must come after the node it names. With a
    // repeated name the last one is taken. The pointer is used before the vector can grow again.
    GroupDef* g = nullptr;
    for (GroupDef& x : d_->groups)
      if (x.name == w[1]) g = &x;
    if (!g) return p_->at(at_, "unknown group \"%s\"", w[1].c_str());
    (w[2] == "volume" ? g->volumeControls : g->pitchControls).push_back(c);
  }

  void tone(const std::vector<std::string>& w) {
    if (!count(w, 7, 7, "tone <name> <waveform> <hz> <seconds> <attack> <release>")) return;
    ToneDef t{w[1], w[2], 0, 0, 0, 0, at_};
    static const char* const kWaveforms[] = {"sine", "square", "saw", "triangle", "noise"};
    bool known = false;
    for (const char* k : kWaveforms) known = known || t.waveform == k;
    if (!known) return bad("waveform", t.waveform);
    if (!toDouble(w[3], &t.hz) || !toDouble(w[4], &t.seconds) || !toDouble(w[5], &t.attack) ||
        !toDouble(w[6], &t.release) || t.hz <= 0 || t.seconds <= 0 || t.seconds > 600 || t.attack < 0 ||
        t.release < 0)
      return bad("tone values", w[3] + " " + w[4] + " " + w[5] + " " + w[6]);
    d_->tones.push_back(t);
  }

  void sound(const std::vector<std::string>& w) {
    if (!count(w, 5, 5, "sound <id> <name> memory|stream <source>")) return;
    SoundDef s{0, w[2], w[3] == "stream", w[4], at_};
    // Ids must fit in 16 bits: 65535 is accepted and 65536 refused.
    if (!toUInt(w[1], &s.id) || s.id > 0xFFFF) return bad("sound id", w[1]);
    if (w[3] != "memory" && w[3] != "stream") return bad("sound kind", w[3]);
    if (!isSoundName(s.name)) return bad("sound name", s.name);
    d_->sounds.push_back(s);
  }

  Description* d_;
  Problems* p_;
  // Place of the line being parsed, replaced on each call of parse.
  Place at_;
};

}  // namespace

bool readDescription(const std::string& path, Description* out, Problems* problems) {
  *out = Description{};
  // Made absolute so that the folder is never empty: a bare file name has no parent path of its
  // own.
  std::filesystem::path full = std::filesystem::absolute(path);
  out->file = full.string();
  out->folder = full.parent_path().string();
  // The list may already hold problems from earlier work, so only those added from here on decide
  // the result.
  std::size_t before = problems->lines().size();
  ReaderMessages messages(problems);
  fs::FILE_TEXT_READER_C* reader = fs::System::OpenTextReaderC(full.c_str(), &messages);
  if (!reader) {
    problems->add(path + ": cannot be read");
  } else {
    LineParser parser(out, problems);
    while (reader->ReadLine(true)) {
      std::vector<std::string> w = words(reader->GetCursor());
      // The place comes from the reader and not from path, because a line may stem from an
      // included file.
      if (!w.empty()) parser.parse(w, Place{reader->GetFileName(), reader->GetLine()});
    }
    reader->Close();
  }
  // Even when this is false, out holds the records that were read without a mistake.
  return problems->lines().size() == before;
}

}  // namespace tools::soundproject
