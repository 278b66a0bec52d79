#pragma once

#include <string>
#include <vector>

#include "tools/archive/archive_writer.h"

namespace tools::archive {

// Files whose path in the archive matches the pattern (a shell glob, letter
// case ignored, "*" crossing folders) are stored with the rule's encoding.
struct PackRule {
  std::string pattern;
  Encoding encoding;
};

struct PackOptions {
  WriterOptions writer;
  Encoding defaults;
  std::vector<PackRule> rules;  // the first that matches wins
};

const Encoding& encodingFor(const PackOptions& options, const std::string& path);

// Adds every regular file and folder below the host folder; symbolic links
// to folders are not followed.
bool packFolder(const std::string& folder, const PackOptions& options, ArchiveWriter* writer, std::string* error);

}  // namespace tools::archive
