// Writes the seeds of the texture record fuzz target: records of each read
// format with exactly the pixel data their levels need.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/codes.h"

namespace {

namespace gpu = platform::gpu;

// Lays out a 12-byte header in the target's input form and fills the pixel data after it with
// 0x5A. The values are copied in the machine's own byte order, the way the target copies them out.
bool write(const std::string& path, std::uint16_t width, std::uint16_t height, gpu::Format format, bool cube,
           std::uint8_t levels, std::size_t bytes) {
  std::vector<std::uint8_t> out(12 + bytes, 0x5A);
  std::uint32_t f = format;
  std::memcpy(&out[0], &width, 2);
  std::memcpy(&out[2], &height, 2);
  std::memcpy(&out[4], &f, 4);
  out[8] = cube ? 1 : 0;
  out[9] = levels;
  out[10] = out[11] = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // The file is closed even after a short write, and a failed close counts as failure too.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string folder = argv[1];
  // The last argument sums the levels. DXT1 at 8x8 takes 32 + 8 + 8 + 8 = 56, since 2x2 and 1x1
  // still fill a block. Each cube face takes 64 + 16 = 80.
  bool ok = write(folder + "/dxt1_mips", 8, 8, gpu::FMT_DXT1, false, 4, 56) &&
            write(folder + "/dxt5", 4, 4, gpu::FMT_DXT5, false, 1, 16) &&
            write(folder + "/argb_cube", 4, 4, gpu::FMT_A8R8G8B8, true, 2, 6 * 80) &&
            write(folder + "/rgb565_odd", 5, 3, gpu::FMT_R5G6B5, false, 3, 30 + 4 + 2) &&
            write(folder + "/chain", 16, 16, gpu::FMT_A8R8G8B8, false, 0, 0);
  return ok ? 0 : 1;
}
