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

// Adds every regular file and folder below the host folder. A file is named
// by its own path, also when it is a symbolic link to a file of the folder; a
// link to a file outside it fails the pack, and links to folders are not
// followed. What is left out (a FIFO, a device, a dangling
// link, a link to a folder) gets a line in skipped, when given.
bool packFolder(const std::string& folder, const PackOptions& options, ArchiveWriter* writer, std::string* error,
                std::vector<std::string>* skipped = nullptr);

}  // namespace tools::archive
