/*
 * Fills a zeroed LoadingScreenEIData from name and text pairs, each name matched to a character
 * array inside the record, and returns the record's bytes as a section.
 */
#include "tools/scene/loading_screen_record.h"

#include <cstring>

#include "game/records/game_world_records.h"
#include "tools/scene/scene_writer.h"

namespace tools::scene {

std::uint32_t loadingScreenVersion() {
  // The shift binds before the |, so a version of 1 and a size of 512 would give 0x00010200.
  return game::DescrLoadingScreenEIData::kVersion << 16 | sizeof(game::LoadingScreenEIData);
}

bool loadingScreenSection(const NamedValues& values, std::vector<std::uint8_t>* out, std::string* why) {
  game::LoadingScreenEIData record{};
  struct Field {
    const char* name;
    char* text;
    bool given = false;
  };
  Field fields[] = {{"flashName", record.flashName}, {"movieName", record.movieName}};
  for (const auto& [name, value] : values) {
    Field* field = nullptr;
    for (Field& f : fields)
      if (name == f.name) field = &f;
    if (!field) return *why = "\"" + name + "\" is no field of a loading screen", false;
    if (field->given) return *why = "\"" + name + "\" is given twice", false;
    // The >= keeps one byte for the ending zero, which the copy below leaves to the zeroed record.
    // With a capacity of 256, 255 characters fit and 256 are refused.
    if (value.size() >= game::LoadingScreenEIData::kNameCapacity)
      return *why = "\"" + name + "\" is longer than " + std::to_string(game::LoadingScreenEIData::kNameCapacity - 1) +
                    " characters",
             false;
    std::memcpy(field->text, value.data(), value.size());
    field->given = true;
  }
  for (const Field& f : fields)
    if (!f.given) return *why = std::string("a loading screen needs \"") + f.name + "\"", false;
  *out = describedRecordSection({}, recordBytes(record));
  return true;
}

}  // namespace tools::scene
