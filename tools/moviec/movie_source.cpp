/*
 * Reads a movie description line by line into a MovieSource. Each line is split into words, and
 * LineParser sends them to a handler chosen by the first word and by whether a shape or movie
 * block is open. Handlers check form and ranges, while references between ids are stored with
 * their place and left for buildMovie to resolve. A bad line is reported and reading goes on, so
 * one run can show several problems. The two entry points then fail if the problem list has grown.
 */
#include "tools/moviec/movie_source.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/log/log_sink.h"
#include "core/vel/output.h"
#include "fs/drives/system.h"
#include "fs/text/c_locale.h"
#include "fs/text/file_text_reader_c.h"

namespace moviec {

// Produces lines such as "a.txt(12): message". A message longer than 511 characters is cut, but
// the place in front is joined on afterwards and stays whole.
void Problems::at(const Place& place, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  add(place.file + "(" + std::to_string(place.line) + "): " + text);
}

// Logs the text and keeps it. The kept lines are more than a record: readers and builder compare
// their number before and after to decide success.
void Problems::add(const std::string& text) {
  vel::logSinkf(vel::MSG_ERROR, "moviec", "%s", text.c_str());
  lines_.push_back(text);
}

namespace {

// An ellipse of more segments than this is a mistake, not a smooth curve.
constexpr std::uint32_t kMaxEllipseSegments = 65536;

// Passes the text reader's own messages into the problem list, whatever their first argument, so a
// message from the reader makes the whole read fail.
class ReaderMessages : public vel::OUTPUT {
 public:
  explicit ReaderMessages(Problems* problems) : problems_(problems) {}
  void Write(std::uint32_t, const char* text) override { problems_->add(text); }

