// sbfpack: builds a scene-file set from a text manifest.
//   sbfpack [--data <folder>] <manifest> <primary file>
// The other files of the set are written beside the primary file. A from=
// path is read beside the manifest, or else in the data folder, where the
// build puts the sections other tools make. Manifest
// lines (blank lines and lines starting with '#' are skipped; words split at
// blanks, double quotes keep them):
//   platform <name> | platform none          fileid <n> | fileid none
//   texts <first> <second>                    dropped <text>    inline <text>
//   file <name> [holdcount=<n>] [holds=<i>,...]         (files 1, 2, ... in order)
//   holds <file> <holdcount> [<i>,...]                  (for file 0 too)
//   section <type> [file=<i>] [version=<v>] [flags=<f>] [deps=<i>,~<i>,...]
//           [text=<bytes>] [hex=<bytes>] [from=<path>]  (sections 1, 2, ... in order)
//           [particles=<path> [texture=<i>]]  a particle parameter record from its
//           text (tools/particles/particle_text.h), its texture the "TexItem" section i
//           [ref=<at>:<i> ...]  the reference of section i as 32 bits at byte
//           <at> of the section's given bytes (a record's slot naming another section)
//           [<field>=<value> ...]  for "SparksManagerExporter", "Trail" and "VfxStub"
//           without given bytes: the record from every one of its fields by name
//           (tools/scene/effect_records.h), the version its importer reads unless given
//           [name=<effect> group=<name> attach=<node>,... systems=<i>,...]  for
//           "EffectHolder" without given bytes: the effect record, its particle slots
//           naming the "AnimDirectionalParams" sections i (tools/scene/effect_holder_section.h)
//           [flashName=<name> movieName=<name>]  for "LoadingScreen" without given
//           bytes: the loading screen's record (tools/scene/loading_screen_record.h)
//   root <i>,~<i>,...                                  (root lines join)
//   include <manifest>   another manifest's sections as the next ones: its
//           section numbers (in deps=, ref=, texture= and root) count on
//           from the sections before it, its root joins this one, its from=
//           paths are read beside it (or in the data folder); its texts,
//           dropped, inline, platform and fileid lines are left out, and a
//           file or holds line is refused (an included set is one file)
// A dependency marked '~' waits for its section without requesting it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/host_file/host_file.h"
#include "tools/particles/particle_text.h"
#include "tools/scene/effect_holder_section.h"
#include "tools/scene/effect_records.h"
#include "tools/scene/loading_screen_record.h"
#include "tools/scene/scene_writer.h"

namespace {

using tools::scene::SceneSection;
using tools::scene::SceneWriter;

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) out.push_back(w);
      w.clear();
      any = false;
    } else {
      w += c;
      any = true;
    }
  }
  if (any) out.push_back(w);
  return out;
}

bool number(const std::string& s, unsigned long max, unsigned long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (*end || v > max) return false;
  *out = v;
  return true;
}

template <typename T>
bool list(const std::string& s, bool waitMarks, std::vector<T>* out) {
  if (s.empty() || s.back() == ',') return false;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    bool wait = waitMarks && !item.empty() && item[0] == '~';
    unsigned long v = 0;
    if (!number(wait ? item.substr(1) : item, waitMarks ? 0x7FFF : 254, &v)) return false;
    out->push_back(static_cast<T>(wait ? (v | SceneWriter::kWaitOnly) : v));
  }
  return true;
}

