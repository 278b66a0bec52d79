// Writes the seed files of the TIO fuzz target into a folder: files made by
// the project's own writer, with nested chunks and every value type.
#include <cstdint>
#include <string>

#include "fs/streams/file_stream_mem.h"
#include "fs/streams/file_tio_chunk_writer.h"

namespace {

// Runs the steps on a writer over a memory stream, then copies the stream to disk. The steps must
// have ended their chunks by the time they return, because the bytes are saved before the writer
// is closed.
bool save(const std::string& path, void (*steps)(fs::FILE_TIO_CHUNK_WRITER&)) {
  auto* memory = new fs::FILE_STREAM_MEM_WRITE(256);
  fs::FILE_TIO_CHUNK_WRITER* w = fs::FILE_TIO_CHUNK_WRITER::Create(memory);
  if (!w) return false;
  steps(*w);
  // A partly written file counts as a failure, as the byte count must match the whole stream.
  bool saved = memory->SaveToFile(path.c_str()) == memory->GetFileSize();
  w->Close();
  return saved;
}

void values(fs::FILE_TIO_CHUNK_WRITER& w) {
  const unsigned char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  w.WriteByteValue(1, 7);
  w.WriteWordValue(2, 700);
  w.WriteDWordValue(3, 70000);
  w.WriteFloatValue(4, 0.75f);
  w.WriteStringValue(5, "spline");
  w.WriteType7(6, twelve);
  w.WriteTypeB(7, twelve);
}

void nested(fs::FILE_TIO_CHUNK_WRITER& w) {
  fs::TIO_CHUNK file, inner;
  // A chunk takes its full tag, with 9 in the top four bits, by which the target's walk knows to
  // descend. Values are given only the lower 12 bits.
  w.BeginChunk(0x9801, &file, 1);
  w.WriteStringValue(0x802, "name");
  w.BeginChunk(0x9002, &inner, 2);
  fs::TIO_RECORD16 r16 = {{1, 2, 3, 4}};
  fs::TIO_RECORD20 r20 = {{1, 2, 3}, {5, 6}};
  fs::TIO_RECORD24 r24 = {{1}, {2}};
  fs::TIO_RECORD40 r40 = {{1, 2}, {{3, 4}, {5, 6}, {7, 8}, {9, 10}}, 4};
  // The ids 4 to 7 matter: the target picks the record reader by id % 4, so 4 reaches ReadRecord16
  // and 7 reaches ReadRecord40.
  w.WriteRecord16(4, &r16);
  w.WriteRecord20(5, &r20);
  w.WriteRecord24(6, &r24);
  w.WriteRecord40(7, &r40);
  // Chunks end innermost first. The plain values that follow therefore belong to the outer chunk.
  w.EndChunk(&inner);
  values(w);
  w.EndChunk(&file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string folder = argv[1];
  bool ok = save(folder + "/values.tio", values) && save(folder + "/nested.tio", nested);
  return ok ? 0 : 1;
}