 private:
  Problems* problems_;
};

// Words split at blanks; a double quote keeps blanks up to the next one and
// is itself dropped. False for a quote left open.
bool words(const char* line, std::vector<std::string>* out) {
  // any records that a word has begun even if it is still empty, so "" yields an empty word.
  // Quotes may also stand inside a word: name="a b" gives the single word name=a b.
  std::string w;
  bool quoted = false, any = false;
  for (const char* c = line; *c; ++c) {
    if (*c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && fs::text::isSpace(*c)) {
      if (any) out->push_back(w);
      w.clear();
      any = false;
    } else {
      w += *c;
      any = true;
    }
  }
  // The last word has no blank after it to push it out.
  if (any) out->push_back(w);
  return !quoted;
}

bool toFloat(const std::string& s, float* out) {
  const char* end = nullptr;
  double v = fs::text::toDouble(s.c_str(), &end);
  // The conversion must use up the whole word, so "12x" and an empty word are refused instead of
  // being read in part.
  if (s.empty() || *end || !std::isfinite(v)) return false;
  *out = static_cast<float>(v);
  return true;
}

bool toInt(const std::string& s, std::int32_t* out) {
  const char* end = nullptr;
  std::int32_t v = fs::text::toInt32(s.c_str(), &end, 0);
  if (s.empty() || *end) return false;
  *out = v;
  return true;
}

bool toUInt(const std::string& s, std::uint32_t* out) {
  const char* end = nullptr;
  std::uint32_t v = fs::text::toUInt32(s.c_str(), &end, 0);
  // A leading minus sign is refused here, so that a negative value cannot come out as a large
  // unsigned one.
  if (s.empty() || *end || s[0] == '-') return false;
  *out = v;
  return true;
}

// Reads "1,2,3" as three numbers. An empty piece is an error, so "1,,2", "1,2," and an empty
// string fail, and a successful call returns at least one number.
bool toFloats(const std::string& s, std::vector<float>* out) {
  out->clear();
  std::size_t start = 0;
  while (true) {
    std::size_t comma = s.find(',', start);
    float v;
    if (!toFloat(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), &v)) return false;
    out->push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Matches key=value exactly: with the key name, "names=x" fails because the character after the
// key is not "=", while "name=" succeeds with an empty value. On failure value is left alone,
// which lets callers try one key after another with the same variable.
bool option(const std::string& word, std::string_view key, std::string* value) {
  if (word.size() <= key.size() || word.compare(0, key.size(), key) != 0 || word[key.size()] != '=') return false;
  *value = word.substr(key.size() + 1);
  return true;
}

// At most one of shape_ and movie_ is set, and it selects how the next line is read. While it is
// set no new definition can begin, so nothing is added to the source's shapes or movies behind the
// held pointer.
class LineParser {
 public:
  LineParser(MovieSource* s, Problems* p) : s_(s), p_(p) {}

  // Expects at least one word. The order of the tests matters: "end" is seen first in any state,
  // then an open block takes the line, so a "text" line inside a movie is reported as unknown
  // there and does not define a text.
  void parse(const std::vector<std::string>& w, const Place& at) {
    at_ = at;
    const std::string& kind = w[0];
    if (kind == "end") return end(w);
    if (shape_) return part(w);
    if (movie_) return frameLine(w);
    if (kind == "bounds") return bounds(w);
    if (kind == "background") return void(count(w, 2) && colour(w[1], &s_->background));
    if (kind == "duration") return durationLine(w);
    if (kind == "root") return rootLine(w);
    if (kind == "shape") return shapeLine(w);
    if (kind == "text") return textLine(w);
    if (kind == "movie") return movieLine(w);
    if (kind == "node") return nodeLine(w);
    if (kind == "controller") return controllerLine(w);
    p_->at(at_, "unknown record \"%s\"", kind.c_str());
  }

  void finish(const Place& at) {
    if (shape_ || movie_) p_->at(at, "\"%s\" has no \"end\"", open_.c_str());
  }

 private:
  // Both limits include the record's own word, and most = 0 means exactly least. A "bounds" line
  // is checked with 5 and reported as taking 4 values; where a range is allowed, the message gives
  // the lower number.
  bool count(const std::vector<std::string>& w, std::size_t least, std::size_t most = 0) {
    if (w.size() >= least && w.size() <= (most ? most : least)) return true;
    p_->at(at_, "\"%s\" takes %zu values", w[0].c_str(), least - 1);
    return false;
  }
  // Returns false in every case, so a check can be written as a test followed by || bad(...).
  bool bad(const char* what, const std::string& value) {
    p_->at(at_, "bad %s \"%s\"", what, value.c_str());
    return false;
  }
  bool number(const std::string& s, float* out) { return toFloat(s, out) || bad("number", s); }
  bool colour(const std::string& s, std::uint32_t* out) { return toUInt(s, out) || bad("colour", s); }
  // Shapes, texts and movies share one set of ids. The id enters order before its definition
  // exists, so the caller must create the map entry straight away: the builder looks up each id in
  // order and relies on finding it.
  bool defineId(const std::string& id) {
    if (s_->shapes.count(id) || s_->texts.count(id) || s_->movies.count(id)) {
      p_->at(at_, "\"%s\" is defined twice", id.c_str());
      return false;
    }
    s_->order.push_back(id);
    return true;
  }

  void bounds(const std::vector<std::string>& w) {
    if (!count(w, 5)) return;
    for (int i = 0; i < 4; ++i)
      if (!number(w[i + 1], &s_->bounds[i])) return;
  }

  // The value is stored before its sign is checked, so after a failure out may hold zero or a
  // negative number; the reported problem keeps the source from being used.
  bool positive(const std::string& s, float* out) {
    if (!number(s, out)) return false;
    return *out > 0 || bad("duration", s);
  }

  void durationLine(const std::vector<std::string>& w) {
    if (count(w, 2)) positive(w[1], &s_->duration);
  }

  // The id is not looked up here, so the root may be named before its movie is defined. A later
  // root line replaces an earlier one.
  void rootLine(const std::vector<std::string>& w) {
    if (!count(w, 2)) return;
    s_->root = w[1];
    s_->rootAt = at_;
  }

  void shapeLine(const std::vector<std::string>& w) {
    if (!count(w, 2, 3) || !defineId(w[1])) return;
    ShapeDef& d = s_->shapes[w[1]];
    d.at = at_;
    if (w.size() == 3 && !option(w[2], "name", &d.name)) return void(bad("shape option", w[2]));
    // The block opens only after the options have passed. With a bad option the lines that follow
    // are read as top-level records and bring further messages.
    shape_ = &d;
    open_ = w[1];
  }

  void movieLine(const std::vector<std::string>& w) {
    if (!count(w, 2, 4) || !defineId(w[1])) return;
    MovieDef& d = s_->movies[w[1]];
    d.at = at_;
    std::string v;
    // Options may come in any order, and the last of a repeated one counts.
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (option(w[i], "name", &v))
        d.name = v;
      else if (option(w[i], "duration", &v)) {
        if (!positive(v, &d.duration)) return;
      } else
        return void(bad("movie option", w[i]));
    }
    movie_ = &d;
    open_ = w[1];
  }

  void end(const std::vector<std::string>& w) {
    if (!count(w, 1)) return;
    if (!shape_ && !movie_) return void(p_->at(at_, "\"end\" outside a shape or movie"));
    shape_ = nullptr;
    movie_ = nullptr;
  }

  // A point "x,y" or "x,y,u,v".
  bool point(const std::string& s, PointDef* out) {
    // Two numbers leave the texture coordinates at 0,0; a count other than two or four is an
    // error.
    std::vector<float> v;
    if (!toFloats(s, &v) || (v.size() != 2 && v.size() != 4)) return bad("point", s);
    *out = {v[0], v[1], v.size() == 4 ? v[2] : 0, v.size() == 4 ? v[3] : 0};
    return true;
  }

  void part(const std::vector<std::string>& w) {
    const std::string& kind = w[0];
    PartDef part;
    std::vector<std::string> rest;
    std::string v, uv;
    // Named options are picked out wherever they stand, and the other words keep their order. The
    // part functions thus see plain positional values, whether texture= comes first or last.
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (option(w[i], "texture", &v))
        part.texture = v;
      else if (option(w[i], "uv", &v))
        uv = v;
      else
        rest.push_back(w[i]);
    }
    bool ok = false;
    if (kind == "rect")
      ok = rect(rest, uv, &part);
    else if (kind == "polygon")
      ok = polygon(rest, &part);
    else if (kind == "ellipse")
      ok = ellipse(rest, &part);
    else if (kind == "triangles")
      ok = triangles(rest, &part);
    else
      return void(p_->at(at_, "unknown part \"%s\" in shape \"%s\"", kind.c_str(), open_.c_str()));
    // Only rect takes uv=, because polygon and triangles carry texture coordinates in their points
    // and ellipse computes its own.
    if (ok && !uv.empty() && kind != "rect") return void(bad("option for this part", "uv=" + uv));
    // When ok is false the part function has already reported the reason, and the shape simply
    // goes without this part.
    if (ok) shape_->parts.push_back(std::move(part));
  }

