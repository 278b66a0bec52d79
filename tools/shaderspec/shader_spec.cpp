/*
 * Parses the XML shader list into a Spec and checks it in the same walk. readSpec loads the file
 * and hands the text to parseSpec, which runs a Reader over it; Reader::read descends into shader,
 * and that into constant and sampler. The first problem ends the walk: fail writes the message
 * through the shared error pointer and returns false, and the callers pass that false up. Later
 * code relies on these checks, for instance on register ranges and the pass limit, instead of
 * repeating them.
 */
#include "tools/shaderspec/shader_spec.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <set>

#include "gfx/shader/binding_table.h"
#include "gfx/shader/shader.h"
#include "platform/gpu/codes.h"
#include "platform/gpu/prelude.h"
#include "tools/host_file/host_file.h"

namespace tools::shaderspec {

namespace gpu = platform::gpu;
namespace binding = gfx::binding;

namespace {

struct Meaning {
  const char* name;
  std::uint8_t kind;
};

// These are the vertex stage's kinds; constant() shifts them for a pixel constant.
constexpr Meaning kCameraMeanings[] = {
    {"Projection", binding::kProjection},     {"ViewProjection", binding::kViewProjection},
    {"CameraToWorld", binding::kCameraToWorld}, {"View", binding::kView},
    {"EyePosition", binding::kEyePosition},   {"Time", binding::kTime},
    {"ShadowMatrix", binding::kShadowMatrix},
};

constexpr Meaning kObjectMeanings[] = {
    {"World", binding::kWorld},
    {"WorldInverse", binding::kWorldInverse},
    {"WorldViewProjection", binding::kWorldViewProjection},
    {"EyeInObject", binding::kEyeInObject},
    {"WorldView", binding::kWorldView},
    {"WorldInverseTranspose", binding::kWorldInverseTranspose},
    {"WorldShadow", binding::kWorldShadow},
};

// Names become C++ strings, GLSL macros and file names: letters, digits and
// '_', not starting with a digit.
bool isIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  // The cast matters because std::isalnum is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Borrows the text and the error string, so both must outlive the Reader.
class Reader {
 public:
  Reader(const char* text, std::size_t size, std::string name, std::string* error)
      : text_(text), size_(size), name_(std::move(name)), error_(error) {}

  static std::string badName(const char* what, const std::string& name) {
    return std::string(what) + " name \"" + name + "\" is not letters, digits and '_' starting with no digit";
  }

  // Returns false in every case, so that a check can report and leave with one "return fail(...)".
  bool fail(const pugi::xml_node& node, const std::string& message) {
    *error_ = name_ + ":" + std::to_string(lineOf(node.offset_debug())) + ": " + message;
    return false;
  }
  // For errors that have no node to point at: a failed parse or a missing root element.
  bool failAt(std::ptrdiff_t offset, const std::string& message) {
    *error_ = name_ + ":" + std::to_string(lineOf(offset)) + ": " + message;
    return false;
  }

  // Both limits are inclusive, and a missing attribute yields the fallback without a range check.
  // An empty value fails on !*v, and "12a" fails because parsing stops at the 'a'. strtoul accepts
  // a minus sign, but "-1" wraps to ULONG_MAX and so fails the upper limit.
  bool number(const pugi::xml_node& node, const char* attribute, std::uint32_t low, std::uint32_t high,
              std::uint32_t fallback, std::uint32_t* out) {
    pugi::xml_attribute a = node.attribute(attribute);
    if (!a) {
      *out = fallback;
      return true;
    }
    const char* v = a.value();
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 10);
    if (!*v || *end || n < low || n > high)
      return fail(node, std::string("\"") + attribute + "\" must be a number from " + std::to_string(low) + " to " +
                            std::to_string(high));
    *out = static_cast<std::uint32_t>(n);
    return true;
  }

  // A missing or empty attribute gives the fallback, which is the vertex stage for constants and
  // the pixel stage for samplers.
  bool stage(const pugi::xml_node& node, Stage fallback, Stage* out) {
    std::string s = node.attribute("stage").value();
    if (s.empty())
      *out = fallback;
    else if (s == "vertex")
      *out = Stage::Vertex;
    else if (s == "pixel")
      *out = Stage::Pixel;
    else
      return fail(node, "\"stage\" must be \"vertex\" or \"pixel\"");
    return true;
  }

  // Missing and empty both mean false; spellings such as "1" or "True" are refused.
  bool flag(const pugi::xml_node& node, const char* attribute, bool* out) {
    std::string s = node.attribute(attribute).value();
    if (s.empty() || s == "false")
      *out = false;
    else if (s == "true")
      *out = true;
    else
      return fail(node, std::string("\"") + attribute + "\" must be \"true\" or \"false\"");
    return true;
  }

