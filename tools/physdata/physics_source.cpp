/*
 * Converts physics data between text lines, the PhysicsSource structures and a little-endian
 * binary blob. parsePhysics splits the text into words and feeds each line to a Parser, which
 * appends to the source; names become indices as they are read, so a shape or body has to stand
 * before the lines that use it. writeBlob turns the source into tables that refer to each other by
 * first index and count, and readBlob checks such a blob and follows the references back.
 * printPhysics writes a source as text again, naming the shapes s0, s1 and so on by their index.
 */
#include "tools/physdata/physics_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/crc/crc32.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/physics_data_format.h"

namespace physdata {

namespace d = platform::physics::data;

namespace {

// Cuts the line at the first # and splits the rest at white space. Without a # find gives npos and
// substr keeps the whole line; a blank or comment line gives no words, which parsePhysics takes as
// nothing to do.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line.substr(0, line.find('#')));
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The whole word has to be used up, so 1.5x and an empty word are refused. *out may have been
// changed even when the result is false.
bool number(const std::string& s, float* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Takes decimal, or hexadecimal after 0x: 0x1F is cut to 1F and read in base 16. A value too large
// for T is refused, not wrapped, and 0x alone fails because its x is left over.
template <typename T>
bool integer(std::string s, T* out) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2), base = 16;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, base);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// Comma-separated numbers, exactly n of them.
bool numbers(const std::string& s, float* out, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t comma = s.find(',', start);
    // A comma must follow each number but the last: for n = 3, "1,2" fails at the second number
    // and "1,2,3,4" at the third.
    if ((comma == std::string::npos) != (i == n - 1)) return false;
    if (!number(s.substr(start, comma - start), &out[i])) return false;
    start = comma + 1;
  }
  return true;
}

// to_chars without a precision gives the shortest digits that read back as the same float, so
// 0.05f prints as 0.05 and printed text keeps the value.
std::string text(float f) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
  return std::string(buffer, end);
}

std::string list(const float* v, int n, char separator) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? std::string(1, separator) : "") + text(v[i]);
  return out;
}

// Keeps what lines need from earlier ones: the shape names, and the last system in out_ with its
// last body, to which body and property lines attach. A refusal sets the reason through fail,
// whose false lets a method stop and report in one return.
class Parser {
 public:
  Parser(ObjContext& objs, PhysicsSource* out, std::string* error) : objs_(objs), out_(out), error_(error) {}

  // w must hold at least one word. Shapes are shared by all systems, so obj and shape lines may
  // stand anywhere; the other directives go to the system opened last.
  bool line(const std::vector<std::string>& w) {
    const std::string& d = w[0];
    if (d == "obj") return obj(w);
    if (d == "shape") return shape(w);
    if (d == "system") {
      if (w.size() != 2) return fail("system NAME");
      if (w[1].size() >= d::kNameSize) return fail("the name \"" + w[1] + "\" is longer than 31 characters");
      out_->systems.push_back(SystemSource{w[1], {}, {}, {}, {}});
      return true;
    }
    if (out_->systems.empty()) return fail(d + " before the first system");
    SystemSource& system = out_->systems.back();
    if (d == "body") return body(w, system);
    if (d == "property") return property(w, system);
    if (d == "constraint") return constraint(w, system);
    if (d == "phantom") return phantom(w, system);
    if (d == "action") return action(w, system);
    return fail("no directive \"" + d + "\"");
  }

  bool fail(const std::string& why) {
    *error_ = why;
    return false;
  }

 private:
  bool obj(const std::vector<std::string>& w) {
    if (w.size() != 2) return fail("obj FILE");
    if (!objs_.open) return fail("obj lines are not read here: the objects are given");
    std::string why;
    if (!objs_.open(w[1], &objs_.objects, &why)) return fail(why);
    return true;
  }

  // A name is found only after its own shape line has succeeded, so a reference points to a lower
  // index and shapes cannot form a cycle.
  bool shapeIndex(const std::string& name, std::uint32_t* out) {
    auto at = shapeNames_.find(name);
    if (at == shapeNames_.end()) return fail("no shape \"" + name + "\" before this line");
    *out = at->second;
    return true;
  }

  const ObjPoints* object(const std::string& word) {
    std::string name = word.substr(4);
    auto at = objs_.objects.find(name);
    if (at == objs_.objects.end()) return fail("no OBJ object \"" + name + "\""), nullptr;
    return &at->second;
  }

