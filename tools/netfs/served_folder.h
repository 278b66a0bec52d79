#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/file_drivers/directory_tree.h"

namespace netfs {

// A host folder as the network file servers offer it: the tree of its
// regular files and folders (symbolic links and files of 4 GiB or more are
// left out) and, by file id, the host path of each file.
struct ServedFolder {
  fs::async::networking::DirectoryNode root;
  std::vector<std::string> hostPaths;  // index = file id
};

// False, reported on standard error, when the folder cannot be read.
bool scanFolder(const std::string& folder, ServedFolder& out);

// The directory image of a tree; names that hold a zero byte are written up to it.
std::vector<std::uint8_t> writeDirectoryImage(const fs::async::networking::DirectoryNode& root,
                                              fs::async::networking::ImageFormat format);

}  // namespace netfs
