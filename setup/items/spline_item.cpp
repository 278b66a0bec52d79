#include "setup/items/spline_item.h"

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/items/item_io.h"

namespace gsf2 {

namespace {

struct Option {
  const char* name;
  std::uint32_t bit;
};

constexpr Option kOptions[] = {{"ShowAxes", 0x2},    {"ShowGrad", 0x4},    {"ShowNum", 0x8},
                               {"ShowGrid", 0x10},   {"ShowExtrap", 0x20}, {"SnapToGrid", 0x40},
                               {"FixedWorld", 0x80}, {"ClampWorld", 0x100}, {"FixKP", 0x200},
                               {"LinearFree", 0x400}};

constexpr const char* kColourNames[] = {"axes", "grid", "kp", "skp", "spline", "extrap"};

bool is(const char* keyword, const char* word) { return cstl::compareNoCase(keyword, word) == 0; }

}  // namespace

bool DLG_ITEM_SPLINE::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "Height")) {
    own_.height = reader->ReadInt();
  } else if (is(keyword, "Grid")) {
    for (float& g : own_.grid) g = static_cast<float>(reader->ReadFloat());
  } else if (is(keyword, "FixWorld")) {
    for (float& w : own_.world) w = static_cast<float>(reader->ReadFloat());
    own_.fixWorld = true;
  } else if (is(keyword, "AddSpline")) {
    char name[256];
    if (!items::readQuoted(reader, name, sizeof name)) return false;
    own_.references.push_back(name);
  } else if (is(keyword, "Color")) {
    char name[64];
    if (!reader->ReadKeyword(name, sizeof name)) return false;
    for (int i = 0; i < 6; ++i) {
      if (!is(name, kColourNames[i])) continue;
      std::int32_t value = 0;
      if (!reader->ReadExpression(&value)) return false;
      own_.colours[i] = static_cast<std::uint32_t>(value);
      return true;
    }
    reader->Print(vel::MSG_ERROR, "Undefined keyword");
    return false;
  } else if (is(keyword, "ScaleBase")) {
    char axes[3];
    if (!items::readQuoted(reader, axes, sizeof axes)) return false;
    own_.scaleBase = axes;
    for (char c : own_.scaleBase) {
      if (c == 'X' || c == 'x') own_.creationFlags += 0x100;
      if (c == 'Y' || c == 'y') own_.creationFlags += 0x200;
    }
  } else {
    for (const Option& o : kOptions) {
      if (!is(keyword, o.name)) continue;
      if (reader->ReadInt() != 0) {
        own_.options |= o.bit;
      } else {
        own_.options &= ~o.bit;
      }
      return true;
    }
    return false;
  }
  return true;
}

bool DLG_ITEM_SPLINE::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  if ((own_.height != 0 && !items::writeInts(writer, "Height", &own_.height, 1)) ||
      !items::writeFloats(writer, "Grid", own_.grid, 2) ||
      (own_.fixWorld && !items::writeFloats(writer, "FixWorld", own_.world, 4)))
    return false;
  for (const std::string& name : own_.references)
    if (!items::writeQuoted(writer, "AddSpline", name.c_str())) return false;
  for (int i = 0; i < 6; ++i) {
    // Signed 32-bit decimals, as the reader's expressions take them.
    std::string line = std::string("Color ") + kColourNames[i] + " " +
                       std::to_string(static_cast<std::int32_t>(own_.colours[i]));
    if (!items::writeLine(writer, line.c_str())) return false;
  }
  // Without it the viewer's scaling would be lost on a save.
  if (!own_.scaleBase.empty() && !items::writeQuoted(writer, "ScaleBase", own_.scaleBase.c_str())) return false;
  for (const Option& o : kOptions) {
    bool on = (own_.options & o.bit) != 0;
    // A default-on option that was cleared must stay cleared when read back.
    if (on || (kDefaultOptions & o.bit)) {
      std::string line = std::string(o.name) + (on ? " 1" : " 0");
      if (!items::writeLine(writer, line.c_str())) return false;
    }
  }
  return true;
}

}  // namespace gsf2