  // Collects the shape in s and appends it only after the last check, so a refused line leaves no
  // partial shape behind. The kinds fill different fields: vector for a box or a translation,
  // vertices for hulls and meshes, indices for a mesh's triangles or a list's children, child for
  // a tree or translate.
  bool shape(const std::vector<std::string>& w) {
    if (w.size() < 3) return fail("shape NAME KIND ...");
    if (shapeNames_.count(w[1])) return fail("a second shape \"" + w[1] + "\"");
    ShapeSource s;
    const std::string& kind = w[2];
    std::vector<std::string> rest(w.begin() + 3, w.end());
    // radius= may stand anywhere after the kind.
    for (auto it = rest.begin(); it != rest.end();) {
      // rfind at position 0 can match only at the start, which makes it a prefix test. The word is
      // taken out of rest so that the counts and positions below see only the kind's own words.
      if (it->rfind("radius=", 0) == 0) {
        if (!number(it->substr(7), &s.radius) || s.radius < 0) return fail("the radius \"" + *it + "\" is no number of 0 or more");
        it = rest.erase(it);
      } else {
        ++it;
      }
    }
    if (s.radius != 0.05f && kind != "box" && kind != "hull" && kind != "mesh")
      return fail("only boxes, hulls and meshes have a radius");
    auto floats = [&](std::size_t from, std::size_t to, std::vector<float>& into) {
      for (std::size_t i = from; i < to; ++i) {
        float f;
        if (!number(rest[i], &f)) return fail("\"" + rest[i] + "\" is no number");
        into.push_back(f);
      }
      return true;
    };
    if (kind == "box") {
      s.kind = d::kShapeBox;
      if (rest.size() != 3) return fail("shape NAME box HX HY HZ [radius=R]");
      // Asking for not above 0, rather than for 0 or less, also turns away nan, which from_chars
      // reads as a number.
      for (int k = 0; k < 3; ++k)
        if (!number(rest[k], &s.vector[k]) || !(s.vector[k] > 0)) return fail("a half extent is no number above 0");
    } else if (kind == "hull" || kind == "mesh") {
      s.kind = kind == "hull" ? d::kShapeHull : d::kShapeMesh;
      if (rest.size() == 1 && rest[0].rfind("obj=", 0) == 0) {
        const ObjPoints* o = object(rest[0]);
        if (!o) return false;
        s.vertices = o->positions;
        if (kind == "mesh") s.indices = o->triangles;
        if (s.vertices.empty() || (kind == "mesh" && s.indices.empty()))
          return fail("the OBJ object \"" + rest[0].substr(4) + "\" has no " + (kind == "mesh" ? "triangles" : "points"));
      } else if (kind == "hull") {
        if (rest.size() < 4 || rest[0] != "points" || (rest.size() - 1) % 3)
          return fail("shape NAME hull obj=OBJECT | points X Y Z ...");
        if (!floats(1, rest.size(), s.vertices)) return false;
      } else {
        // split is the place of the word triangles. For three vertices and one triangle rest has 1
        // + 9 + 1 + 3 = 14 words and split is 10: 10 - 1 and 14 - 10 - 1 both divide by 3. The
        // tests for split == 1 and for the size refuse an empty half.
        auto tri = std::find(rest.begin(), rest.end(), "triangles");
        std::size_t split = static_cast<std::size_t>(tri - rest.begin());
        if (rest.empty() || rest[0] != "vertices" || tri == rest.end() || (split - 1) % 3 || split == 1 ||
            (rest.size() - split - 1) % 3 || rest.size() == split + 1)
          return fail("shape NAME mesh obj=OBJECT | vertices X Y Z ... triangles A B C ...");
        if (!floats(1, split, s.vertices)) return false;
        for (std::size_t i = split + 1; i < rest.size(); ++i) {
          std::uint32_t index;
          if (!integer(rest[i], &index)) return fail("\"" + rest[i] + "\" is no vertex index");
          if (index >= s.vertices.size() / 3) return fail("the vertex index " + rest[i] + " is past the vertices");
          s.indices.push_back(index);
        }
      }
    } else if (kind == "list") {
      s.kind = d::kShapeList;
      if (rest.empty()) return fail("shape NAME list CHILD ...");
      for (const std::string& child : rest) {
        std::uint32_t index;
        if (!shapeIndex(child, &index)) return false;
        std::uint32_t k = out_->shapes[index].kind;
        if (k == d::kShapeTree || k == d::kShapeMesh) return fail("a list holds no tree or mesh (\"" + child + "\")");
        s.indices.push_back(index);
      }
    } else if (kind == "tree") {
      s.kind = d::kShapeTree;
      if (rest.size() != 1) return fail("shape NAME tree CHILD");
      if (!shapeIndex(rest[0], &s.child)) return false;
      std::uint32_t k = out_->shapes[s.child].kind;
      if (k != d::kShapeList && k != d::kShapeMesh) return fail("a tree is over a list or a mesh");
    } else if (kind == "translate") {
      s.kind = d::kShapeTranslate;
      if (rest.size() != 4) return fail("shape NAME translate CHILD X Y Z");
      if (!shapeIndex(rest[0], &s.child)) return false;
      std::uint32_t k = out_->shapes[s.child].kind;
      if (k != d::kShapeBox && k != d::kShapeHull && k != d::kShapeTranslate)
        return fail("a translate moves a box, a hull or a translate");
      for (int k2 = 0; k2 < 3; ++k2)
        if (!number(rest[std::size_t(k2) + 1], &s.vector[k2])) return fail("the translation is no three numbers");
    } else {
      return fail("no shape kind \"" + kind + "\"");
    }
    // The size before the push is the index the new shape gets. Entering the name only now also
    // keeps a shape from naming itself as a child.
    shapeNames_[w[1]] = static_cast<std::uint32_t>(out_->shapes.size());
    out_->shapes.push_back(std::move(s));
    return true;
  }

