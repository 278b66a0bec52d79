/*
 * Turns the text of a level into a LevelSource in one pass, a line at a time. Each line is cut
 * into words, and the first word picks the branch that checks the word count, parses the values
 * and stores them. An open water, decal or npc block takes every line up to its end before
 * directives are looked at, and a prop line takes the physics lines after it. The first line that
 * cannot be taken ends the parse with its number and reason. Layers for the water's meshes are
 * settled after the last line.
 */
#include "tools/levelc/level_source.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "tools/levelc/placement_source.h"

namespace levelc {

namespace {

// A '#' ends the line even inside a word, so "mesh a#b" gives "mesh" and "a". Quotes mean nothing
// here, so a name cannot hold a blank. A blank or comment line gives an empty list.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line.substr(0, line.find('#')));
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The whole word has to be digits: with limit 256, "255" passes while "256", "25x", "-1" and "+1"
// fail. The limit itself is excluded, and out may already be written when the result is false.
bool smallNumber(const std::string& s, std::uint32_t limit, std::uint32_t* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && *out < limit;
}

// The comparison is also false for a NaN, so "nan" is refused along with 0 and negative numbers.
bool positiveNumber(const std::string& s, float* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && *out > 0;
}

// These three words are kept as raw text for a prop, not parsed here.
bool isPropPhysics(const std::string& d) { return d == "shape" || d == "body" || d == "property"; }

bool layerNumber(const std::string& s, std::uint32_t* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && *out < 7;
}

// The pointer goes into the meshes vector, so it holds only until the next mesh or prop is added.
// Only meshes of earlier lines are found while parsing.
MeshSource* findMesh(LevelSource* level, const std::string& name) {
  for (MeshSource& m : level->meshes)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace

// Whatever out held before is dropped first. On false it keeps what was stored up to the failing
// line, perhaps with part of that line's own record, so it is of use only after true.
bool parseLevel(const std::string& text, LevelSource* out, std::string* error) {
  *out = LevelSource{};
  std::istringstream in(text);
  std::uint32_t number = 0;
  // The prop whose physics lines follow, until another directive.
  MeshSource* prop = nullptr;
  // Captures number by reference, so the message carries the line current at the call. Returning
  // false lets each check end the parse with a single return.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  DecalSource* block = nullptr;  // the grass or rubbish block being read
  bool inWater = false;          // the water block is being read
  NpcRecord* npc = nullptr;      // the npc block being read
  for (std::string line; std::getline(in, line);) {
    // Counted before blank lines are skipped, so the numbers match those of a text editor.
    ++number;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    const std::string& d = w[0];
    // At most one of inWater, block and npc is set at a time, since an open block takes every line
    // and no directive can open another. A word such as "mesh" inside a block therefore goes to
    // the block's own parser.
    if (inWater) {
      std::string why;
      if (d != "end") {
        if (!parseWaterLine(w, &out->water, &why)) return fail(why);
        continue;
      }
      if (w.size() != 1) return fail("end alone on its line");
      // Checked only at end, when all the lines of the block have been read.
      if (!checkWaterSource(out->water, &why)) return fail(why);
      inWater = false;
      continue;
    }
    // The pointer into decals stays good while the block is open, because no line reaches the
    // branch that appends to the vector until end clears it.
    if (block) {
      std::string why;
      if (d != "end") {
        if (!parseDecalLine(w, block, &why)) return fail(why);
        continue;
      }
      if (w.size() != 1) return fail("end alone on its line");
      if (!checkDecalSource(*block, &why)) return fail(why);
      block = nullptr;
      continue;
    }
    if (npc) {
      std::string why;
      if (d == "end") {
        if (w.size() != 1) return fail("end alone on its line");
        npc = nullptr;
      } else if (!parseNpcField(w, npc, &why)) {
        return fail(why);
      }
      continue;
    }
    if (isPropPhysics(d)) {
      if (!prop) return fail("a " + d + " line belongs after a prop line");
      // The words are not checked here. The text is kept without its comment, and the newline
      // keeps successive physics lines apart in the one string.
      prop->propPhysics += line.substr(0, line.find('#')) + "\n";
      continue;
    }
    // The mesh lines of a prop leave its physics lines open.
    if (d != "parent" && d != "layer") prop = nullptr;
    if (d == "water") {
      if (w.size() != 1) return fail("water alone on its line, its block up to end");
      if (out->water.line) return fail("a second water block");
      startWaterSource(&out->water, number);
      inWater = true;
    } else if (d == "npc") {
      if (w.size() != 3) return fail("npc KIND MESH, its fields up to end");
      std::string why;
      // The record is added before its first line is parsed, so that the field lines after it can
      // fill it in place through npc.
      npc = &out->npcs.emplace_back();
      npc->line = number;
      if (!startNpcRecord(w[1], w[2], npc, &why)) return fail(why);
    } else if (d == "grass" || d == "rubbish") {
      if (w.size() != 1) return fail(d + " alone on its line, its block up to end");
      // One grass and one rubbish block can stand side by side, so decals holds at most two
      // entries.
      for (const DecalSource& other : out->decals)
        if (other.grass == (d == "grass")) return fail("a second " + d + " block");
      block = &out->decals.emplace_back();
      block->grass = d == "grass";
      block->line = number;
    } else if (d == "prop") {
      const std::string usage =
          "prop KIND FILE.obj [create 0|1] [fade C] [break IMPULSE [keys K ...] [masses M ...]] [type N]";
      if (w.size() < 3) return fail(usage);
      if (w[1].size() > 31) return fail("the kind name \"" + w[1] + "\" is longer than 31 characters");
      // Props and plain meshes share one list and so one set of names: a prop cannot take the name
      // of an earlier mesh, nor a mesh that of a prop.
      if (findMesh(out, w[1])) return fail("a second mesh \"" + w[1] + "\"");
      MeshSource m;
      m.name = w[1];
      m.obj = w[2];
      m.line = number;
      m.prop = true;
      // These words end a keys or masses list. Any other word inside a list is read as a value, so
      // a misspelt option there is reported as a bad key or mass.
      auto isOption = [](const std::string& word) {
        return word == "create" || word == "fade" || word == "break" || word == "type" || word == "keys" ||
               word == "masses";
      };
      // No fixed step: a plain option moves k by 2, a list to the first word after it. For "prop
      // KIND FILE.obj break 500 keys 1 2 type 3", k goes 3, 5, 8 and then 10, the word count.
      for (std::size_t k = 3; k < w.size();) {
        const std::string& option = w[k];
        if (option == "keys" || option == "masses") {
          // The impulse starts at 0 and break takes only numbers above 0, so this holds exactly
          // when no break option came earlier on the line.
          if (m.breakImpulse <= 0) return fail(option + " follow a break impulse");
          std::size_t v = k + 1;
          for (; v < w.size() && !isOption(w[v]); ++v) {
            if (option == "keys") {
              std::uint32_t key = 0;
              if (!smallNumber(w[v], 256, &key)) return fail("the part key \"" + w[v] + "\" is not 0 to 255");
              m.partKeys.push_back(key);
            } else {
              float mass = 0;
              if (!positiveNumber(w[v], &mass)) return fail("the part mass \"" + w[v] + "\" is no number above 0");
              m.partMasses.push_back(mass);
            }
          }
          // v has not moved when the line ends or another option follows at once.
          if (v == k + 1) return fail(option + " with nothing after it");
          k = v;
          continue;
        }
        // Each option left takes one value, so a last word standing alone gets the usage text,
        // whether or not it is a known option.
        if (k + 1 >= w.size()) return fail(usage);
        const std::string& value = w[k + 1];
        if (option == "create") {
          if (!smallNumber(value, 2, &m.create)) return fail("create is 0 or 1");
        } else if (option == "fade") {
          if (!smallNumber(value, 4, &m.fadeClass)) return fail("the fade class is 0 to 3");
        } else if (option == "break") {
          if (!positiveNumber(value, &m.breakImpulse)) return fail("the break impulse is a number above 0");
        } else if (option == "type") {
          std::uint32_t type = 0;
          // The limit of 2^31 keeps the largest value, 2147483647, within the signed field, where
          // -1 stands for no type.
          if (!smallNumber(value, 1u << 31, &type)) return fail("the game type is a number of 0 or more");
          m.gameType = static_cast<std::int32_t>(type);
        } else {
          return fail("no prop option \"" + option + "\"");
        }
        k += 2;
      }
      // Added only once every option has been taken, so a prop line that fails leaves no mesh
      // behind.
      out->meshes.push_back(std::move(m));
      // Points into the vector, which may move when it grows. The lines that leave prop set
      // (parent, layer and the physics lines) add no mesh, and any other directive clears it
      // first.
      prop = &out->meshes.back();
    } else if (d == "script") {
      if (w.size() != 2) return fail("script FILE");
      if (!out->script.empty()) return fail("a second script line");
      out->script = w[1];
    } else if (d == "shader") {
      if (w.size() != 3) return fail("shader LIST NAME");
      if (!out->shader.empty()) return fail("a second shader line");
      out->shader = w[1];
      out->shaderName = w[2];
    } else if (d == "level") {
      if (w.size() != 2) return fail("level NAME");
      if (!out->name.empty()) return fail("a second level line");
      out->name = w[1];
    } else if (d == "mesh") {
      if (w.size() != 3) return fail("mesh NAME FILE.obj");
      if (w[1].size() > 31) return fail("the mesh name \"" + w[1] + "\" is longer than 31 characters");
      if (findMesh(out, w[1])) return fail("a second mesh \"" + w[1] + "\"");
      MeshSource m;
      m.name = w[1];
      m.obj = w[2];
      m.line = number;
      out->meshes.push_back(std::move(m));
    } else if (d == "parent" || d == "layer") {
      if (out->meshes.empty()) return fail(d + " before the first mesh");
      if (w.size() != 3) return fail(d == "parent" ? "parent CHILD PARENT" : "layer N MATERIAL");
      // Goes by position, not by name: the lines belong to the nearest mesh or prop line above
      // them.
      MeshSource& m = out->meshes.back();
      if (d == "parent") {
        m.parents.emplace_back(w[1], w[2]);
      } else {
        std::uint32_t layer = 0;
        if (!layerNumber(w[1], &layer)) return fail("the layer \"" + w[1] + "\" is not 0 to 6");
        m.layers.emplace_back(layer, w[2]);
      }
    } else if (d == "meshshader") {
      if (w.size() != 3) return fail("meshshader MESH NAME");
      // The name is looked up in the list the shader line gives, so that line has to come first,
      // as does the mesh's own line.
      if (out->shader.empty()) return fail("meshshader before the shader line");
      MeshSource* m = findMesh(out, w[1]);
      if (!m) return fail("no mesh \"" + w[1] + "\"");
      if (!m->shaderName.empty()) return fail("a second meshshader line for \"" + w[1] + "\"");
      m->shaderName = w[2];
    } else if (d == "clips" || d == "physics") {
      if (w.size() != 3) return fail(d + " MESH FILE");
      MeshSource* m = findMesh(out, w[1]);
      if (!m) return fail("no mesh \"" + w[1] + "\"");
      (d == "clips" ? m->clips : m->physics) = w[2];
    } else if (d == "constraint") {
      if (w.size() != 5) return fail("constraint point|aim|stretch MESH DRIVEN TARGET");
      if (w[1] != "point" && w[1] != "aim" && w[1] != "stretch") return fail("no constraint kind \"" + w[1] + "\"");
      // Only MESH is looked up here; DRIVEN and TARGET are stored as written.
      if (!findMesh(out, w[2])) return fail("no mesh \"" + w[2] + "\"");
      out->constraints.push_back(ConstraintSource{w[1], w[2], w[3], w[4], number});
    } else if (d == "loadingscreen") {
      if (w.size() != 3) return fail("loadingscreen FLASH MOVIE");
      if (out->loadingScreen.line) return fail("a second loadingscreen line");
      for (const std::string& name : {w[1], w[2]})
        if (name.size() >= kLoadingScreenNameCapacity)
          return fail("the name \"" + name + "\" is longer than " + std::to_string(kLoadingScreenNameCapacity - 1) +
                      " characters");
      // Line numbers start at 1, so a nonzero line marks the directive as given; the test for a
      // second line relies on it.
      out->loadingScreen = {w[1], w[2], number};
    } else if (d == "rendersettings") {
      if (w.size() != 2) return fail("rendersettings FILE");
      if (!out->renderSettings.empty()) return fail("a second rendersettings line");
      out->renderSettings = w[1];
    } else if (d == "minimap") {
      // 15 words are the directive, ten numbers and four pictures: words 1 to 10 fill values,
      // words 11 to 14 fill pictures.
      if (w.size() != 15) return fail("minimap W H CX CY MSX MSY LCX LCY LSX LSY MAP M0 M1 M2");
      if (out->minimap.line) return fail("a second minimap line");
      for (int i = 0; i < 10; ++i) {
        const std::string& s = w[1 + i];
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out->minimap.values[i]);
        if (ec != std::errc() || end != s.data() + s.size()) return fail("\"" + s + "\" is not a number");
      }
      for (int i = 0; i < 4; ++i) out->minimap.pictures[i] = w[11 + i];
      out->minimap.line = number;
    } else if (d == "staticshadows") {
      if (out->shadows.line) return fail("a second staticshadows line");
      StaticShadowSource& shadows = out->shadows;
      // The second word picks the form, and the word count is then checked for that form alone: 7
      // words with a picture, 5 without.
      shadows.image = w.size() > 1 && w[1] == "image";
      if (shadows.image ? w.size() != 7 : w.size() != 5)
        return fail("staticshadows CELL SHADE XZANG YANG or staticshadows image FILE.png MINX MINZ MAXX MAXZ");
      // Both forms end in four numbers. They start at word 3 after "image FILE.png", else at word
      // 1, where they are the cell, the shade and the two angles.
      std::size_t first = shadows.image ? 3 : 1;
      float numbers[4];
      for (std::size_t i = 0; i < 4; ++i) {
        const std::string& s = w[first + i];
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), numbers[i]);
        if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(numbers[i]))
          return fail("\"" + s + "\" is not a number");
      }
      if (shadows.image) {
        shadows.picture = w[2];
        for (int i = 0; i < 4; ++i) shadows.bounds[i] = numbers[i];
        // Strictly above on both axes, so the picture's cells get a width and a depth that are not
        // zero.
        if (!(numbers[2] > numbers[0] && numbers[3] > numbers[1]))
          return fail("staticshadows image takes bounds whose maximum is above their minimum");
      } else {
        shadows.cell = numbers[0];
        shadows.xzAngle = numbers[2];
        shadows.yAngle = numbers[3];
        if (!(shadows.cell > 0)) return fail("staticshadows takes a cell size above 0");
        // The shade is read again from its word as a whole number: "128.5" gets through the float
        // loop above but is refused here.
        if (!smallNumber(w[2], 256, &shadows.shade)) return fail("staticshadows takes a shade from 0 to 255");
      }
      shadows.line = number;
    } else if (d == "occlusionspheres") {
      if (w.size() != 2) return fail("occlusionspheres MESH");
      // The mesh name is not looked up here, so the line may stand above the mesh it names.
      out->occlusionSpheres.push_back({w[1], number});
    } else if (d == "occlusion") {
      // Three words give the cell alone, nine add the six bounds. A count in between is refused
      // rather than taken as partial bounds.
      if (w.size() != 3 && w.size() != 9) return fail("occlusion MESH CELL [MINX MINY MINZ MAXX MAXY MAXZ]");
      OcclusionSource o;
      o.mesh = w[1];
      o.line = number;
      o.bounded = w.size() == 9;
      float numbers[7];
      // Word 2 is the cell and lands in numbers[0]; words 3 to 8 land in numbers[1] to numbers[6],
      // from which the bounds are copied.
      for (std::size_t i = 2; i < w.size(); ++i) {
        const std::string& n = w[i];
        auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), numbers[i - 2]);
        if (ec != std::errc() || end != n.data() + n.size() || !std::isfinite(numbers[i - 2]))
          return fail("\"" + n + "\" is not a number");
      }
      o.cell = numbers[0];
      if (!(o.cell > 0)) return fail("occlusion takes a cell size above 0");
      for (int k = 0; o.bounded && k < 6; ++k) o.bounds[k] = numbers[1 + k];
      // Equal values pass, so the box may be flat along an axis, unlike the bounds of a
      // staticshadows picture.
      for (int k = 0; o.bounded && k < 3; ++k)
        if (!(o.bounds[3 + k] >= o.bounds[k])) return fail("occlusion takes bounds whose maximum is not below their minimum");
      out->occlusion.push_back(std::move(o));
    } else if (d == "volume") {
      std::string why;
      if (!parseVolume(w, &out->volumes.emplace_back(), &why)) return fail(why);
    } else if (d == "marker") {
      std::string why;
      if (!parseMarker(w, &out->markers.emplace_back(), &why)) return fail(why);
    } else if (d == "markertype") {
      std::string why;
      if (!parseMarkerType(w, &out->markerTypes, &why)) return fail(why);
    } else if (d == "markertexts") {
      std::string why;
      if (!parseMarkerTexts(w, number, &out->markerTypes, &why)) return fail(why);
    } else if (d == "path") {
      // The directive and its file make two words and each setting adds a key and a value, so an
      // odd count means a key without its value.
      if (w.size() < 2 || w.size() % 2 != 0) return fail("path FILE [mode M] [wrongway S] [checkpoint K]");
      if (out->race.line) return fail("a second path line");
      out->race.path = w[1];
      for (std::size_t k = 2; k < w.size(); k += 2) {
        const std::string& key = w[k];
        const std::string& s = w[k + 1];
        const char* end = s.data() + s.size();
        // The settings differ in type, so each branch parses into its own field and leaves the
        // result here for the one check after them. A key given twice keeps its last value.
        std::from_chars_result r{};
        if (key == "mode")
          r = std::from_chars(s.data(), end, out->race.mode);
        else if (key == "wrongway")
          r = std::from_chars(s.data(), end, out->race.wrongWayDelay);
        else if (key == "checkpoint")
          r = std::from_chars(s.data(), end, out->race.checkpointEvery);
        else
          return fail("no path setting \"" + key + "\"");
        // Parsing has to reach the end of the word, so "10x" is refused although it starts with a
        // number.
        if (r.ec != std::errc() || r.ptr != end) return fail("\"" + s + "\" is not a number");
      }
      if (out->race.checkpointEvery == 0) return fail("a checkpoint every 0 entries");
      out->race.line = number;
    } else if (d == "lapvolume") {
      if (!out->race.line) return fail("lapvolume before the path line");
      if (w.size() < 2) return fail("lapvolume NAME...");
      // Several lapvolume lines add up, in file order, and the limit below is tested on the total
      // rather than on one line.
      out->race.lapVolumes.insert(out->race.lapVolumes.end(), w.begin() + 1, w.end());
      if (out->race.lapVolumes.size() > kMaxLapVolumes)
        return fail("more than " + std::to_string(kMaxLapVolumes) + " lap volumes");
    } else {
      return fail("no directive \"" + d + "\"");
    }
  }
  // The message begins with the last line read and names the line that opened the block, which is
  // the one to look at.
  if (block) return fail("the block of line " + std::to_string(block->line) + " has no end");
  if (npc) return fail("the npc block of line " + std::to_string(npc->line) + " has no end");
  if (inWater) return fail("the block of line " + std::to_string(out->water.line) + " has no end");
  // Makes the failures below point at the water block instead of the end of the text. Without a
  // water block both lists are empty and the loop does nothing.
  number = out->water.line;
  // Done after all lines are read, so the water block may name meshes defined below it. Shore
  // meshes come second, so a mesh in both lists ends with the shore layer.
  const std::pair<const std::vector<std::string>*, std::uint32_t> waterLayers[] = {
      {&out->water.waterMeshes, kWaterLayer}, {&out->water.shoreMeshes, kShoreLayer}};
  for (const auto& [names, layer] : waterLayers)
    for (const std::string& name : *names) {
      MeshSource* m = findMesh(out, name);
      if (!m) return fail("the water names no mesh \"" + name + "\"");
      // Sets only the default, leaving the mesh's own layer lines in place for the materials they
      // name.
      m->defaultLayer = layer;
    }
  if (out->name.empty()) {
    number = 0;
    return fail("no level line");
  }
  return true;
}

}  // namespace levelc
