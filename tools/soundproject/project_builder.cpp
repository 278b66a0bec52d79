#include "tools/soundproject/project_builder.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <numeric>

#include "sound/engine/hash_name.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/engine/project.h"
#include "sound/win32/fmod/memory_sound_resource.h"
#include "sound/win32/fmod/streamed_sound_resource.h"
#include "tools/host_file/host_file.h"
#include "tools/image_writer/image_writer.h"
#include "tools/soundproject/sound_sources.h"

namespace tools::soundproject {

namespace {

using namespace sound::engine;

// Index of each name of one kind; a second use of a name is reported.
template <typename Def>
std::map<std::string, std::size_t> indexNames(const std::vector<Def>& defs, const char* kind, Problems* p) {
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    auto [at, fresh] = index.emplace(defs[i].name, i);
    if (!fresh)
      p->at(defs[i].at, "%s \"%s\" is already defined at %s(%d)", kind, defs[i].name.c_str(),
            defs[at->second].at.file.c_str(), defs[at->second].at.line);
  }
  return index;
}

// Lookups go by name hash: two names of one hash would shadow each other.
template <typename Def>
void checkHashes(const std::vector<Def>& defs, const char* kind, Problems* p) {
  std::map<std::uint32_t, std::size_t> seen;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    auto [at, fresh] = seen.emplace(hashName(defs[i].name.c_str()), i);
    if (!fresh && defs[at->second].name != defs[i].name)
      p->at(defs[i].at, "%s \"%s\" has the hash of \"%s\"", kind, defs[i].name.c_str(), defs[at->second].name.c_str());
  }
}

bool find(const std::map<std::string, std::size_t>& index, const std::string& name, const Place& at, const char* kind,
          Problems* p, std::size_t* out) {
  auto it = index.find(name);
  if (it == index.end()) {
    p->at(at, "unknown %s \"%s\"", kind, name.c_str());
    return false;
  }
  *out = it->second;
  return true;
}

// Positions in hash order of definitions in description order.
template <typename Def>
std::vector<std::size_t> hashOrder(const std::vector<Def>& defs) {
  std::vector<std::size_t> order(defs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return hashName(defs[a].name.c_str()) < hashName(defs[b].name.c_str());
  });
  std::vector<std::size_t> position(defs.size());
  for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = i;
  return position;
}

struct Names {
  std::map<std::string, std::size_t> parameters, curves, attenuations, events, groups, tones, sounds;
};

Names checkNames(const Description& d, Problems* p) {
  Names n{indexNames(d.parameters, "parameter", p), indexNames(d.curves, "curve", p),
          indexNames(d.attenuations, "attenuation", p), indexNames(d.events, "event", p),
          indexNames(d.groups, "group", p), indexNames(d.tones, "tone", p), indexNames(d.sounds, "sound", p)};
  checkHashes(d.parameters, "parameter", p);
  checkHashes(d.events, "event", p);
  checkHashes(d.groups, "group", p);
  std::map<std::uint32_t, std::size_t> ids;
  for (std::size_t i = 0; i < d.sounds.size(); ++i)
    if (!ids.emplace(d.sounds[i].id, i).second) p->at(d.sounds[i].at, "sound id %u is already used", d.sounds[i].id);
  return n;
}

// Parents by index (-1 for a root); a parent chain that comes back is a cycle.
std::vector<std::ptrdiff_t> parentsOf(const Description& d, const Names& n, Problems* p) {
  std::vector<std::ptrdiff_t> parent(d.groups.size(), -1);
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    std::size_t at = 0;
    if (!d.groups[i].parent.empty() && find(n.groups, d.groups[i].parent, d.groups[i].at, "group", p, &at))
      parent[i] = static_cast<std::ptrdiff_t>(at);
  }
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    std::ptrdiff_t g = parent[i];
    for (std::size_t steps = 0; g >= 0 && steps <= d.groups.size(); ++steps) g = parent[static_cast<std::size_t>(g)];
    if (g >= 0) p->at(d.groups[i].at, "group \"%s\" is its own ancestor", d.groups[i].name.c_str());
  }
  return parent;
}

// The native objects of a project, laid out so that the image writer can follow them.
struct ProjectObjects {
  std::vector<std::vector<sound::CurvePoint>> points;
  std::vector<sound::Curve> curves;
  std::vector<GameParameter> parameters;
  std::vector<std::vector<cstl::Pointer<char>>> listeners;
  std::vector<Event> events;
  std::vector<ParamsModifierResource> nodes;
  std::vector<std::vector<ParamsModifierResourcePtr>> children;
  std::vector<std::vector<RealTimeParameterControl>> volumeControls, pitchControls;
  std::vector<ParamsModifierResourcePtr> resources;
  std::vector<Attenuation> attenuations;
  std::vector<ResourceChain> chains;
  Project project;
};