bool hex(const std::string& s, std::vector<std::uint8_t>* out) {
  if (s.size() % 2) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    unsigned long v = 0;
    if (!number("0x" + s.substr(i, 2), 255, &v)) return false;
    out->push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

class Manifest {
 public:
  Manifest(std::filesystem::path folder, std::filesystem::path data, tools::RunFiles* run)
      : folder_(std::move(folder)), data_(std::move(data)), run_(run) {}
  // False with why() for a line that cannot be taken.
  bool line(const std::vector<std::string>& w);
  const std::string& why() const { return why_; }
  // Writes the sections whose bytes need the references of others, once
  // every section is in.
  bool finish();
  SceneWriter writer;

 private:
  struct Particles {
    std::uint16_t section;
    long texture;  // -1 for none
    std::unique_ptr<tools::particles::ParticleText> text;
  };
  struct Reference {
    std::uint16_t section;
    std::uint32_t at;
    std::uint16_t target;
    bool particles = false;  // an effect's slot: the target must be a particle record
  };
  bool section(const std::vector<std::string>& w);
  bool fail(const std::string& why) { return why_ = why, false; }
  bool read(const std::string& path, std::string* bytes, std::filesystem::path* found = nullptr);
  bool include(const std::string& path);
  // A section number of the manifest being read as one of the whole set.
  std::uint16_t shifted(std::uint16_t index) const;

  std::filesystem::path folder_, data_;
  std::string why_;
  std::vector<Particles> particles_;
  std::vector<Reference> references_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> referring_;  // the bytes of sections with ref=
  std::vector<std::uint16_t> root_;
  std::map<std::uint16_t, std::string> types_;
  // Sections before the included manifest being read, and how deep it lies.
  std::uint16_t base_ = 0;
  int depth_ = 0;
  tools::RunFiles* run_;
};

// The sections an effect's particle slots name.
constexpr const char* kParticleType = "AnimDirectionalParams";

// Includes deeper than this are taken for a loop.
constexpr int kMaxIncludeDepth = 8;

// A set file lies beside the primary or below its folder: a name that is
// absolute or climbs out with ".." would write elsewhere.
bool staysBeside(const std::string& name) {
  std::filesystem::path p(name);
  if (name.empty() || p.is_absolute()) return false;
  for (const std::filesystem::path& part : p)
    if (part == "..") return false;
  return p.has_filename();
}

bool Manifest::read(const std::string& path, std::string* bytes, std::filesystem::path* found) {
  std::error_code ec;
  std::filesystem::path at = folder_ / path;
  if (!data_.empty() && !std::filesystem::exists(at, ec)) at = data_ / path;
  if (!run_->read(at.string(), bytes)) return fail(run_->error());
  if (found) *found = at;
  return true;
}

std::uint16_t Manifest::shifted(std::uint16_t index) const {
  const std::uint16_t wait = index & SceneWriter::kWaitOnly;
  const std::uint16_t number = index & ~SceneWriter::kWaitOnly;
  return number == 0 ? index : static_cast<std::uint16_t>((number + base_) | wait);
}

bool Manifest::include(const std::string& path) {
  if (depth_ >= kMaxIncludeDepth) return fail("includes nest deeper than " + std::to_string(kMaxIncludeDepth));
  std::string source;
  std::filesystem::path at;
  if (!read(path, &source, &at)) return false;
  const std::filesystem::path folder = folder_;
  const std::uint16_t base = base_;
  folder_ = at.parent_path();
  base_ = static_cast<std::uint16_t>(writer.sectionCount() - 1);
  ++depth_;
  std::istringstream in(source);
  std::string text;
  bool ok = true;
  for (int number = 1; ok && std::getline(in, text); ++number) {
    std::vector<std::string> w = words(text);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& k = w[0];
    if (k == "texts" || k == "dropped" || k == "inline" || k == "platform" || k == "fileid") continue;
    if (k == "file" || k == "holds") ok = fail("a " + k + " line: an included set is one file");
    else ok = line(w);
    if (!ok) why_ = path + ":" + std::to_string(number) + ": " + why_;
  }
  --depth_;
  folder_ = folder;
  base_ = base;
  return ok;
}

bool Manifest::finish() {
  writer.setRootDependencies(root_);
  for (Particles& p : particles_) {
    std::uint32_t reference = 0;
    if (p.texture >= 0) {
      if (static_cast<std::uint32_t>(p.texture) >= writer.sectionCount() || p.texture == p.section)
        return fail("a particle record's texture names no other section");
      reference = writer.sectionReference(static_cast<std::uint16_t>(p.texture));
      if (!reference) return fail(writer.error());
    }
    std::vector<std::uint8_t> bytes;
    if (!p.text->writeSection(reference, &bytes, &why_)) return false;
    writer.setSectionBytes(p.section, std::move(bytes));
  }
  // References are known only once every section is laid out.
  for (const Reference& r : references_) {
    if (r.target >= writer.sectionCount() || r.target == r.section) return fail("a ref= names no other section");
    if (r.particles && types_[r.target] != kParticleType)
      return fail("an effect's systems= names section " + std::to_string(r.target) + ", no \"" + kParticleType +
                  "\" section");
    std::vector<std::uint8_t>& bytes = referring_[r.section];
    if (bytes.size() < 4 || r.at > bytes.size() - 4) return fail("a ref= lies outside its section's bytes");
    std::uint32_t reference = writer.sectionReference(r.target);
    if (!reference) return fail(writer.error());
    for (int k = 0; k < 4; ++k) bytes[r.at + k] = static_cast<std::uint8_t>(reference >> (8 * k));
  }
  for (auto& [section, bytes] : referring_) writer.setSectionBytes(section, std::move(bytes));
  return true;
}

bool Manifest::line(const std::vector<std::string>& w) {
  const std::string& k = w[0];
  unsigned long v = 0;
  if (k == "platform" && w.size() == 2) {
    if (w[1] == "none") writer.omitPlatform(); else writer.setPlatform(w[1]);
  } else if (k == "fileid" && w.size() == 2) {
    if (w[1] == "none") writer.omitFileId();
    else if (number(w[1], 0xFFFFFFFF, &v)) writer.setFileId(static_cast<std::uint32_t>(v));
    else return fail("a bad file id");
  } else if (k == "texts" && w.size() == 3) {
    writer.setHeaderTexts(w[1], w[2]);
  } else if (k == "dropped" && w.size() == 2) {
    writer.setDroppedText(w[1]);
  } else if (k == "inline" && w.size() == 2) {
    writer.setInlineText(w[1]);
  } else if (k == "file" && w.size() >= 2) {
    if (!staysBeside(w[1])) return fail("the file name \"" + w[1] + "\" leaves the primary file's folder");
    std::uint8_t file = writer.addFile(w[1]);
    unsigned long count = 0;
    std::vector<std::uint8_t> holds;
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (w[i].rfind("holdcount=", 0) == 0 && number(w[i].substr(10), 15, &count)) continue;
      if (w[i].rfind("holds=", 0) == 0 && list(w[i].substr(6), false, &holds)) continue;
      return fail("a bad file option \"" + w[i] + "\"");
    }
    writer.setHolds(file, static_cast<std::uint8_t>(count), holds);
  } else if (k == "holds" && (w.size() == 3 || w.size() == 4)) {
    unsigned long count = 0;
    std::vector<std::uint8_t> holds;
    if (!number(w[1], writer.fileCount() - 1, &v) || !number(w[2], 15, &count) ||
        (w.size() == 4 && !list(w[3], false, &holds)))
      return fail("a bad hold line");
    writer.setHolds(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(count), holds);
  } else if (k == "section" && w.size() >= 2) {
    return section(w);
  } else if (k == "root" && w.size() == 2) {
    std::vector<std::uint16_t> deps;
    if (!list(w[1], true, &deps)) return fail("a bad root list");
    for (std::uint16_t d : deps) root_.push_back(shifted(d));
  } else if (k == "include" && w.size() == 2) {
    return include(w[1]);
  } else {
    return fail("an unknown line \"" + k + "\"");
  }
  return true;
}

