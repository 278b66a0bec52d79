/*
 * Checks the exact bytes that FILE_BIN_WRITER leaves for tagged values, chunks and patches. Each
 * case runs its steps on a new writer over memory, and written() hands back the contents for
 * comparison. An element is a 4-byte tag, a 4-byte payload size and the payload, both numbers in
 * the writer's byte order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fs/streams/file_bin_writer.h"
#include "fs/streams/file_stream_mem.h"

namespace {

using fs::FILE_BIN_WRITER;
using Bytes = std::vector<unsigned char>;

// The bytes a writer over memory leaves after the steps, and where it stands.
Bytes written(int byteOrder, bool align, const std::function<void(FILE_BIN_WRITER&)>& steps,
              std::uint64_t* end = nullptr) {
  // The pointer is kept beside the writer because the bytes are fetched from the memory stream
  // itself. The writer owns that stream, so the copy has to be made before Close.
  auto* memory = new fs::FILE_STREAM_MEM_WRITE(64);
  FILE_BIN_WRITER* w = FILE_BIN_WRITER::create(memory, byteOrder, align);
  steps(*w);
  if (end) *end = w->Tell();
  Bytes bytes(memory->GetFileSize());
  memory->FillMemoryPtr(bytes.data(), 0);
  w->Close();
  return bytes;
}

TEST(BinaryWriterChunkTest, ChunkLayouts) {
  // Byte order 0 is little-endian and 1 big-endian. The size counts what is really stored: "abc"
  // padded to 8 has size 8, and "ab" with no padding has size 3, its terminator included.
  struct Case {
    const char* name;
    int byteOrder;
    bool align;
    std::function<void(FILE_BIN_WRITER&)> steps;
    Bytes bytes;
  } cases[] = {
      {"tagged dword", 0, false, [](FILE_BIN_WRITER& w) { w.WriteTaggedDWord(7, 5); },
       {7, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}},
      {"tagged dword, big-endian", 1, false, [](FILE_BIN_WRITER& w) { w.WriteTaggedDWord(7, 5); },
       {0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 5}},
      {"tagged string padded", 0, false, [](FILE_BIN_WRITER& w) { w.WriteTaggedString(1, "abc", 8); },
       {1, 0, 0, 0, 8, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0}},
      {"tagged string, big-endian", 1, false, [](FILE_BIN_WRITER& w) { w.WriteTaggedString(2, "ab", 0); },
       {0, 0, 0, 2, 0, 0, 0, 3, 'a', 'b', 0}},
      {"empty chunk", 0, false,
       [](FILE_BIN_WRITER& w) {
         fs::CHUNK_MARK mark;
         w.BeginChunk(9, &mark);
         w.EndChunk(mark);
       },
       {9, 0, 0, 0, 0, 0, 0, 0}},
      {"nested chunks", 0, false,
       [](FILE_BIN_WRITER& w) {
         // The outer size is 19: the inner chunk takes 8 + 1 bytes and the tagged word 8 + 2. The
         // outer header is not counted.
         fs::CHUNK_MARK outer, inner;
         w.BeginChunk(1, &outer);
         w.BeginChunk(2, &inner);
         w.WriteByte(0xAA);
         w.EndChunk(inner);
         w.WriteTaggedWord(3, 0x0102);
         w.EndChunk(outer);
       },
       {1, 0, 0, 0, 19, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xAA, 3, 0, 0, 0, 2, 0, 0, 0, 2, 1}},
      {"tagged byte and float", 0, false,
       [](FILE_BIN_WRITER& w) {
         w.WriteTaggedByte(4, 0x7F);
         // 1.0f is 0x3F800000, stored low byte first.
         w.WriteTaggedFloat(5, 1.0f);
       },
       {4, 0, 0, 0, 1, 0, 0, 0, 0x7F, 5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0x80, 0x3F}},
      {"tagged block", 0, false, [](FILE_BIN_WRITER& w) { w.WriteTaggedBlock(6, "xyz", 3, 4); },
       {6, 0, 0, 0, 4, 0, 0, 0, 'x', 'y', 'z', 0}},
      // A patch goes exactly where it is asked, even where the align flag would pad.
      {"patch at an odd place", 0, true,
       [](FILE_BIN_WRITER& w) {
         // The last escape is octal, so \10 is the byte 8.
         w.WriteBuffer("\1\2\3\4\5\6\7\10", 8);
         w.WriteDWordAt(0xA1B2C3D4, 2);
       },
       {1, 2, 0xD4, 0xC3, 0xB2, 0xA1, 7, 8}},
      {"patch, big-endian", 1, false,
       [](FILE_BIN_WRITER& w) {
         w.WriteBuffer("\0\0\0\0\0", 5);
         w.WriteDWordAt(0x01020304, 1);
       },
       {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.byteOrder, c.align, c.steps), c.bytes) << c.name;
}

TEST(BinaryWriterChunkTest, APatchReturnsToWhereTheWriterWas) {
  std::uint64_t end = 0;
  Bytes bytes = written(0, false, [](FILE_BIN_WRITER& w) {
    w.WriteBuffer("abcdefgh", 8);
    EXPECT_EQ(w.WriteDWordAt(0, 0), 4u);
    // Lands at offset 8; had the patch left the writer at 4, it would overwrite the 'e'.
    w.WriteByte('i');
  }, &end);
  EXPECT_EQ(end, 9u);
  EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0, 'e', 'f', 'g', 'h', 'i'}));
}

}  // namespace