template <typename T>
Array<T> arrayOf(std::vector<T>& v) {
  return {v.empty() ? nullptr : v.data(), static_cast<std::uint32_t>(v.size())};
}

bool controlsOf(const std::vector<ControlDef>& defs, const Names& n, const std::vector<std::size_t>& parameterAt,
                ProjectObjects& o, Problems* p, std::vector<RealTimeParameterControl>* out) {
  bool ok = true;
  for (const ControlDef& c : defs) {
    std::size_t g = 0, curve = 0;
    bool found = find(n.parameters, c.parameter, c.at, "parameter", p, &g);
    found = find(n.curves, c.curve, c.at, "curve", p, &curve) && found;
    if (!found) {
      ok = false;
      continue;
    }
    RealTimeParameterControl r;
    r.rtpcCurve.curve = &o.curves[curve];
    r.parameter = &o.parameters[parameterAt[g]];
    r.id = c.id;
    out->push_back(r);
  }
  return ok;
}

bool fillProject(const Description& d, const Names& n, const std::vector<std::ptrdiff_t>& parent, ProjectObjects& o,
                 Problems* p) {
  bool ok = true;
  o.points.resize(d.curves.size());
  o.curves.resize(d.curves.size());
  for (std::size_t i = 0; i < d.curves.size(); ++i) {
    std::vector<sound::CurvePoint>& points = o.points[i] = d.curves[i].points;
    o.curves[i] = sound::Curve{static_cast<std::uint32_t>(points.size()), points.data(), d.curves[i].linear ? 1u : 0u};
  }
  std::vector<std::size_t> parameterAt = hashOrder(d.parameters);
  o.parameters.resize(d.parameters.size());
  o.listeners.resize(d.parameters.size());
  for (std::size_t i = 0; i < d.parameters.size(); ++i) {
    GameParameter& g = o.parameters[parameterAt[i]];
    g.value = d.parameters[i].value;
    g.min = d.parameters[i].min;
    g.max = d.parameters[i].max;
    g.nameHash = hashName(d.parameters[i].name.c_str());
  }
  std::vector<std::size_t> eventAt = hashOrder(d.events);
  o.events.resize(d.events.size());
  for (std::size_t i = 0; i < d.events.size(); ++i) o.events[eventAt[i]].nameHash = hashName(d.events[i].name.c_str());

  std::size_t groups = d.groups.size();
  o.nodes.resize(groups);
  o.children.resize(groups);
  o.volumeControls.resize(groups);
  o.pitchControls.resize(groups);
  o.resources.resize(groups);
  for (std::size_t i = 0; i < groups; ++i) {
    const GroupDef& g = d.groups[i];
    ParamsModifierResource& node = o.nodes[i];
    node.id = hashName(g.name.c_str());
    node.maxInstances = g.maxInstances;
    node.volume.offset = g.volume.offset;
    node.volume.min = g.volume.min;
    node.volume.max = g.volume.max;
    node.pitch.offset = g.pitch.offset;
    node.pitch.min = g.pitch.min;
    node.pitch.max = g.pitch.max;
    ok = controlsOf(g.volumeControls, n, parameterAt, o, p, &o.volumeControls[i]) && ok;
    ok = controlsOf(g.pitchControls, n, parameterAt, o, p, &o.pitchControls[i]) && ok;
    node.volume.controls = arrayOf(o.volumeControls[i]);
    node.pitch.controls = arrayOf(o.pitchControls[i]);
    if (parent[i] >= 0) {
      auto up = static_cast<std::size_t>(parent[i]);
      node.parent = &o.nodes[up];
      o.children[up].push_back({&node});
    }
    o.resources[i].resource = &node;
    // Every node with a control on a parameter listens to it, once.
    for (const auto* controls : {&o.volumeControls[i], &o.pitchControls[i]}) {
      for (const RealTimeParameterControl& r : *controls) {
        auto& list = o.listeners[static_cast<std::size_t>(r.parameter - o.parameters.data())];
        if (list.empty() || list.back().object != &node) list.push_back({&node});
      }
    }
  }
  for (std::size_t i = 0; i < groups; ++i) o.nodes[i].children = arrayOf(o.children[i]);
  for (std::size_t i = 0; i < o.parameters.size(); ++i) o.parameters[i].listeners = arrayOf(o.listeners[i]);

  o.attenuations.resize(d.attenuations.size());
  for (std::size_t i = 0; i < d.attenuations.size(); ++i) {
    std::size_t curve = 0;
    if (!find(n.curves, d.attenuations[i].curve, d.attenuations[i].at, "curve", p, &curve)) {
      ok = false;
      continue;
    }
    if (d.curves[curve].points.size() > kMaxAttenuationPoints) {
      p->at(d.attenuations[i].at, "attenuation \"%s\" has %zu points; the device holds %zu",
            d.attenuations[i].name.c_str(), d.curves[curve].points.size(), kMaxAttenuationPoints);
      ok = false;
    }
    o.attenuations[i].curve = &o.curves[curve];
  }
  std::uint32_t ids = 0;
  for (const SoundDef& s : d.sounds) ids = std::max(ids, s.id + 1);
  o.chains.resize(ids);

  o.project.events = arrayOf(o.events);
  o.project.gameParameters = arrayOf(o.parameters);
  o.project.resources = arrayOf(o.resources);
  o.project.attenuations = arrayOf(o.attenuations);
  o.project.resourceChains = arrayOf(o.chains);
  return ok;
}