  // Tells three cases apart: true with taken set means the word was a placement and is stored,
  // true without it leaves the word to the caller, and false means a bad placement with the reason
  // set.
  bool placement(const std::string& word, float* position, float* rotation, bool* taken) {
    *taken = true;
    if (word.rfind("at=", 0) == 0) return numbers(word.substr(3), position, 3) || fail("at=X,Y,Z");
    if (word.rfind("rotation=", 0) == 0) {
      if (!numbers(word.substr(9), rotation, 4)) return fail("rotation=X,Y,Z,W");
      if (!rotation[0] && !rotation[1] && !rotation[2] && !rotation[3]) return fail("a zero rotation");
      return true;
    }
    *taken = false;
    return true;
  }

  bool body(const std::vector<std::string>& w, SystemSource& system) {
    if (w.size() < 3) return fail("body NAME SHAPE [field=value ...]");
    if (w[1].size() >= d::kNameSize) return fail("the name \"" + w[1] + "\" is longer than 31 characters");
    // Names must be unique within the system because constraints find their bodies by name;
    // another system may use the name again.
    for (const BodySource& b : system.bodies)
      if (b.name == w[1]) return fail("a second body \"" + w[1] + "\" in the system");
    BodySource b;
    b.name = w[1];
    if (!shapeIndex(w[2], &b.shape)) return false;
    for (std::size_t i = 3; i < w.size(); ++i) {
      const std::string& f = w[i];
      std::size_t eq = f.find('=');
      std::string key = f.substr(0, eq), value = eq == std::string::npos ? "" : f.substr(eq + 1);
      bool taken;
      if (!placement(f, b.position, b.rotation, &taken)) return false;
      if (taken) continue;
      // The chain picks the reader by key; a false from it covers a bad value, a value out of
      // range such as motion=10, and an unknown key.
      bool good = key == "motion"        ? integer(value, &b.motion) && b.motion >= 1 && b.motion <= 9
                  : key == "filter"      ? integer(value, &b.filter)
                  : key == "mass"        ? number(value, &b.mass) && b.mass >= 0
                  : key == "friction"    ? number(value, &b.friction)
                  : key == "restitution" ? number(value, &b.restitution)
                  : key == "centre"      ? numbers(value, b.centre, 3)
                  : key == "damping"     ? [&] {
                      float two[2];
                      if (!numbers(value, two, 2)) return false;
                      b.linearDamping = two[0], b.angularDamping = two[1];
                      return true;
                    }()
                                         : false;
      if (!good) return fail("the body field \"" + f + "\" is not understood");
    }
    // Checked after the loop since motion= and mass= may come in either order. Motions 6 and 7 may
    // have no mass; the others count as dynamic.
    if (b.motion != 6 && b.motion != 7 && !(b.mass > 0)) return fail("a dynamic body needs a mass above 0");
    system.bodies.push_back(std::move(b));
    return true;
  }

