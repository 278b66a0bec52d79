/*
 * Reads the marker type lines of a level text into a MarkerTypesSource and turns that into the
 * bytes of a scene section. The two parsers take one line's words each and collect;
 * markerTypesSection then fills a record that borrows the collected strings and has it written as
 * an image. The source must stay unchanged until that is done.
 */
#include "tools/levelc/marker_types.h"

#include <charconv>

#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"

namespace levelc {

bool parseMarkerType(const std::vector<std::string>& w, MarkerTypesSource* out, std::string* error) {
  if (w.size() < 3) {
    *error = "markertype KEY NAME";
    return false;
  }
  MarkerTypeName item;
  const std::string& s = w[1];
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), item.key);
  // The whole word must be a number: "12x" stops early at x, and 2147483648 is out of range for
  // the key.
  if (ec != std::errc() || end != s.data() + s.size()) {
    *error = "the marker type key \"" + s + "\" is not a 32-bit integer";
    return false;
  }
  item.name = w[2];
  for (std::size_t k = 3; k < w.size(); ++k) item.name += " " + w[k];
  out->names.push_back(std::move(item));
  return true;
}

bool parseMarkerTexts(const std::vector<std::string>& w, std::uint32_t line, MarkerTypesSource* out,
                      std::string* error) {
  if (w.size() != 4) {
    *error = "markertexts TEXT TEXT TEXT";
    return false;
  }
  // The stored line number doubles as the mark that the texts were given, so line must not be 0.
  if (out->textsLine) {
    *error = "a second markertexts line";
    return false;
  }
  for (int k = 0; k < 3; ++k) out->texts[k] = w[1 + k];
  out->textsLine = line;
  return true;
}

bool fillMarkerTypes(const MarkerTypesSource& source, vmrk::VMRKManagerParams* out) {
  for (int k = 0; k < 3; ++k) out->texts[k] = source.texts[k].c_str();
  for (const MarkerTypeName& n : source.names)
    if (!out->menuItems.pushBack(vmrk::MenuItem{n.key, n.name.c_str()})) return false;
  return true;
}

bool markerTypesSection(const MarkerTypesSource& source, std::vector<std::uint8_t>* out, std::string* error) {
  vmrk::VMRKManagerParams record;
  if (!fillMarkerTypes(source, &record)) {
    *error = "no room for the marker type names";
    return false;
  }
  datacompile::ImageWriter writer;
  writer.add(&record);
  if (!tools::scene::imageSection(writer, &record, out)) {
    *error = "the marker type names cannot be written as an image";
    return false;
  }
  return true;
}

}  // namespace levelc
