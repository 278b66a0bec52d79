/*
 * Reads one line of a grass or rubbish block, already split into words, into a DecalSource, and
 * checks a finished block for what it cannot do without. The first word picks the rule, and values
 * go through the shared number and range helpers. out->grass has to be set before the lines are
 * parsed, because it decides whether the grass-only names are accepted.
 */
#include "tools/levelc/decal_source.h"

#include <charconv>
#include <cmath>

namespace levelc {

namespace {

// The whole word has to be used up, so "2.5m" is refused, and so is "inf", which from_chars itself
// would take. *out may already be changed when this returns false.
bool number(const std::string& s, float* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*out);
}

bool range(const std::vector<std::string>& w, float* out, std::string* why) {
  if (w.size() != 3) return *why = w[0] + " LO HI", false;
  if (!number(w[1], &out[0]) || !number(w[2], &out[1])) return *why = w[0] + ": not two numbers", false;
  // Equal bounds pass, so "scale 2 2" gives every decal the same value.
  if (out[0] > out[1]) return *why = w[0] + ": LO above HI", false;
  return true;
}

}  // namespace

bool parseDecalLine(const std::vector<std::string>& w, DecalSource* out, std::string* why) {
  const std::string& d = w[0];
  if (d == "ground" || d == "prototype") {
    if (w.size() != 3) return *why = d + (d == "ground" ? " MESH MATERIAL" : " OBJ MATERIAL"), false;
    (d == "ground" ? out->ground : out->prototypes).emplace_back(w[1], w[2]);
    return true;
  }
  if (d == "shader") {
    if (w.size() != 2) return *why = "shader LIST", false;
    out->shader = w[1];
    return true;
  }
  if (d == "scale") return range(w, out->scale, why);
  if (d == "turn") return range(w, out->turn, why);
  if (d == "tint") return range(w, out->tint, why);
  if (d == "seed") {
    if (w.size() != 2) return *why = "seed N", false;
    // The seed is unsigned: "-1" fails to parse, and 4294967296 is out of range.
    auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), out->seed);
    if (ec != std::errc() || end != w[1].data() + w[1].size()) return *why = "seed: \"" + w[1] + "\" is not a number", false;
    return true;
  }
  struct Named {
    const char* name;
    float* value;
    bool grassOnly;
  };
  const Named named[] = {{"density", &out->density, false}, {"cell", &out->cell, true},
                         {"recovery", &out->recovery, true}, {"hold", &out->hold, true},
                         {"distance", &out->distance, true}, {"strength", &out->strength, true}};
  for (const Named& n : named) {
    if (d != n.name) continue;
    if (n.grassOnly && !out->grass) return *why = d + " is a grass line", false;
    if (w.size() != 2 || !number(w[1], n.value) || *n.value < 0)
      return *why = d + " takes one number, not below 0", false;
    // The shared check above lets 0 through, which suits the other names but not a cell's edge.
    if (d == "cell" && *n.value <= 0) return *why = "cell: the size is above 0", false;
    return true;
  }
  return *why = "no " + std::string(out->grass ? "grass" : "rubbish") + " line \"" + d + "\"", false;
}

bool checkDecalSource(const DecalSource& source, std::string* why) {
  if (source.ground.empty()) return *why = "no ground line", false;
  if (source.prototypes.empty()) return *why = "no prototype line", false;
  return true;
}

}  // namespace levelc
