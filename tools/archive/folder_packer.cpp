#include "tools/archive/folder_packer.h"

#include <fnmatch.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tools::archive {

namespace stdfs = std::filesystem;

const Encoding& encodingFor(const PackOptions& options, const std::string& path) {
  for (const PackRule& rule : options.rules)
    if (fnmatch(rule.pattern.c_str(), path.c_str(), FNM_CASEFOLD) == 0) return rule.encoding;
  return options.defaults;
}

bool packFolder(const std::string& folder, const PackOptions& options, ArchiveWriter* writer, std::string* error) {
  std::error_code ec;
  if (!stdfs::is_directory(folder, ec)) {
    *error = "not a folder: " + folder;
    return false;
  }
  stdfs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const stdfs::directory_entry& entry = *it;
    std::string path = stdfs::relative(entry.path(), folder, ec).generic_string();
    if (ec) break;
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (!writer->addFolder(path)) return *error = writer->error(), false;
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      *error = "cannot read " + entry.path().string();
      return false;
    }
    if (!writer->addFile(path, content, encodingFor(options, path))) return *error = writer->error(), false;
  }
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace tools::archive