  // Stage and type are read first because they select the register file that limits "register" and
  // "count". Without camera, object or draw, the source keeps its default, Material.
  bool constant(const pugi::xml_node& node, Constant* c) {
    c->name = node.attribute("name").value();
    if (c->name.empty()) return fail(node, "a constant without a name");
    if (!isIdentifier(c->name)) return fail(node, badName("constant", c->name));
    if (!stage(node, Stage::Vertex, &c->stage)) return false;
    std::string type = node.attribute("type").value();
    if (type.empty() || type == "float")
      c->type = ValueType::Float;
    else if (type == "int")
      c->type = ValueType::Int;
    else if (type == "bool")
      c->type = ValueType::Bool;
    else
      return fail(node, "\"type\" must be \"float\", \"int\" or \"bool\"");
    // Only float registers have a size per stage; integers and booleans use one size for both.
    std::uint32_t file = c->type == ValueType::Float
                             ? (c->stage == Stage::Vertex ? gpu::kVertexFloatRegisters : gpu::kPixelFloatRegisters)
                             : c->type == ValueType::Int ? gpu::kIntRegisters : gpu::kBoolRegisters;
    if (!number(node, "register", 0, file - 1, 0, &c->reg) || !number(node, "count", 1, file, 1, &c->count) ||
        !flag(node, "array", &c->array))
      return false;
    // stageHeader turns a boolean into a single vsB(r) or psB(r), which has no room for an index.
    if (c->type == ValueType::Bool && c->count != 1) return fail(node, "a boolean constant takes one register");
    // Each number can be in range while their sum is not: in a file of 16 registers, register 14
    // and count 4 both pass above, but 18 > 16 fails here.
    if (c->reg + c->count > file) return fail(node, "\"" + c->name + "\" runs past the register file");
    pugi::xml_attribute camera = node.attribute("camera"), object = node.attribute("object");
    bool draw = false;
    if (!flag(node, "draw", &draw)) return false;
    // An attribute counts as soon as it is present, even when empty; camera="" then fails in
    // meaning() as an unknown name.
    if ((camera ? 1 : 0) + (object ? 1 : 0) + (draw ? 1 : 0) > 1)
      return fail(node, "a constant is filled by the camera, the object or the drawing code, only one of them");
    if ((camera || object) && c->type != ValueType::Float) return fail(node, "camera and object values are floats");
    if (camera) {
      if (!meaning(node, camera.value(), kCameraMeanings, &c->kind)) return false;
      c->source = Source::Camera;
      // An entry in the binding table's camera list has no stage field, so the kind itself must
      // tell a pixel constant from a vertex one.
      if (c->stage == Stage::Pixel) c->kind = static_cast<std::uint8_t>(c->kind + binding::kPixelKinds);
    } else if (object) {
      if (!meaning(node, object.value(), kObjectMeanings, &c->kind)) return false;
      if (c->stage != Stage::Vertex) return fail(node, "object values go to the vertex stage");
      c->source = Source::Object;
    } else if (draw) {
      c->source = Source::Draw;
    }
    if ((c->source == Source::Camera || c->source == Source::Object) && c->count > binding::kMaxListedCount)
      return fail(node, "camera and object values fill at most 4 registers");
    return true;
  }

  // N is deduced from the table, so a new row needs no change here. Names must match exactly, case
  // included.
  template <std::size_t N>
  bool meaning(const pugi::xml_node& node, const char* name, const Meaning (&table)[N], std::uint8_t* kind) {
    for (const Meaning& m : table)
      if (std::strcmp(m.name, name) == 0) {
        *kind = m.kind;
        return true;
      }
    return fail(node, std::string("no value is called \"") + name + "\"");
  }

  bool sampler(const pugi::xml_node& node, Sampler* s) {
    s->name = node.attribute("name").value();
    if (s->name.empty()) return fail(node, "a sampler without a name");
    if (!isIdentifier(s->name)) return fail(node, badName("sampler", s->name));
    if (!stage(node, Stage::Pixel, &s->stage) || !flag(node, "compare", &s->compare)) return false;
    std::uint32_t units = s->stage == Stage::Vertex ? gpu::kVertexSamplers : gpu::kPixelSamplers;
    if (!number(node, "register", 0, units - 1, 0, &s->reg)) return false;
    std::string camera = node.attribute("camera").value();
    // Unlike on a constant, an empty camera attribute counts as missing here, and the sampler
    // stays a material parameter.
    if (!camera.empty()) {
      if (camera != "ShadowMap") return fail(node, "a sampler's camera value is \"ShadowMap\"");
      if (s->stage != Stage::Pixel) return fail(node, "the shadow map binds a pixel sampler");
      s->source = Source::Camera;
    }
    return true;
  }

