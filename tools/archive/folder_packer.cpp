/*
 * Walks a host folder recursively and feeds what it finds to an ArchiveWriter, giving each file
 * the encoding of the first rule that matches its archive path. Folders are added in their own
 * right, so empty ones survive. The first error stops the walk and leaves in the writer whatever
 * was added before it.
 */
#include "tools/archive/folder_packer.h"

#include <fnmatch.h>

#include <filesystem>
#include <system_error>

#include "tools/host_file/host_file.h"

namespace tools::archive {

namespace stdfs = std::filesystem;

// The result refers into options, which must outlive it.
const Encoding& encodingFor(const PackOptions& options, const std::string& path) {
  for (const PackRule& rule : options.rules)
    if (fnmatch(rule.pattern.c_str(), path.c_str(), FNM_CASEFOLD) == 0) return rule.encoding;
  return options.defaults;
}

namespace {

// Why an entry that is neither a folder nor a regular file stays out.
const char* whySkipped(const stdfs::directory_entry& entry) {
  std::error_code ec;
  // Links come first because status() follows them; a link to a FIFO falls through and is reported
  // as a FIFO.
  if (entry.is_symlink(ec)) {
    if (!entry.exists(ec)) return "a dangling symbolic link";
    if (entry.is_directory(ec)) return "a symbolic link to a folder, not followed";
  }
  switch (entry.status(ec).type()) {
    case stdfs::file_type::fifo: return "a FIFO";
    case stdfs::file_type::socket: return "a socket";
    case stdfs::file_type::block:
    case stdfs::file_type::character: return "a device";
    default: return "not a regular file";
  }
}

}  // namespace

bool packFolder(const std::string& folder, const PackOptions& options, ArchiveWriter* writer, std::string* error,
                std::vector<std::string>* skipped) {
  std::error_code ec;
  if (!stdfs::is_directory(folder, ec)) {
    *error = "not a folder: " + folder;
    return false;
  }
  const stdfs::path base(folder);
  // The trailing slash keeps /data/game2/x from passing as inside /data/game.
  const std::string inside = stdfs::canonical(base, ec).string() + "/";
  if (ec) {
    *error = "cannot resolve " + folder + ": " + ec.message();
    return false;
  }
  stdfs::recursive_directory_iterator it(base, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const stdfs::directory_entry& entry = *it;
    // Lexically: relative() resolves links and would name a link by its target.
    std::string path = entry.path().lexically_relative(base).generic_string();
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (!writer->addFolder(path)) return *error = writer->error(), false;
      continue;
    }
    if (!entry.is_regular_file(ec)) {
      if (skipped) skipped->push_back(path + ": " + whySkipped(entry));
      ec.clear();
      continue;
    }
    // The file test above follows links, so one reaching this point names a regular file, and its
    // resolved target decides whether it is accepted.
    if (entry.is_symlink(ec)) {
      std::string target = stdfs::canonical(entry.path(), ec).string();
      if (ec || target.compare(0, inside.size(), inside) != 0) {
        *error = entry.path().string() + ": a symbolic link to a file outside " + folder + ", not followed";
        return false;
      }
    }
    std::string content;
    if (std::string why = readHostFile(entry.path().string(), &content); !why.empty()) {
      *error = why;
      return false;
    }
    if (!writer->addFile(path, content, encodingFor(options, path))) return *error = writer->error(), false;
  }
  // Set here when opening the folder or advancing the iterator failed.
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace tools::archive