  bool property(const std::vector<std::string>& w, SystemSource& system) {
    if (w.size() != 4 || w[2] != "=") return fail("property NAME = VALUE");
    if (system.bodies.empty()) return fail("a property before the system's first body");
    PropertySource p;
    // A key in 0x form is used as it stands and other names are hashed with CRC-32. The blob keeps
    // just the 32-bit key, so printPhysics writes the 0x form, which reads back as the same key.
    if (w[1].rfind("0x", 0) == 0) {
      if (!integer(w[1], &p.key)) return fail("the key \"" + w[1] + "\" is no 32-bit number");
    } else {
      p.key = crc::crc32(w[1].c_str());
    }
    if (!integer(w[3], &p.value)) return fail("the value \"" + w[3] + "\" is no 64-bit number");
    BodySource& b = system.bodies.back();
    // Keys are compared after hashing, so a name and its own hash in 0x form count as the same
    // property.
    for (const PropertySource& q : b.properties)
      if (q.key == p.key) return fail("a second property of the key of \"" + w[1] + "\"");
    b.properties.push_back(p);
    return true;
  }

  // Gives the body's place within its system, starting at 0 in each one, not its place in the
  // blob's body table.
  bool bodyIndex(const SystemSource& system, const std::string& name, std::uint32_t* out) {
    for (std::size_t i = 0; i < system.bodies.size(); ++i)
      if (system.bodies[i].name == name) return *out = static_cast<std::uint32_t>(i), true;
    return fail("no body \"" + name + "\" in the system before this line");
  }

  bool constraint(const std::vector<std::string>& w, SystemSource& system) {
    ConstraintSource c;
    bool hinge = w.size() > 1 && w[1] == "hinge";
    // Four words of directive, kind and two bodies, then 6 or 12 numbers: 10 in all for ball, 16
    // for hinge. The size test must come before w[2] and w[3] are read.
    if (w.size() < 2 || (w[1] != "ball" && !hinge) || w.size() != (hinge ? 16u : 10u))
      return fail("constraint ball A B|world 6 numbers, or constraint hinge A B|world 12 numbers");
    c.kind = hinge ? d::kConstraintHinge : d::kConstraintBallAndSocket;
    if (!bodyIndex(system, w[2], &c.bodyA)) return false;
    if (w[3] == "world")
      c.bodyB = d::kNoBody;
    else if (!bodyIndex(system, w[3], &c.bodyB))
      return false;
    if (c.bodyA == c.bodyB) return fail("a constraint joins two bodies");
    // Words 4 on fill the fields in threes: word 8 gives (8 - 4) / 3 = 1 and (8 - 4) % 3 = 1, the
    // y of pivotB. A ball stops after pivotB and keeps the axes c started with.
    float* fields[4] = {c.pivotA, c.pivotB, c.axisA, c.axisB};
    for (std::size_t i = 4; i < w.size(); ++i)
      if (!number(w[i], &fields[(i - 4) / 3][(i - 4) % 3])) return fail("\"" + w[i] + "\" is no number");
    if (hinge && ((!c.axisA[0] && !c.axisA[1] && !c.axisA[2]) || (!c.axisB[0] && !c.axisB[1] && !c.axisB[2])))
      return fail("a hinge axis is zero");
    system.constraints.push_back(c);
    return true;
  }

  bool phantom(const std::vector<std::string>& w, SystemSource& system) {
    if (w.size() < 2) return fail("phantom SHAPE [filter=W] [at=X,Y,Z] [rotation=X,Y,Z,W]");
    PhantomSource p;
    if (!shapeIndex(w[1], &p.shape)) return false;
    for (std::size_t i = 2; i < w.size(); ++i) {
      bool taken;
      if (!placement(w[i], p.position, p.rotation, &taken)) return false;
      if (taken) continue;
      if (w[i].rfind("filter=", 0) != 0 || !integer(w[i].substr(7), &p.filter))
        return fail("the phantom field \"" + w[i] + "\" is not understood");
    }
    system.phantoms.push_back(p);
    return true;
  }

  bool action(const std::vector<std::string>& w, SystemSource& system) {
    if (w.size() < 2 || w.size() > 3) return fail("action KIND [HEX BYTES]");
    ActionSource a;
    if (!integer(w[1], &a.kind) || a.kind == 0) return fail("the action kind \"" + w[1] + "\" is no number above 0");
    if (w.size() == 3) {
      const std::string& hex = w[2];
      // Two digits make a byte, so 0a1b becomes 0a and 1b. The digits must be one word, since
      // white space would make a fourth word and be refused.
      if (hex.size() % 2) return fail("the payload has an odd number of hex digits");
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        std::uint8_t byte;
        // The end test catches a pair such as 1g, where from_chars stops after the 1 without an
        // error.
        auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        if (ec != std::errc() || end != hex.data() + i + 2) return fail("the payload \"" + hex + "\" is no hex bytes");
        a.payload.push_back(byte);
      }
    }
    system.actions.push_back(std::move(a));
    return true;
  }

  ObjContext& objs_;
  PhysicsSource* out_;
  std::string* error_;
  std::map<std::string, std::uint32_t> shapeNames_;
};