  bool shader(const pugi::xml_node& node, ShaderDef* def) {
    def->name = node.attribute("name").value();
    if (def->name.empty()) return fail(node, "a shader without a name");
    if (def->name.size() >= 64) return fail(node, "shader names are shorter than 64 characters");
    if (!isIdentifier(def->name)) return fail(node, badName("shader", def->name));
    // One set per stage, indexed by the bool "is pixel": unit 0 may serve a vertex and a pixel
    // sampler, but not two of one stage.
    std::set<std::uint32_t> units[2];
    for (pugi::xml_node child : node.children()) {
      // Text between the elements is skipped, while an unknown element is an error, so a
      // misspelled tag does not vanish silently.
      if (child.type() != pugi::node_element) continue;
      std::string tag = child.name();
      if (tag == "pass") {
        Pass p{child.attribute("vertex").value(), child.attribute("pixel").value()};
        if (p.vertex.empty() || p.pixel.empty()) return fail(child, "a pass names a vertex and a pixel file");
        // Refuses ".." anywhere in the name, even in "a..b.glsl", and a leading '/'. A subfolder
        // such as "lib/a.glsl" passes.
        if (p.vertex.find("..") != std::string::npos || p.pixel.find("..") != std::string::npos ||
            p.vertex[0] == '/' || p.pixel[0] == '/')
          return fail(child, "program files lie beside the specification");
        def->passes.push_back(std::move(p));
      } else if (tag == "constant") {
        Constant c;
        if (!constant(child, &c)) return false;
        def->constants.push_back(std::move(c));
      } else if (tag == "sampler") {
        Sampler s;
        if (!sampler(child, &s)) return false;
        if (!units[s.stage == Stage::Pixel].insert(s.reg).second) return fail(child, "two samplers on one unit");
        def->samplers.push_back(std::move(s));
      } else {
        return fail(child, "unknown element <" + tag + ">");
      }
    }
    if (def->passes.empty()) return fail(node, "shader \"" + def->name + "\" has no pass");
    // buildBlob calls passData with each pass index and relies on this limit.
    if (def->passes.size() > gfx::Shader::kPassCount) return fail(node, "a shader has at most 8 passes");
    std::set<std::string> names;
    // The key is the stage number plus the name: "Tint" becomes "0Tint" or "1Tint", so both stages
    // may declare it, and paramLayout then gives them one slot. Sampler keys carry no stage, so a
    // sampler name is used once in the whole shader.
    for (const Constant& c : def->constants)
      if (!names.insert(std::to_string(static_cast<int>(c.stage)) + c.name).second)
        return fail(node, "\"" + c.name + "\" is declared twice in one stage");
    for (const Sampler& s : def->samplers)
      if (!names.insert("s" + s.name).second) return fail(node, "sampler \"" + s.name + "\" is declared twice");
    return true;
  }

  bool read(Spec* out) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text_, size_);
    if (!r) return failAt(r.offset, r.description());
    pugi::xml_node root = doc.child("shaderspec");
    if (!root) return failAt(0, "no <shaderspec> element");
    std::set<std::string> names;
    for (pugi::xml_node node : root.children()) {
      if (node.type() != pugi::node_element) continue;
      if (std::strcmp(node.name(), "shader") != 0) return fail(node, std::string("unknown element <") + node.name() + ">");
      ShaderDef def;
      if (!shader(node, &def)) return false;
      if (!names.insert(def.name).second) return fail(node, "shader \"" + def.name + "\" is declared twice");
      // Shaders are added as they pass, so after a failure *out still holds those before the
      // faulty one.
      out->shaders.push_back(std::move(def));
    }
    return true;
  }

 private:
  std::uint32_t lineOf(std::ptrdiff_t offset) const {
    std::uint32_t line = 1;
    for (std::ptrdiff_t i = 0; i < offset && static_cast<std::size_t>(i) < size_; ++i)
      if (text_[i] == '\n') ++line;
    return line;
  }

  const char* text_;
  std::size_t size_;
  std::string name_;
  std::string* error_;
};

}  // namespace

// Clears *out first, so nothing from an earlier list remains. The folder stays empty here; a
// caller that wants to build blobs must set it, since stageText joins it with the file names.
bool parseSpec(const char* text, std::size_t size, const std::string& name, Spec* out, std::string* error) {
  *out = {};
  return Reader(text, size, name, error).read(out);
}

bool readSpec(const std::string& path, Spec* out, std::string* error) {
  std::string text;
  if (std::string why = readHostFile(path, &text); !why.empty()) {
    *error = why;
    return false;
  }
  if (!parseSpec(text.data(), text.size(), path, out, error)) return false;
  // Must follow parseSpec, which would clear the folder again. "data/shaders/list.xml" gives
  // "data/shaders", and a bare "list.xml" gives ".", the current directory. Only '/' counts as a
  // separator.
  std::size_t slash = path.rfind('/');
  out->folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return true;
}

}  // namespace tools::shaderspec
