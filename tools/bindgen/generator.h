#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/bindgen/description.h"

// Checks the units and the root list against each other and writes the C++
// of the bindings: per unit a header and a source under "bindings/gen/", and
// the root's source. Nothing is written when a check fails.
namespace tools::bindgen {

struct GeneratedFile {
  std::string path;  // relative to the output folder
  std::string text;
};

// Reads a file named relative to the source tree (adapter headers) or to the
// chunks folder (chunk files); false when it cannot.
using FileReader = std::function<bool(const std::string& path, std::string* text)>;

struct Sources {
  std::vector<Unit> units;
  std::optional<Root> root;
  FileReader readSource;
  FileReader readChunk;
};

// False with "file:line: what" in *error.
bool generate(Sources& sources, std::vector<GeneratedFile>* files, std::string* error);

}  // namespace tools::bindgen
