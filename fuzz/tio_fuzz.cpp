// TIO files (spline files) are outside input: any bytes walked element by
// element, reading each value by its type and skipping to each end, must end
// in refusals, never a hang or an overrun.
#include <cstdint>
#include <cstring>

#include "fs/streams/file_tio_chunk_reader.h"

namespace {

constexpr int kMaxDepth = 64;

void readValue(fs::FILE_TIO_CHUNK_READER& r, std::uint16_t tag) {
  std::uint16_t id = tag & 0x0FFF;
  union {
    std::uint8_t b;
    std::uint16_t w;
    std::uint32_t d;
    float f;
    char text[32];
    unsigned char bytes[12];
    fs::TIO_RECORD16 r16;
    fs::TIO_RECORD20 r20;
    fs::TIO_RECORD24 r24;
    fs::TIO_RECORD40 r40;
  } out;
  switch (tag >> 12) {
    case 1: r.ReadByteValue(id, &out.b); break;
    case 2: r.ReadWordValue(id, &out.w); break;
    case 3: r.ReadDWordValue(id, &out.d); break;
    case 4: r.ReadStringValue(id, out.text, sizeof out.text); break;
    case 5: r.ReadFloatValue(id, &out.f); break;
    case 7: r.ReadType7(id, out.bytes); break;
    case 11: r.ReadTypeB(id, out.bytes); break;
    case 8:
      if (id % 4 == 0) r.ReadRecord16(id, &out.r16);
      if (id % 4 == 1) r.ReadRecord20(id, &out.r20);
      if (id % 4 == 2) r.ReadRecord24(id, &out.r24);
      if (id % 4 == 3) r.ReadRecord40(id, &out.r40);
      break;
    default: break;
  }
}

// Walks the elements up to end; every header read moves the position forward.
void walk(fs::FILE_TIO_CHUNK_READER& r, std::uint64_t end, int depth) {
  while (r.Tell() < end) {
    std::uint64_t start = r.Tell();
    fs::TIO_HEADER header;
    if (!r.ReadHeader(&header) || header.end > end) return;
    if ((header.tag >> 12) == 9 && depth < kMaxDepth) {
      walk(r, header.end, depth + 1);
    } else {
      r.Seek(static_cast<std::int64_t>(start), fs::FS_SEEK_SET);
      readValue(r, header.tag);
    }
    r.Seek(header.end, fs::FS_SEEK_SET);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fs::FILE_TIO_CHUNK_READER* r = fs::FILE_TIO_CHUNK_READER::CreateOnMemory(data, size);
  if (!r) return 0;
  walk(*r, r->GetFileSize(), 0);
  r->Close();
  return 0;
}