  bool rect(const std::vector<std::string>& w, const std::string& uv, PartDef* part) {
    if (w.size() != 5) return bad("rect", std::to_string(w.size()) + " values");
    float c[4];
    for (int i = 0; i < 4; ++i)
      if (!number(w[i], &c[i])) return false;
    if (!colour(w[4], &part->color)) return false;
    // Without uv= the whole texture range from 0 to 1 is laid over the rectangle.
    std::vector<float> t{0, 0, 1, 1};
    if (!uv.empty() && (!toFloats(uv, &t) || t.size() != 4)) return bad("uv", uv);
    // Corners run around the rectangle and it is cut along a-d. For 0 0 10 20 they are a(0,0),
    // b(10,0), d(10,20) and e(0,20), giving the triangles a b d and a d e.
    PointDef a{c[0], c[1], t[0], t[1]}, b{c[2], c[1], t[2], t[1]}, d{c[2], c[3], t[2], t[3]}, e{c[0], c[3], t[0], t[3]};
    part->points = {a, b, d, a, d, e};
    return true;
  }

  bool polygon(const std::vector<std::string>& w, PartDef* part) {
    if (w.size() < 4) return bad("polygon", "fewer than three points");
    if (!colour(w[0], &part->color)) return false;
    std::vector<PointDef> corners(w.size() - 1);
    for (std::size_t i = 1; i < w.size(); ++i)
      if (!point(w[i], &corners[i - 1])) return false;
    // A fan around the first corner: four corners give the triangles 0 1 2 and 0 2 3, and n
    // corners give n - 2. This fits outlines whose whole area can be seen from the first corner,
    // as with convex ones.
    for (std::size_t i = 1; i + 1 < corners.size(); ++i)
      part->points.insert(part->points.end(), {corners[0], corners[i], corners[i + 1]});
    return true;
  }

