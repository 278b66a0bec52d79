// Writes both directory images of a folder: the remote file server's (file
// ids numbered as turboserve numbers them) and the web server's, which is
// served as "/cgi-bin/dir_cache.cgi".
#include <cstdio>
#include <fstream>
#include <vector>

#include "tools/netfs/served_folder.h"

namespace {

bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "netfsdir: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: netfsdir FOLDER TURBO_IMAGE HTTP_IMAGE\n");
    return 2;
  }
  netfs::ServedFolder folder;
  if (!netfs::scanFolder(argv[1], folder)) return 1;
  using fs::async::networking::ImageFormat;
  bool ok = writeFile(argv[2], netfs::writeDirectoryImage(folder.root, ImageFormat::kTurbo)) &&
            writeFile(argv[3], netfs::writeDirectoryImage(folder.root, ImageFormat::kHttp));
  return ok ? 0 : 1;
}
