/*
 * Builds NPC records as raw bytes from words of text, with the field layout taken from the game's
 * own record descriptors. kinds() makes a table of the record kinds, each with its version word,
 * size and field offsets, by letting FieldMap visit a blank record. startNpcRecord() picks a kind
 * and must come first; parseNpcField() then looks a field up in that kind and writes its values at
 * the offset found.
 */
#include "tools/levelc/npc_source.h"

#include <charconv>
#include <cstring>
#include <map>

#include "game/npc/npc_records.h"
#include "scene/records/user.h"

namespace levelc {

namespace {

enum class Kind { kFloat, kName, kCurve, kNames };
struct Field {
  Kind kind;
  std::size_t at;
  std::size_t countAt = 0;  // a name list's count
  int size = 0;             // a curve's values, a name list's limit
};

// The described fields of one record by name, as offsets into it.
class FieldMap : public sei::IMPORT_USER {
 public:
  FieldMap(sei::DESCR_BASE* d, const void* record) : IMPORT_USER(d, 0), base_(static_cast<const char*>(record)) {}
  bool visitFloat(const char* name, void* field, int) override { return add(name, {Kind::kFloat, at(field)}); }
  bool visitText(const char* name, void* field, int, int) override { return add(name, {Kind::kName, at(field)}); }
  bool visitCurve(const char* name, void* field, int, int count, int) override {
    return add(name, {Kind::kCurve, at(field), 0, count});
  }
  bool visitNameList(const char* name, void* field, int, int, int limit, void* count) override {
    return add(name, {Kind::kNames, at(field), at(count), limit});
  }
  std::map<std::string, Field> fields;

 private:
  // An offset from the record's start, valid for another record of the same type; it outlives the
  // blank record that fieldsOf() visits.
  std::size_t at(const void* field) const { return static_cast<std::size_t>(static_cast<const char*>(field) - base_); }
  bool add(const char* name, const Field& f) {
    fields[name] = f;
    return true;
  }
  const char* base_;
};

template <typename D>
std::map<std::string, Field> fieldsOf() {
  D descriptor;
  typename D::Record record{};
  FieldMap map(&descriptor, &record);
  descriptor.visit(&map, &record);
  return map.fields;
}

struct KindEntry {
  std::uint32_t versionWord;
  std::size_t size;
  std::map<std::string, Field> fields;
};

template <typename D>
std::pair<std::string, KindEntry> entryOf() {
  D descriptor;
  return {descriptor.name(), {sei::versionWord(descriptor), sizeof(typename D::Record), fieldsOf<D>()}};
}

const std::map<std::string, KindEntry>& kinds() {
  using namespace game::npc;
  // Built at the first call and kept; later calls hand out the same table.
  static const std::map<std::string, KindEntry> table = {
      entryOf<DescrPeopleEIData>(),           entryOf<DescrSeagullEIData>(), entryOf<DescrHidingCarEIData>(),
      entryOf<DescrDogEIData>(),              entryOf<DescrFrogEIData>(),
      entryOf<DescrStandingFishermanEIData>(), entryOf<DescrSittingFishermanEIData>()};
  return table;
}

bool number(const std::string& s, float* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool putName(const std::string& name, std::uint8_t* at, std::string* why) {
  // A name must leave room for its ending zero. The slot is cleared before the copy, so a shorter
  // name leaves no tail of an older one.
  if (name.size() >= static_cast<std::size_t>(game::npc::kNameBytes)) {
    *why = "the name \"" + name + "\" is longer than " + std::to_string(game::npc::kNameBytes - 1) + " bytes";
    return false;
  }
  std::memset(at, 0, game::npc::kNameBytes);
  std::memcpy(at, name.data(), name.size());
  return true;
}

}  // namespace

bool startNpcRecord(const std::string& kind, const std::string& mesh, NpcRecord* out, std::string* why) {
  auto k = kinds().find(kind);
  if (k == kinds().end()) {
    *why = "no record kind \"" + kind + "\"";
    return false;
  }
  out->type = kind;
  out->versionWord = k->second.versionWord;
  out->bytes.assign(k->second.size, 0);
  // The mesh name goes to offset 0, so a record kind in the table has to begin with its name slot.
  // If it is too long, out has already been changed.
  return putName(mesh, out->bytes.data(), why);
}

bool parseNpcField(const std::vector<std::string>& words, NpcRecord* record, std::string* why) {
  // at() throws for a type not in the table, so the record must come from startNpcRecord().
  const KindEntry& kind = kinds().at(record->type);
  auto f = kind.fields.find(words[0]);
  // meshName is refused here because startNpcRecord() has set it.
  if (f == kind.fields.end() || words[0] == "meshName") {
    *why = "no field \"" + words[0] + "\" in a " + record->type + " record";
    return false;
  }
  const Field& field = f->second;
  std::uint8_t* at = record->bytes.data() + field.at;
  const std::size_t values = words.size() - 1;
  switch (field.kind) {
    case Kind::kFloat:
    case Kind::kCurve: {
      std::size_t want = field.kind == Kind::kFloat ? 1 : static_cast<std::size_t>(field.size);
      if (values != want) {
        *why = words[0] + " takes " + std::to_string(want) + (want == 1 ? " number" : " numbers");
        return false;
      }
      // Numbers are stored as they are read, so a bad third number leaves the first two changed.
      for (std::size_t i = 0; i < want; ++i) {
        float v = 0;
        if (!number(words[i + 1], &v)) {
          *why = "\"" + words[i + 1] + "\" is not a number";
          return false;
        }
        std::memcpy(at + i * sizeof v, &v, sizeof v);
      }
      return true;
    }
    case Kind::kName:
      if (values != 1) {
        *why = words[0] + " takes one name";
        return false;
      }
      return putName(words[1], at, why);
    case Kind::kNames: {
      if (values > static_cast<std::size_t>(field.size)) {
        *why = words[0] + " takes at most " + std::to_string(field.size) + " names";
        return false;
      }
      // All slots are cleared, so a list of two names after one of three leaves no third behind.
      // No names at all is accepted and gives a count of 0.
      std::memset(at, 0, static_cast<std::size_t>(field.size) * game::npc::kNameBytes);
      for (std::size_t i = 0; i < values; ++i)
        if (!putName(words[i + 1], at + i * game::npc::kNameBytes, why)) return false;
      // The count is stored after the names, so it stays as it was when one of them is too long.
      auto count = static_cast<std::int32_t>(values);
      std::memcpy(record->bytes.data() + field.countAt, &count, sizeof count);
      return true;
    }
  }
  return false;
}

}  // namespace levelc