  bool ellipse(const std::vector<std::string>& w, PartDef* part) {
    if (w.size() != 6) return bad("ellipse", std::to_string(w.size()) + " values");
    float cx, cy, rx, ry;
    std::uint32_t segments;
    if (!number(w[0], &cx) || !number(w[1], &cy) || !number(w[2], &rx) || !number(w[3], &ry)) return false;
    if (!toUInt(w[4], &segments) || segments < 3 || segments > kMaxEllipseSegments) return bad("segment count", w[4]);
    if (!colour(w[5], &part->color)) return false;
    PointDef centre{cx, cy, 0.5f, 0.5f};
    // The remainder makes the last rim point the same as the first, bit for bit, so the ring
    // closes without a seam. With 4 segments rim(4) is computed as rim(0), not from an angle of a
    // full turn.
    auto rim = [&](std::uint32_t k) {
      double a = 2.0 * M_PI * (k % segments) / segments;
      float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
      // Texture coordinates map the rim to a circle in the unit square: angle 0 gives (1, 0.5),
      // and the centre is (0.5, 0.5).
      return PointDef{cx + rx * c, cy + ry * s, 0.5f + 0.5f * c, 0.5f + 0.5f * s};
    };
    for (std::uint32_t k = 0; k < segments; ++k) part->points.insert(part->points.end(), {centre, rim(k), rim(k + 1)});
    return true;
  }

  bool triangles(const std::vector<std::string>& w, PartDef* part) {
    // One word is the colour and the rest are points, so 7 words make two triangles.
    if (w.size() < 4 || (w.size() - 1) % 3 != 0) return bad("triangles", "points not three a triangle");
    if (!colour(w[0], &part->color)) return false;
    part->points.resize(w.size() - 1);
    for (std::size_t i = 1; i < w.size(); ++i)
      if (!point(w[i], &part->points[i - 1])) return false;
    return true;
  }

  void textLine(const std::vector<std::string>& w) {
    // The text is required but may be empty, since a pair of quotes counts as a word; text with
    // blanks must be quoted to stay one word.
    if (w.size() < 3) return void(p_->at(at_, "\"text\" takes an id and its initial text"));
    if (!defineId(w[1])) return;
    TextDef& d = s_->texts[w[1]];
    d.at = at_;
    d.text = w[2];
    std::string v;
    std::vector<float> values;
    for (std::size_t i = 3; i < w.size(); ++i) {
      if (option(w[i], "font", &v)) {
        d.font = v;
      } else if (option(w[i], "size", &v)) {
        if (!number(v, &d.size)) return;
      } else if (option(w[i], "color", &v)) {
        if (!colour(v, &d.color)) return;
      } else if (option(w[i], "align", &v)) {
        std::size_t comma = v.find(',');
        if (comma == std::string::npos || !toInt(v.substr(0, comma), &d.horizontal) ||
            !toInt(v.substr(comma + 1), &d.vertical))
          return void(bad("alignment", v));
      } else if (option(w[i], "params", &v)) {
        if (!toFloats(v, &d.params)) return void(bad("parameters", v));
        // Tells the builder to make a style record; without params= the text gets none.
        d.hasParams = true;
      } else {
        return void(bad("text option", w[i]));
      }
    }
  }

  void frameLine(const std::vector<std::string>& w) {
    if (w[0] == "frame") {
      if (!count(w, 1, 2)) return;
      FrameDef f;
      if (w.size() == 2 && !option(w[1], "label", &f.label)) return void(bad("frame option", w[1]));
      // Kept apart from the label's text so that "label=" gives an empty label, while a bare
      // "frame" gives none.
      f.hasLabel = w.size() == 2;
      movie_->frames.push_back(std::move(f));
      return;
    }
    if (w[0] != "place") return void(p_->at(at_, "unknown record \"%s\" in movie \"%s\"", w[0].c_str(), open_.c_str()));
    if (movie_->frames.empty()) return void(p_->at(at_, "\"place\" before the first frame of \"%s\"", open_.c_str()));
    if (w.size() < 2) return void(p_->at(at_, "\"place\" takes a character id"));
    PlacementDef d;
    // The id is stored unchecked, as its character may be defined later. The place is kept with it
    // so that the builder can point at this line if the id stays unknown.
    d.id = w[1];
    d.at = at_;
    float sx = 1, sy = 1, degrees = 0;
    std::string v;
    std::vector<float> n;
    for (std::size_t i = 2; i < w.size(); ++i) {
      // two marks a valid option that feeds the matrix, including the single number of rotate, and
      // four a valid color option. If neither is set, the value was malformed.
      bool two = false, four = false;
      if (option(w[i], "translate", &v)) {
        two = toFloats(v, &n) && n.size() == 2;
        if (two) d.tx = n[0], d.ty = n[1];
      } else if (option(w[i], "scale", &v)) {
        two = toFloats(v, &n) && n.size() == 2;
        if (two) sx = n[0], sy = n[1];
      } else if (option(w[i], "rotate", &v)) {
        two = toFloat(v, &degrees);
      } else if (option(w[i], "multiply", &v) || option(w[i], "add", &v)) {
        bool multiply = w[i][0] == 'm';
        // Multipliers are stored in units of 1/256, so 1.0 becomes 256, while added values are
        // rounded and stored as they are.
        four = toFloats(v, &n) && n.size() == 4 && fixed(n, multiply ? d.multiply : d.add, multiply ? 256 : 1);
      } else {
        return void(bad("placement option", w[i]));
      }
      if (!two && !four) return void(bad("placement value", w[i]));
      // A matrix option counts even if it changes nothing, such as translate=0,0. Color options
      // alone leave the placement without a matrix.
      d.hasMatrix = d.hasMatrix || two;
    }
    // Scale, then rotate, then move.
    double a = degrees * M_PI / 180.0;
    float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    // The values are combined after the loop, so the order of the options on the line does not
    // matter. With scale=2,1 and rotate=90, c is about 0 and s is 1, giving about 0, -1, 2, 0.
    d.m00 = sx * c;
    d.m01 = -sy * s;
    d.m10 = sx * s;
    d.m11 = sy * c;
    movie_->frames.back().placements.push_back(d);
  }