bool Manifest::section(const std::vector<std::string>& w) {
  SceneSection s;
  s.type = w[1];
  std::unique_ptr<tools::particles::ParticleText> particles;
  long texture = -1;
  std::vector<Reference> refs;
  std::uint32_t recordVersion = 0;
  const bool holder = s.type == tools::scene::kEffectHolderType;
  const bool effect = tools::scene::isEffectRecord(s.type, &recordVersion) || holder;
  if (holder) recordVersion = tools::scene::kEffectHolderVersion;
  const bool screen = s.type == tools::scene::kLoadingScreenType;
  bool versionGiven = false, bytesGiven = false;
  tools::scene::NamedValues fields;
  for (std::size_t i = 2; i < w.size(); ++i) {
    const std::string& o = w[i];
    std::size_t eq = o.find('=');
    std::string key = o.substr(0, eq), value = eq == std::string::npos ? "" : o.substr(eq + 1);
    unsigned long v = 0, target = 0;
    std::size_t colon = value.find(':');
    if (key == "file" && number(value, 254, &v)) {
      s.file = static_cast<std::uint8_t>(v);
    } else if (key == "version" && number(value, 0xFFFFFFFF, &v)) {
      s.version = static_cast<std::uint32_t>(v);
      versionGiven = true;
    } else if (key == "flags" && number(value, 7, &v)) {
      s.loadFlags = static_cast<std::uint8_t>(v);
    } else if (key == "deps" && list(value, true, &s.dependencies)) {
      for (std::uint16_t& d : s.dependencies) d = shifted(d);
    } else if (key == "text") {
      s.bytes.insert(s.bytes.end(), value.begin(), value.end());
      bytesGiven = true;
    } else if (key == "hex" && hex(value, &s.bytes)) {
      bytesGiven = true;
    } else if (key == "from") {
      std::string bytes;
      if (!read(value, &bytes)) return false;
      s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
      bytesGiven = true;
    } else if (key == "particles") {
      std::string text;
      if (!read(value, &text)) return false;
      particles = std::make_unique<tools::particles::ParticleText>();
      if (!particles->parse(text, value, &why_)) return false;
    } else if (key == "texture" && number(value, 0x7FFF, &v)) {
      texture = static_cast<long>(shifted(static_cast<std::uint16_t>(v)));
    } else if (key == "ref" && colon != std::string::npos && number(value.substr(0, colon), 0xFFFFFFFF, &v) &&
               number(value.substr(colon + 1), 0x7FFF, &target)) {
      refs.push_back({0, static_cast<std::uint32_t>(v), shifted(static_cast<std::uint16_t>(target))});
    } else if ((effect || screen) && eq != std::string::npos && !key.empty()) {
      fields.emplace_back(key, value);
    } else {
      return fail("a bad section option \"" + o + "\"");
    }
  }
  if (texture >= 0 && !particles) return fail("texture= belongs to a particles= section");
  if (holder && !bytesGiven && !particles) {
    if (!versionGiven) s.version = recordVersion;
    tools::scene::EffectHolderSection made;
    if (!tools::scene::effectHolderSection(fields, &made, &why_)) return false;
    s.bytes = std::move(made.bytes);
    // The particle records resolve only once they are in.
    for (std::size_t i = 0; i < made.systems.size(); ++i) {
      std::uint16_t system = shifted(made.systems[i]);
      refs.push_back({0, made.referenceAt[i], system, true});
      if (std::find(s.dependencies.begin(), s.dependencies.end(), system) == s.dependencies.end())
        s.dependencies.push_back(system);
    }
  } else if (effect && !bytesGiven && !particles) {
    if (!versionGiven) s.version = recordVersion;
    if (!tools::scene::effectRecordSection(s.type, fields, &s.bytes, &why_)) return false;
  } else if (screen && !bytesGiven && !particles) {
    if (!versionGiven) s.version = tools::scene::loadingScreenVersion();
    if (!tools::scene::loadingScreenSection(fields, &s.bytes, &why_)) return false;
  } else if (!fields.empty()) {
    return fail("record fields and given bytes in one section");
  }
  if (!refs.empty() && particles) return fail("ref= patches given bytes, not a particles= record");
  std::vector<std::uint8_t> given = refs.empty() ? std::vector<std::uint8_t>{} : s.bytes;
  const std::string type = s.type;
  std::uint16_t index = writer.addSection(std::move(s));
  types_[index] = type;
  if (!refs.empty()) referring_[index] = std::move(given);
  for (Reference& r : refs) {
    r.section = index;
    references_.push_back(r);
  }
  if (particles) particles_.push_back({index, texture, std::move(particles)});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data;
  if (argc == 5 && std::string(argv[1]) == "--data") {
    data = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: sbfpack [--data <folder>] <manifest> <primary file>\n");
    return 2;
  }
  tools::RunFiles run;
  std::string source;
  if (!run.read(argv[1], &source)) {
    std::fprintf(stderr, "sbfpack: %s\n", run.error().c_str());
    return 1;
  }
  Manifest manifest(std::filesystem::path(argv[1]).parent_path(), data, &run);
  std::istringstream in(source);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::vector<std::string> w = words(text);
    if (w.empty() || w[0][0] == '#') continue;
    if (!manifest.line(w)) {
      std::fprintf(stderr, "sbfpack: %s:%d: %s\n", argv[1], number, manifest.why().c_str());
      return 1;
    }
  }
  if (!manifest.finish()) {
    std::fprintf(stderr, "sbfpack: %s: %s\n", argv[1], manifest.why().c_str());
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> files;
  if (!manifest.writer.write(&files)) {
    std::fprintf(stderr, "sbfpack: %s\n", manifest.writer.error().c_str());
    return 1;
  }
  std::filesystem::path primary(argv[2]);
  std::error_code ignored;
  if (primary.has_parent_path()) std::filesystem::create_directories(primary.parent_path(), ignored);
  for (std::size_t j = 0; j < files.size(); ++j) {
    std::filesystem::path out = j == 0 ? primary : primary.parent_path() / manifest.writer.fileName(j);
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ignored);
    if (!run.add(out.string(), files[j])) {
      std::fprintf(stderr, "sbfpack: %s\n", run.error().c_str());
      return 1;
    }
  }
  if (!run.commit()) {
    std::fprintf(stderr, "sbfpack: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