template <typename T>
bool writeImage(datacompile::ImageWriter& writer, const T* root, std::vector<std::uint8_t>* out, Problems* p) {
  datacompile::ImageBuffer image;
  if (!writer.writeBlob(image, root)) {
    p->add("the image writer refused the objects (see the log)");
    return false;
  }
  auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  out->assign(bytes, bytes + image.size());
  return true;
}

bool buildProject(const Description& d, const Names& n, const std::vector<std::ptrdiff_t>& parent,
                  const datacompile::Layout& layout, Output* out, Problems* p) {
  ProjectObjects o;
  if (!fillProject(d, n, parent, o, p) || !p->empty()) return false;
  datacompile::ImageWriter writer(layout);
  writer.add(&o.project);
  if (!o.nodes.empty()) writer.add(o.nodes.data(), o.nodes.size());
  return writeImage(writer, &o.project, &out->project, p);
}

bool buildBank(const Description& d, const datacompile::Layout& layout, Output* out, Problems* p) {
  std::vector<std::string> fileNames;
  fileNames.reserve(d.sounds.size());
  std::deque<sound::win32::fmod::MemorySoundResource> memory;
  std::deque<sound::win32::fmod::StreamedSoundResource> streamed;
  std::vector<SoundResourceInfo> infos(d.sounds.size());
  for (std::size_t i = 0; i < d.sounds.size(); ++i) {
    const SoundDef& s = d.sounds[i];
    std::vector<std::uint8_t> ogg = oggOf(s, d, p);
    if (ogg.empty()) continue;
    out->sounds.emplace_back(s.name + ".ogg", std::move(ogg));
    fileNames.push_back("/" + s.name + ".ogg");
    infos[i].resourceId = s.id;
    if (s.streamed)
      infos[i].resource = &streamed.emplace_back(fileNames.back().c_str());
    else
      infos[i].resource = &memory.emplace_back(fileNames.back().c_str());
  }
  if (!p->empty()) return false;
  SoundBank bank;
  bank.resources = arrayOf(infos);
  datacompile::ImageWriter writer(layout);
  writer.add(&bank);
  for (const auto& r : memory) writer.add(&r);
  for (const auto& r : streamed) writer.add(&r);
  return writeImage(writer, &bank, &out->bank, p);
}

}  // namespace

bool build(const Description& d, const datacompile::Layout& layout, Output* out, Problems* problems) {
  *out = Output{};
  Names names = checkNames(d, problems);
  std::vector<std::ptrdiff_t> parent = parentsOf(d, names, problems);
  if (!problems->empty()) return false;
  return buildProject(d, names, parent, layout, out, problems) && buildBank(d, layout, out, problems);
}

bool writeOutput(const Output& out, const std::string& folder, Problems* problems) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(folder) / "sound", error);
  if (error) {
    problems->add(folder + ": " + error.message());
    return false;
  }
  auto put = [&](const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string why = writeHostFile(path, bytes.data(), bytes.size());
    if (!why.empty()) problems->add(path + ": " + why);
    return why.empty();
  };
  bool ok = put(folder + "/sound.prj", out.project) && put(folder + "/sound.bnk", out.bank);
  for (const auto& [name, bytes] : out.sounds) {
    std::filesystem::path path = std::filesystem::path(folder) / "sound" / name;
    std::filesystem::create_directories(path.parent_path(), error);
    ok = ok && !error && put(path.string(), bytes);
  }
  return ok;
}

}  // namespace tools::soundproject
