/*
 * Turns the named values of one "EffectHolder" record into the bytes of a scene section. The
 * values are first checked and split into plain fields, then a record is built whose pointers lead
 * into those fields and local arrays, and the image writer lays it all out. The particle slots are
 * written empty, and their byte positions are returned beside the section numbers that belong in
 * them.
 */
#include "tools/scene/effect_holder_section.h"

#include <charconv>
#include <cstring>
#include <sstream>

#include "gfx/vfx/effects_holder_data.h"
#include "tools/scene/scene_writer.h"

namespace tools::scene {

namespace {

std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(item);
  // getline gives no item after a final comma, so "a," would read as "a" alone. The added empty
  // item lets the callers refuse it. An empty list still has no items.
  if (!list.empty() && list.back() == ',') out.push_back("");
  return out;
}

bool sections(const std::string& list, std::vector<std::uint16_t>* out, std::string* why) {
  for (const std::string& item : items(list)) {
    unsigned v = 0;
    auto [at, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // The whole item must be digits: "12a" stops at the a and is refused, as are a blank, a sign,
    // 0 and anything above 32767.
    if (ec != std::errc() || at != item.data() + item.size() || v == 0 || v > 0x7FFF)
      return *why = "systems=: \"" + item + "\" is no section number", false;
    out->push_back(static_cast<std::uint16_t>(v));
  }
  return true;
}

// Owns the strings the record will point to, so it must outlive the writing of the image.
struct Fields {
  std::string name, group;
  std::vector<std::string> attachments;
  std::vector<std::uint16_t> systems;
};

bool read(const NamedValues& values, Fields* f, std::string* why) {
  bool named = false, grouped = false, attached = false, given = false;
  for (const auto& [key, value] : values) {
    // Picks the flag of the key, or null for an unknown key; the flag then catches a field given
    // twice.
    bool* seen = key == "name" ? &named : key == "group" ? &grouped : key == "attach" ? &attached
               : key == "systems" ? &given : nullptr;
    if (!seen) return *why = "an \"EffectHolder\" record has no field \"" + key + "\"", false;
    if (*seen) return *why = "the field \"" + key + "\" is given twice", false;
    *seen = true;
    if (key == "name") f->name = value;
    if (key == "group") f->group = value;
    if (key == "systems" && !sections(value, &f->systems, why)) return false;
    if (key != "attach") continue;
    for (const std::string& node : items(value)) {
      // The length must stay below the size of the name array, which leaves room for the
      // terminating zero copied later.
      if (node.empty() || node.size() >= vfx::EffectsHolderAttachment::kNameBytes)
        return *why = "attach=: \"" + node + "\" is no node name of 1 to 31 characters", false;
      f->attachments.push_back(node);
    }
  }
  // An empty name= is refused like a missing one, while an empty group is allowed.
  if (f->name.empty()) return *why = "an \"EffectHolder\" record needs a name=", false;
  if (f->systems.size() > vfx::EffectsHolderData::kMaxParticles)
    return *why = "an \"EffectHolder\" record has at most 8 systems", false;
  return true;
}

}  // namespace

// A record that fails the checks leaves the output untouched, since nothing is stored there before
// they pass.
bool effectHolderSection(const NamedValues& values, EffectHolderSection* out, std::string* why) {
  Fields f;
  if (!read(values, &f, why)) return false;
  std::vector<vfx::EffectsHolderAttachment> attachments(f.attachments.size());
  for (std::size_t i = 0; i < attachments.size(); ++i)
    std::memcpy(attachments[i].name, f.attachments[i].c_str(), f.attachments[i].size() + 1);
  // The slots stay empty in the image; the section references go in once
  // every section of the scene has its number.
  std::vector<vfx::AnimDirectionalParamsHandler> handlers(f.systems.size(), vfx::AnimDirectionalParamsHandler{nullptr});
  // The record borrows its pointers from the locals above, so neither the strings nor the vectors
  // may be resized until the offsets have been read.
  vfx::EffectsHolderData record{};
  record.name = f.name.data();
  // A group that is missing or empty becomes a null pointer, not an empty string.
  record.groupName = f.group.empty() ? nullptr : f.group.data();
  record.attachmentCount = static_cast<std::uint32_t>(attachments.size());
  record.attachments = attachments.empty() ? nullptr : attachments.data();
  record.particleCount = static_cast<std::uint32_t>(handlers.size());
  record.particles = handlers.empty() ? nullptr : handlers.data();
  datacompile::ImageWriter writer;
  writer.add(&record);
  if (!attachments.empty()) writer.add(attachments.data(), attachments.size());
  if (!handlers.empty()) writer.add(handlers.data(), handlers.size());
  if (!imageSection(writer, &record, &out->bytes))
    return *why = "the \"EffectHolder\" record \"" + f.name + "\" cannot be written", false;
  // The image closes the stream form.
  const std::size_t image = out->bytes.size() - writer.imageLength();
  out->systems = f.systems;
  // The positions are appended, so those of an earlier use of the same output must go first.
  out->referenceAt.clear();
  // Adds the slot's offset in the image to the start of the image in the section. With 200 bytes
  // and an image of 120, the image starts at 80, and a slot at offset 64 is found at 144. Entry i
  // belongs to systems[i], as there is one handler for each system in the same order.
  for (const vfx::AnimDirectionalParamsHandler& h : handlers)
    out->referenceAt.push_back(static_cast<std::uint32_t>(image + static_cast<std::size_t>(writer.offsetOf(&h))));
  return true;
}

}  // namespace tools::scene
