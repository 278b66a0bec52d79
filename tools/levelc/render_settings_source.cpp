/*
 * Reads lighting presets from text by letting the record's own descriptor name the fields. The
 * first field line of a block appends a zeroed record, and the descriptor visits it through
 * FieldMap, which notes each field's kind and address under its name. Later lines of the block
 * look their name up in that map, and store parses the value by kind and writes it straight into
 * the record. Records read before a bad line stay in the output when the parse fails.
 */
#include "tools/levelc/render_settings_source.h"

#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

#include "scene/records/user.h"

namespace levelc {

namespace {

enum class Kind { kFloat, kColor, kInt };
struct Field {
  Kind kind;
  void* at;
};

// The described fields of one record by name, as the descriptor visits them.
class FieldMap : public sei::IMPORT_USER {
 public:
  explicit FieldMap(game::DescrRenderSettingsEIData* d) : IMPORT_USER(d, 0) {}
  bool visitFloat(const char* name, void* field, int) override { return add(name, Kind::kFloat, field); }
  bool visitColor(const char* name, void* field, int) override { return add(name, Kind::kColor, field); }
  bool visitInt32(const char* name, void* field, int) override { return add(name, Kind::kInt, field); }
  // The addresses point into the record visited last and hold only while that record stays where
  // it is.
  std::map<std::string, Field> fields;

 private:
  bool add(const char* name, Kind kind, void* field) {
    fields[name] = {kind, field};
    return true;
  }
};

std::string trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

template <typename T>
bool whole(const std::string& s, T* out, int base = 10) {
  const char* end = s.data() + s.size();
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(s.data(), end, *out);
  else
    r = std::from_chars(s.data(), end, *out, base);
  // Succeeds only when the number takes up the whole string, so "12abc", an empty value and a
  // number out of the type's range all fail.
  return !s.empty() && r.ec == std::errc() && r.ptr == end;
}

bool store(const Field& f, const std::string& value) {
  switch (f.kind) {
    case Kind::kFloat: {
      float v = 0;
      if (!whole(value, &v)) return false;
      std::memcpy(f.at, &v, sizeof v);
      return true;
    }
    case Kind::kInt: {
      std::int32_t v = 0;
      if (!whole(value, &v)) return false;
      std::memcpy(f.at, &v, sizeof v);
      return true;
    }
    case Kind::kColor: {
      std::uint32_t v = 0;
      // from_chars takes no "0x" itself, so the prefix is checked and cut off here; only the
      // lower-case x passes. Fewer digits leave the high bits 0: "0xFF" stores 0x000000FF.
      if (value.size() < 3 || value.compare(0, 2, "0x") != 0 || !whole(value.substr(2), &v, 16)) return false;
      std::memcpy(f.at, &v, sizeof v);
      return true;
    }
  }
  return false;
}

}  // namespace

bool parseRenderSettings(const std::string& text, std::vector<game::RenderSettingsEIData>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  std::uint32_t number = 0;
  bool inBlock = false;
  game::DescrRenderSettingsEIData descriptor;
  FieldMap map(&descriptor);
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    std::string line = trimmed(raw.substr(0, raw.find('#')));
    if (line.empty()) {
      // A comment line does not end a block; an empty one does.
      if (trimmed(raw).empty()) inBlock = false;
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      *error = "line " + std::to_string(number) + ": name = value";
      return false;
    }
    if (!inBlock) {
      out->push_back(game::RenderSettingsEIData{});
      map.fields.clear();
      // The map is filled anew for each block, since push_back may move the records and leave the
      // old addresses dangling. Nothing is appended within a block, so the addresses last until
      // its end.
      descriptor.visit(&map, &out->back());
      inBlock = true;
    }
    // Only the first '=' splits the line. A name given twice in a block keeps its last value.
    std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    auto f = map.fields.find(name);
    if (f == map.fields.end()) {
      *error = "line " + std::to_string(number) + ": no field \"" + name + "\"";
      return false;
    }
    if (!store(f->second, value)) {
      *error = "line " + std::to_string(number) + ": \"" + value + "\" is not a" +
               (f->second.kind == Kind::kColor ? " colour 0xAARRGGBB"
                : f->second.kind == Kind::kInt ? "n integer"
                                               : " number");
      return false;
    }
  }
  return true;
}

}  // namespace levelc