// Little-endian fields into a growing blob.
class Out {
 public:
  std::vector<std::uint8_t> bytes;

  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) { u32(static_cast<std::uint32_t>(v)), u32(static_cast<std::uint32_t>(v >> 32)); }
  void f32(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    u32(bits);
  }
  void f32s(const float* v, int n) {
    for (int i = 0; i < n; ++i) f32(v[i]);
  }
  void name(const std::string& s) {
    std::size_t at = bytes.size();
    // The field is zero-filled before at most 31 characters are copied, so a zero byte ends it
    // even for a longer name; In::name reads up to that byte.
    bytes.resize(at + d::kNameSize, 0);
    std::memcpy(bytes.data() + at, s.data(), std::min<std::size_t>(s.size(), d::kNameSize - 1));
  }
  void set32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
};

}  // namespace

bool parsePhysics(const std::string& text, ObjContext& objs, PhysicsSource* out, std::string* error) {
  *out = PhysicsSource{};
  std::istringstream in(text);
  Parser parser(objs, out, error);
  std::uint32_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::vector<std::string> w = words(line);
    if (w.empty() || parser.line(w)) continue;
    *error = "line " + std::to_string(number) + ": " + *error;
    return false;
  }
  return true;
}

// Records refer to other tables by first index and count. The references in source are written as
// they stand, so they must already be valid; running readBlob on the result tests them.
std::vector<std::uint8_t> writeBlob(const PhysicsSource& source) {
  // The tables, each in its own buffer, then laid out after the header.
  Out tables[d::kTableCount];
  // A table's count so far is also the index its next record gets. If a hull of 8 points comes
  // first, a mesh after it has first = 8.
  std::uint32_t counts[d::kTableCount] = {};
  auto& vertices = tables[d::kTableVertices];
  auto& triangles = tables[d::kTableTriangles];
  auto& children = tables[d::kTableChildren];
  for (const ShapeSource& s : source.shapes) {
    Out& r = tables[d::kTableShapes];
    // What first means depends on the kind: the first vertex, the first entry in the children
    // table, or the child shape itself. A box leaves all four at 0.
    std::uint32_t first = 0, count = 0, indexFirst = 0, indexCount = 0;
    if (s.kind == d::kShapeHull || s.kind == d::kShapeMesh) {
      first = counts[d::kTableVertices];
      count = static_cast<std::uint32_t>(s.vertices.size() / 3);
      vertices.f32s(s.vertices.data(), static_cast<int>(count * 3));
      counts[d::kTableVertices] += count;
    }
    if (s.kind == d::kShapeMesh) {
      indexFirst = counts[d::kTableTriangles];
      indexCount = static_cast<std::uint32_t>(s.indices.size() / 3);
      // The indices stay relative to the shape's own vertices; first is not added to them.
      for (std::size_t i = 0; i < std::size_t(indexCount) * 3; ++i) triangles.u32(s.indices[i]);
      counts[d::kTableTriangles] += indexCount;
    } else if (s.kind == d::kShapeList) {
      first = counts[d::kTableChildren];
      count = static_cast<std::uint32_t>(s.indices.size());
      for (std::uint32_t c : s.indices) children.u32(c);
      counts[d::kTableChildren] += count;
    } else if (s.kind == d::kShapeTree || s.kind == d::kShapeTranslate) {
      first = s.child;
    }
    // The order fixes the offsets readBlob uses: first at 4, radius at 20 and, after two zero
    // words, the vector at 32. Each record takes 48 bytes.
    r.u32(s.kind), r.u32(first), r.u32(count), r.u32(indexFirst), r.u32(indexCount), r.f32(s.radius);
    r.u32(0), r.u32(0);
    r.f32s(s.vector, 3), r.f32(0);
    ++counts[d::kTableShapes];
  }
  for (const SystemSource& system : source.systems) {
    Out& r = tables[d::kTableSystems];
    r.name(system.name);
    // The firsts have to be taken before the loops below, which move the counts on as they append
    // this system's records.
    r.u32(counts[d::kTableBodies]), r.u32(static_cast<std::uint32_t>(system.bodies.size()));
    r.u32(counts[d::kTableConstraints]), r.u32(static_cast<std::uint32_t>(system.constraints.size()));
    r.u32(counts[d::kTablePhantoms]), r.u32(static_cast<std::uint32_t>(system.phantoms.size()));
    r.u32(counts[d::kTableActions]), r.u32(static_cast<std::uint32_t>(system.actions.size()));
    ++counts[d::kTableSystems];
    for (const BodySource& b : system.bodies) {
      Out& o = tables[d::kTableBodies];
      o.name(b.name);
      o.u32(b.shape), o.u32(b.motion), o.u32(b.filter);
      o.f32(b.mass), o.f32(b.friction), o.f32(b.restitution), o.f32(b.linearDamping), o.f32(b.angularDamping);
      o.f32s(b.position, 3), o.f32s(b.rotation, 4), o.f32s(b.centre, 3);
      o.u32(counts[d::kTableProperties]), o.u32(static_cast<std::uint32_t>(b.properties.size()));
      for (const PropertySource& p : b.properties) {
        Out& q = tables[d::kTableProperties];
        q.u32(p.key), q.u32(0), q.u64(p.value);
        ++counts[d::kTableProperties];
      }
      ++counts[d::kTableBodies];
    }
    for (const ConstraintSource& c : system.constraints) {
      Out& o = tables[d::kTableConstraints];
      o.u32(c.kind), o.u32(c.bodyA), o.u32(c.bodyB), o.u32(0);
      for (const float* v : {c.pivotA, c.pivotB, c.axisA, c.axisB}) o.f32s(v, 3), o.f32(0);
      ++counts[d::kTableConstraints];
    }
    for (const PhantomSource& p : system.phantoms) {
      Out& o = tables[d::kTablePhantoms];
      o.u32(p.shape), o.u32(p.filter), o.u32(0), o.u32(0);
      o.f32s(p.position, 3), o.f32(0), o.f32s(p.rotation, 4);
      ++counts[d::kTablePhantoms];
    }
    for (const ActionSource& a : system.actions) {
      Out& o = tables[d::kTableActions];
      // The payload is counted in bytes, so an action's first is a byte position within the
      // payload table.
      o.u32(a.kind), o.u32(counts[d::kTablePayload]), o.u32(static_cast<std::uint32_t>(a.payload.size())), o.u32(0);
      Out& payload = tables[d::kTablePayload];
      payload.bytes.insert(payload.bytes.end(), a.payload.begin(), a.payload.end());
      counts[d::kTablePayload] += static_cast<std::uint32_t>(a.payload.size());
      ++counts[d::kTableActions];
    }
  }
  Out blob;
  blob.bytes.insert(blob.bytes.end(), d::kMagic, d::kMagic + 4);
  // The header starts with magic, version, total size and a zero word, 16 bytes; the size stays 0
  // until set32 fills it at the end.
  blob.u32(d::kVersion), blob.u32(0), blob.u32(0);
  std::uint32_t at = d::kHeaderSize;
  for (std::uint32_t t = 0; t < d::kTableCount; ++t) {
    // Each directory entry is an offset and a count. at starts behind the whole header and grows
    // by each table's bytes, in the order in which the tables are appended below. An empty table
    // gets offset 0.
    blob.u32(counts[t] ? at : 0), blob.u32(counts[t]);
    at += static_cast<std::uint32_t>(tables[t].bytes.size());
  }
  for (const Out& t : tables) blob.bytes.insert(blob.bytes.end(), t.bytes.begin(), t.bytes.end());
  blob.set32(8, static_cast<std::uint32_t>(blob.bytes.size()));
  return blob.bytes;
}