  // Channel values in the record's signed 16-bit units.
  static bool fixed(const std::vector<float>& v, std::int16_t* out, float unit) {
    for (int i = 0; i < 4; ++i) {
      float scaled = std::round(v[i] * unit);
      // The range is tested after scaling and before the cast, which could not hold a larger
      // value. A multiplier of 128 becomes 32768 and is refused.
      if (scaled < -32768 || scaled > 32767) return false;
      out[i] = static_cast<std::int16_t>(scaled);
    }
    return true;
  }

  void nodeLine(const std::vector<std::string>& w) {
    if (count(w, 3)) s_->nodes.push_back({w[1], w[2], at_});
  }

  void controllerLine(const std::vector<std::string>& w) {
    if (count(w, 3)) s_->controllers.push_back({w[1], w[2], at_});
  }

  MovieSource* s_;
  Problems* p_;
  // The place of the line being parsed, set by parse before any handler runs, since the handlers'
  // messages and definitions use it.
  Place at_;
  ShapeDef* shape_ = nullptr;
  MovieDef* movie_ = nullptr;
  // The id of the block opened last, used in messages only.
  std::string open_;
};

}  // namespace

namespace {

// Returns true once the lines are read, even if some were bad; the callers detect those from the
// problem count.
bool readFrom(fs::FILE_TEXT_READER_C* reader, MovieSource* out, Problems* problems) {
  LineParser parser(out, problems);
  Place last{reader->GetFileName(), 0};
  while (reader->ReadLine(true)) {
    std::vector<std::string> w;
    last = Place{reader->GetFileName(), reader->GetLine()};
    // A line with an open quote is reported and not parsed, since its word limits are uncertain.
    // Blank lines give no words and are skipped, which keeps parse's need for a first word.
    if (!words(reader->GetCursor(), &w))
      problems->at(last, "a quote is not closed");
    else if (!w.empty())
      parser.parse(w, last);
  }
  parser.finish(last);
  reader->Close();
  return true;
}

}  // namespace

bool readMovieSource(const std::string& path, MovieSource* out, Problems* problems) {
  *out = MovieSource{};
  std::string full = std::filesystem::absolute(path).string();
  // Taken before the reader is opened, so messages given during opening count as failures too.
  std::size_t before = problems->lines().size();
  // Must live until readFrom has closed the reader, which is given its address.
  ReaderMessages messages(problems);
  fs::FILE_TEXT_READER_C* reader = fs::System::OpenTextReaderC(full.c_str(), &messages);
  if (!reader) {
    problems->add(path + ": cannot be read");
    return false;
  }
  return readFrom(reader, out, problems) && problems->lines().size() == before;
}

// Does the same for text already in memory. name takes the place of a path when the reader is
// opened and in the message if that fails.
bool readMovieText(const std::string& name, const std::string& text, MovieSource* out, Problems* problems) {
  *out = MovieSource{};
  std::size_t before = problems->lines().size();
  ReaderMessages messages(problems);
  fs::FILE_TEXT_READER_C* reader = fs::System::OpenTextReaderCOnMemory(name.c_str(), text.data(), text.size(), &messages);
  if (!reader) {
    problems->add(name + ": cannot be read");
    return false;
  }
  return readFrom(reader, out, problems) && problems->lines().size() == before;
}

}  // namespace moviec
