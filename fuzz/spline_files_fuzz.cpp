// Spline files are outside input: any bytes through the text, the tagged and
// the byte reader must end in a curve or a refusal, never a hang, a leak or
// an overrun.
#include <cstdint>
#include <new>

#include "fs/drives/system.h"
#include "fs/streams/file_stream_mem.h"
#include "math/curve/curve.h"
#include "setup/spline/spline_files.h"

namespace {

fs::FILE_STREAM* memoryStream(const std::uint8_t* data, std::size_t size) {
  auto* stream = new (std::nothrow) fs::FILE_STREAM_MEM();
  if (stream && !stream->InitRead(data, size)) {
    stream->Close();
    return nullptr;
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  curve::destroy(wcc::ReadSplineChunked(memoryStream(data, size)));
  curve::destroy(wcc::ReadSplineBytes(memoryStream(data, size)));
  if (size > 0)
    curve::destroy(wcc::ReadSplineText(fs::System::OpenTextReaderOnMemory("fuzz.spl", data, size, nullptr)));
  return 0;
}