namespace {

// Reads fields at byte offsets without comparing them with the size, so it is for a blob that
// checkPhysicsData has accepted.
class In {
 public:
  explicit In(const std::uint8_t* bytes) : bytes_(bytes) {}
  std::uint32_t u32(std::size_t at) const {
    const std::uint8_t* p = bytes_ + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
  std::uint64_t u64(std::size_t at) const { return std::uint64_t(u32(at)) | std::uint64_t(u32(at + 4)) << 32; }
  float f32(std::size_t at) const {
    std::uint32_t bits = u32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  void f32s(std::size_t at, float* out, int n) const {
    for (int i = 0; i < n; ++i) out[i] = f32(at + 4 * std::size_t(i));
  }
  std::string name(std::size_t at) const { return std::string(reinterpret_cast<const char*>(bytes_ + at)); }
  // The directory begins at 16 with 8 bytes a table: for table 2 the offset is at 32 and the count
  // at 36.
  std::size_t record(std::uint32_t table, std::uint32_t i) const {
    return u32(16 + 8 * table) + std::size_t(i) * d::recordSize(d::TableIndex(table));
  }
  std::uint32_t count(std::uint32_t table) const { return u32(20 + 8 * table); }
  const std::uint8_t* at(std::size_t offset) const { return bytes_ + offset; }

 private:
  const std::uint8_t* bytes_;
};

}  // namespace

// Empties out, checks the blob, and only then follows counts and offsets. The check has to stay
// first, since the loops below use both without testing them.
bool readBlob(const void* blob, std::size_t size, PhysicsSource* out, std::string* error) {
  *out = PhysicsSource{};
  if (!platform::physics::checkPhysicsData(blob, size, error, platform::physics::ActionKinds::kAny)) return false;
  In in(static_cast<const std::uint8_t*>(blob));
  for (std::uint32_t i = 0; i < in.count(d::kTableShapes); ++i) {
    std::size_t at = in.record(d::kTableShapes, i);
    ShapeSource s;
    s.kind = in.u32(at);
    std::uint32_t first = in.u32(at + 4), count = in.u32(at + 8);
    s.radius = in.f32(at + 20);
    in.f32s(at + 32, s.vector, 3);
    if (s.kind == d::kShapeHull || s.kind == d::kShapeMesh)
      for (std::uint32_t v = 0; v < count; ++v) {
        float xyz[3];
        in.f32s(in.record(d::kTableVertices, first + v), xyz, 3);
        s.vertices.insert(s.vertices.end(), xyz, xyz + 3);
      }
    if (s.kind == d::kShapeMesh)
      for (std::uint32_t t = 0; t < in.u32(at + 16); ++t)
        for (int k = 0; k < 3; ++k) s.indices.push_back(in.u32(in.record(d::kTableTriangles, in.u32(at + 12) + t) + 4 * std::size_t(k)));
    if (s.kind == d::kShapeList)
      for (std::uint32_t c = 0; c < count; ++c) s.indices.push_back(in.u32(in.record(d::kTableChildren, first + c)));
    if (s.kind == d::kShapeTree || s.kind == d::kShapeTranslate) s.child = first;
    out->shapes.push_back(std::move(s));
  }
  for (std::uint32_t i = 0; i < in.count(d::kTableSystems); ++i) {
    std::size_t at = in.record(d::kTableSystems, i);
    SystemSource system;
    system.name = in.name(at);
    // The four pairs of first and count follow the 32-byte name: bodies at 32, constraints at 40,
    // phantoms at 48, actions at 56.
    for (std::uint32_t b = 0; b < in.u32(at + 36); ++b) {
      std::size_t r = in.record(d::kTableBodies, in.u32(at + 32) + b);
      BodySource body;
      body.name = in.name(r);
      body.shape = in.u32(r + 32), body.motion = in.u32(r + 36), body.filter = in.u32(r + 40);
      body.mass = in.f32(r + 44), body.friction = in.f32(r + 48), body.restitution = in.f32(r + 52);
      body.linearDamping = in.f32(r + 56), body.angularDamping = in.f32(r + 60);
      in.f32s(r + 64, body.position, 3), in.f32s(r + 76, body.rotation, 4), in.f32s(r + 92, body.centre, 3);
      for (std::uint32_t p = 0; p < in.u32(r + 108); ++p) {
        std::size_t q = in.record(d::kTableProperties, in.u32(r + 104) + p);
        body.properties.push_back({in.u32(q), in.u64(q + 8)});
      }
      system.bodies.push_back(std::move(body));
    }
    for (std::uint32_t c = 0; c < in.u32(at + 44); ++c) {
      std::size_t r = in.record(d::kTableConstraints, in.u32(at + 40) + c);
      ConstraintSource con;
      con.kind = in.u32(r), con.bodyA = in.u32(r + 4), con.bodyB = in.u32(r + 8);
      in.f32s(r + 16, con.pivotA, 3), in.f32s(r + 32, con.pivotB, 3);
      in.f32s(r + 48, con.axisA, 3), in.f32s(r + 64, con.axisB, 3);
      system.constraints.push_back(con);
    }
    for (std::uint32_t p = 0; p < in.u32(at + 52); ++p) {
      std::size_t r = in.record(d::kTablePhantoms, in.u32(at + 48) + p);
      PhantomSource ph;
      ph.shape = in.u32(r), ph.filter = in.u32(r + 4);
      in.f32s(r + 16, ph.position, 3), in.f32s(r + 32, ph.rotation, 4);
      system.phantoms.push_back(ph);
    }
    for (std::uint32_t a = 0; a < in.u32(at + 60); ++a) {
      std::size_t r = in.record(d::kTableActions, in.u32(at + 56) + a);
      ActionSource action;
      action.kind = in.u32(r);
      const std::uint8_t* payload = in.at(in.record(d::kTablePayload, in.u32(r + 4)));
      action.payload.assign(payload, payload + in.u32(r + 8));
      system.actions.push_back(std::move(action));
    }
    out->systems.push_back(std::move(system));
  }
  return true;
}

// Writes the text in the order Parser needs: shapes before systems, bodies before the constraints
// that name them, properties right after their body.
std::string printPhysics(const PhysicsSource& source) {
  std::string out;
  auto shapeName = [](std::uint32_t i) { return "s" + std::to_string(i); };
  for (std::size_t i = 0; i < source.shapes.size(); ++i) {
    const ShapeSource& s = source.shapes[i];
    out += "shape " + shapeName(static_cast<std::uint32_t>(i)) + " ";
    std::string radius = " radius=" + text(s.radius);
    switch (s.kind) {
      case d::kShapeBox: out += "box " + list(s.vector, 3, ' ') + radius; break;
      case d::kShapeHull:
        out += "hull" + radius + " points " + list(s.vertices.data(), static_cast<int>(s.vertices.size()), ' ');
        break;
      case d::kShapeMesh: {
        out += "mesh" + radius + " vertices " + list(s.vertices.data(), static_cast<int>(s.vertices.size()), ' ') +
               " triangles";
        for (std::uint32_t index : s.indices) out += " " + std::to_string(index);
        break;
      }
      case d::kShapeList:
        out += "list";
        for (std::uint32_t c : s.indices) out += " " + shapeName(c);
        break;
      case d::kShapeTree: out += "tree " + shapeName(s.child); break;
      case d::kShapeTranslate: out += "translate " + shapeName(s.child) + " " + list(s.vector, 3, ' '); break;
    }
    out += "\n";
  }
  for (const SystemSource& system : source.systems) {
    out += "system " + system.name + "\n";
    for (const BodySource& b : system.bodies) {
      float damping[2] = {b.linearDamping, b.angularDamping};
      out += "body " + b.name + " " + shapeName(b.shape) + " motion=" + std::to_string(b.motion) +
             " mass=" + text(b.mass) + " filter=" + std::to_string(b.filter) + " friction=" + text(b.friction) +
             " restitution=" + text(b.restitution) + " damping=" + list(damping, 2, ',') +
             " at=" + list(b.position, 3, ',') + " rotation=" + list(b.rotation, 4, ',') +
             " centre=" + list(b.centre, 3, ',') + "\n";
      for (const PropertySource& p : b.properties) {
        // 0x, eight digits and the closing zero take 11 characters. Without the prefix, property
        // would hash the digits as a name.
        char key[16];
        std::snprintf(key, sizeof key, "0x%08x", p.key);
        out += std::string("property ") + key + " = " + std::to_string(p.value) + "\n";
      }
    }
    for (const ConstraintSource& c : system.constraints) {
      bool hinge = c.kind == d::kConstraintHinge;
      out += std::string("constraint ") + (hinge ? "hinge " : "ball ") + system.bodies[c.bodyA].name + " " +
             (c.bodyB == d::kNoBody ? std::string("world") : system.bodies[c.bodyB].name) + " " +
             list(c.pivotA, 3, ' ') + " " + list(c.pivotB, 3, ' ');
      // A ball with axes would have 16 words, and constraint accepts exactly 10.
      if (hinge) out += " " + list(c.axisA, 3, ' ') + " " + list(c.axisB, 3, ' ');
      out += "\n";
    }
    for (const PhantomSource& p : system.phantoms)
      out += "phantom " + shapeName(p.shape) + " filter=" + std::to_string(p.filter) + " at=" +
             list(p.position, 3, ',') + " rotation=" + list(p.rotation, 4, ',') + "\n";
    for (const ActionSource& a : system.actions) {
      out += "action " + std::to_string(a.kind);
      // Without payload the line ends after the kind, the two-word form that action accepts.
      if (!a.payload.empty()) {
        out += " ";
        for (std::uint8_t byte : a.payload) {
          char hex[3];
          // %02x writes 5 as 05; a single digit would shift the pairs that action reads.
          std::snprintf(hex, sizeof hex, "%02x", byte);
          out += hex;
        }
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace physdata
