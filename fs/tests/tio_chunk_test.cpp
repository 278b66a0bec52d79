/*
 * Checks the element format that the chunk writer produces and the chunk reader takes apart. Apart
 * from some bare forms, an element is a 16-bit tag with the type in its top four bits, a 32-bit
 * end offset counted from the start of the stream, and a payload, all little-endian. Writer tests
 * run their steps through one helper that returns the bytes; reader tests open a reader over such
 * bytes or over malformed ones made by hand. A fake stream near 4 GiB tests the limit of the end
 * offset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fs/streams/file_stream_mem.h"
#include "fs/streams/file_tio_chunk_reader.h"
#include "fs/streams/file_tio_chunk_writer.h"

namespace {

using fs::FILE_TIO_CHUNK_READER;
using fs::FILE_TIO_CHUNK_WRITER;
using Bytes = std::vector<unsigned char>;

// Runs the steps on a writer over a new memory stream and returns the bytes. They are copied out
// before Close, the only cleanup here. An ASSERT inside the steps leaves just the lambda, so the
// code after it still runs.
Bytes written(const std::function<void(FILE_TIO_CHUNK_WRITER&)>& steps) {
  auto* memory = new fs::FILE_STREAM_MEM_WRITE(64);
  FILE_TIO_CHUNK_WRITER* w = FILE_TIO_CHUNK_WRITER::Create(memory);
  steps(*w);
  Bytes bytes(memory->GetFileSize());
  memory->FillMemoryPtr(bytes.data(), 0);
  w->Close();
  return bytes;
}

// Whole outputs are compared, so an extra byte fails too. In the dword case, id 0x05E with type 3
// makes the tag 0x305E, stored as 5E 30, and the end is 2 + 4 + 4 = 10.
TEST(TioChunkTest, WriterLayouts) {
  const unsigned char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    const char* name;
    std::function<void(FILE_TIO_CHUNK_WRITER&)> steps;
    Bytes bytes;
  } cases[] = {
      {"dword", [](FILE_TIO_CHUNK_WRITER& w) { EXPECT_TRUE(w.WriteDWordValue(0x05E, 7)); },
       {0x5E, 0x30, 0x0A, 0, 0, 0, 7, 0, 0, 0}},
      {"byte", [](FILE_TIO_CHUNK_WRITER& w) { w.WriteByteValue(2, 0xAB); }, {2, 0x10, 7, 0, 0, 0, 0xAB}},
      {"word", [](FILE_TIO_CHUNK_WRITER& w) { w.WriteWordValue(3, 0x1234); }, {3, 0x20, 8, 0, 0, 0, 0x34, 0x12}},
      {"float", [](FILE_TIO_CHUNK_WRITER& w) { w.WriteFloatValue(4, 1.0f); },
       {4, 0x50, 10, 0, 0, 0, 0, 0, 0x80, 0x3F}},
      {"empty string", [](FILE_TIO_CHUNK_WRITER& w) { EXPECT_TRUE(w.WriteStringValue(1, "")); },
       {1, 0x40, 7, 0, 0, 0, 0}},
      {"string", [](FILE_TIO_CHUNK_WRITER& w) { w.WriteStringValue(1, "ab"); }, {1, 0x40, 9, 0, 0, 0, 'a', 'b', 0}},
      {"null string", [](FILE_TIO_CHUNK_WRITER& w) { EXPECT_FALSE(w.WriteStringValue(1, nullptr)); }, {}},
      {"raw dword is bare", [](FILE_TIO_CHUNK_WRITER& w) { w.WriteDWordValue(0x405, 7); }, {7, 0, 0, 0}},
      {"type 7", [&](FILE_TIO_CHUNK_WRITER& w) { w.WriteType7(1, twelve); },
       {1, 0x70, 18, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"record with id 0 is bare",
       [](FILE_TIO_CHUNK_WRITER& w) {
         fs::TIO_RECORD16 r = {{1.0f, 0.0f, 0.0f, 2.0f}};
         w.WriteRecord16(0, &r);
       },
       {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
      {"text without terminator", [](FILE_TIO_CHUNK_WRITER& w) { EXPECT_EQ(w.WriteText("hi"), 2u); }, {'h', 'i'}},
      {"nested chunks",
       [](FILE_TIO_CHUNK_WRITER& w) {
         fs::TIO_CHUNK outer, inner;
         // The outer header takes bytes 0 to 9, its value included; the inner one takes 10 to 15
         // and has no value. The byte element fills 16 to 22, so all three end at 23.
         w.BeginChunk(0x9001, &outer, 0x55);
         w.BeginChunk(0x0002, &inner, 0);
         w.WriteByteValue(3, 9);
         w.EndChunk(&inner);
         w.EndChunk(&outer);
         EXPECT_EQ(outer.position, 23u);
       },
       {1, 0x90, 23, 0, 0, 0, 0x55, 0, 0, 0, 2, 0, 23, 0, 0, 0, 3, 0x10, 23, 0, 0, 0, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.steps), c.bytes) << c.name;
}

// The end is an offset, not a length: 100 lead bytes, 10 header bytes and 20 body bytes give 130.
TEST(TioChunkTest, ChunkEndedAt130HoldsItsEndThenItsValue) {
  Bytes bytes = written([](FILE_TIO_CHUNK_WRITER& w) {
    std::vector<unsigned char> lead(100, 0xEE), body(20, 0x11);
    w.Write(lead.data(), lead.size());
    fs::TIO_CHUNK chunk;
    ASSERT_TRUE(w.BeginChunk(0x9007, &chunk, 0xCAFE));
    w.Write(body.data(), body.size());
    ASSERT_TRUE(w.EndChunk(&chunk));
    EXPECT_EQ(chunk.position, 130u);
    // Filling in the end touches the header at 100, and the writer must then stand at the end
    // again, or the next write would land inside the chunk.
    EXPECT_EQ(w.Tell(), 130u);
  });
  ASSERT_EQ(bytes.size(), 130u);
  EXPECT_EQ(Bytes(bytes.begin() + 100, bytes.begin() + 110), (Bytes{7, 0x90, 130, 0, 0, 0, 0xFE, 0xCA, 0, 0}));
}

TEST(TioChunkTest, PatchDWordReturnsToWhereItWas) {
  Bytes bytes = written([](FILE_TIO_CHUNK_WRITER& w) {
    w.WriteDWordValue(1, 0);
    // The payload starts at 6, after the tag and the end, so the patch replaces the value and
    // nothing else.
    EXPECT_TRUE(w.PatchDWord(0x01020304, 6));
    EXPECT_EQ(w.Tell(), 10u);
  });
  EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.end()), (Bytes{4, 3, 2, 1}));
}

// Pretends to stand just below 4 GiB without holding it.
class FarStream : public fs::FILE_STREAM {
 public:
  // The object is gone after this call, so the test reads its count before the writer's Close.
  bool Close() override {
    destroySelf();
    return true;
  }
  // The count is 64 bits wide, so the sum passes 0xFFFFFFFF without wrapping.
  std::uint64_t Tell() override { return 0xFFFFFFF8u + written; }
  std::uint64_t Seek(std::int64_t, int) override { return Tell(); }
  bool IsEOF() override { return true; }
  std::uint64_t GetFileSize() override { return Tell(); }
  bool Flush() override { return true; }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  int ReadString(char*, int, char) override { return 0; }
  // Drops the bytes but reports success, so a refusal comes from the writer's own range check, not
  // from a failed write.
  std::uint64_t Write(const void*, std::uint64_t size) override {
    written += size;
    return size;
  }
  std::uint64_t written = 0;
};

TEST(TioChunkTest, WriterRefusesEndsPast4GiB) {
  auto* far = new FarStream();
  FILE_TIO_CHUNK_WRITER* w = FILE_TIO_CHUNK_WRITER::Create(far);
  // The end would be 0xFFFFFFF8 + 10 = 0x100000002, too large for 32 bits. The refusal must come
  // before the first byte, or half an element would stay in the stream.
  EXPECT_FALSE(w->WriteDWordValue(1, 7));
  EXPECT_EQ(far->written, 0u);
  EXPECT_TRUE(w->WriteByteValue(1, 7));  // end 0xFFFFFFFF still fits
  fs::TIO_CHUNK chunk;
  ASSERT_TRUE(w->BeginChunk(2, &chunk, 0));  // its start still fits, its end cannot
  EXPECT_FALSE(w->EndChunk(&chunk));
  w->Close();
}

// Reads go in the order of the writes, so an element read with a wrong length would break those
// after it too.
TEST(TioChunkTest, RoundTripThroughMemory) {
  const unsigned char twelve[12] = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  fs::TIO_RECORD40 r40 = {{1, 2}, {{3, 4}, {5, 6}, {7, 8}, {9, 10}}, 0};
  fs::TIO_RECORD20 r20 = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0.5f, 0.25f}};
  fs::TIO_RECORD24 r24 = {{1}, {2}};
  fs::TIO_RECORD16 r16 = {{1, 2, 3, 4}};
  Bytes bytes = written([&](FILE_TIO_CHUNK_WRITER& w) {
    fs::TIO_CHUNK chunk;
    w.BeginChunk(0x9801, &chunk, 3);
    w.WriteByteValue(1, 200);
    w.WriteWordValue(2, 60000);
    w.WriteDWordValue(3, 123456789);
    w.WriteFloatValue(4, -2.5f);
    w.WriteStringValue(5, "spline");
    w.WriteType7(6, twelve);
    w.WriteTypeB(7, twelve);
    w.WriteRecord40(8, &r40);
    w.WriteRecord20(9, &r20);
    w.WriteRecord24(10, &r24);
    w.WriteRecord16(11, &r16);
    w.EndChunk(&chunk);
  });
  FILE_TIO_CHUNK_READER* r = FILE_TIO_CHUNK_READER::CreateOnMemory(bytes.data(), bytes.size());
  ASSERT_NE(r, nullptr);
  fs::TIO_HEADER header;
  ASSERT_TRUE(r->ReadHeader(&header));
  EXPECT_EQ(header.tag, 0x9801);
  EXPECT_EQ(header.end, bytes.size());
  EXPECT_EQ(header.value, 3u);
  std::uint8_t b;
  std::uint16_t w16;
  std::uint32_t d;
  float f;
  char text[7];
  unsigned char t7[12], tb[12];
  fs::TIO_RECORD40 o40{};
  fs::TIO_RECORD20 o20{};
  fs::TIO_RECORD24 o24{};
  fs::TIO_RECORD16 o16{};
  EXPECT_TRUE(r->ReadByteValue(1, &b));
  EXPECT_TRUE(r->ReadWordValue(2, &w16));
  EXPECT_TRUE(r->ReadDWordValue(3, &d));
  EXPECT_TRUE(r->ReadFloatValue(4, &f));
  EXPECT_TRUE(r->ReadStringValue(5, text, sizeof text));
  EXPECT_TRUE(r->ReadType7(6, t7));
  EXPECT_TRUE(r->ReadTypeB(7, tb));
  EXPECT_TRUE(r->ReadRecord40(8, &o40));
  EXPECT_TRUE(r->ReadRecord20(9, &o20));
  EXPECT_TRUE(r->ReadRecord24(10, &o24));
  EXPECT_TRUE(r->ReadRecord16(11, &o16));
  EXPECT_TRUE(r->IsEOF());
  EXPECT_EQ(b, 200);
  EXPECT_EQ(w16, 60000);
  EXPECT_EQ(d, 123456789u);
  EXPECT_EQ(f, -2.5f);
  EXPECT_STREQ(text, "spline");
  EXPECT_EQ(std::memcmp(t7, twelve, 12), 0);
  EXPECT_EQ(std::memcmp(tb, twelve, 12), 0);
  // The record was written with pointCount 0; it comes back as 4, the number of points.
  EXPECT_EQ(o40.pointCount, 4);
  EXPECT_EQ(o40.points[3][1], 10.0f);
  EXPECT_EQ(o20.tail[1], 0.25f);
  EXPECT_EQ(o24.second[0], 2);
  EXPECT_EQ(o16.values[3], 4.0f);
  r->Close();
}

TEST(TioChunkTest, ReadOfAnotherTypeFailsAfterTheHeader) {
  Bytes bytes = written([](FILE_TIO_CHUNK_WRITER& w) { w.WriteFloatValue(1, 1.0f); });
  FILE_TIO_CHUNK_READER* r = FILE_TIO_CHUNK_READER::CreateOnMemory(bytes.data(), bytes.size());
  std::uint32_t d;
  EXPECT_FALSE(r->ReadDWordValue(1, &d));
  // The header is used up before the type is found not to match, so the reader stands at the
  // payload and not back at 0.
  EXPECT_EQ(r->Tell(), 6u);
  EXPECT_FALSE(r->ReadDWordValue(1, nullptr));
  r->Close();
}

TEST(TioChunkTest, MalformedElementsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<bool(FILE_TIO_CHUNK_READER&)> read;
  } cases[] = {
      {"truncated header", {1, 0x30, 10, 0}, [](FILE_TIO_CHUNK_READER& r) {
         fs::TIO_HEADER h;
         return r.ReadHeader(&h);
       }},
      {"truncated chunk value", {1, 0x90, 10, 0, 0, 0, 5}, [](FILE_TIO_CHUNK_READER& r) {
         fs::TIO_HEADER h;
         return r.ReadHeader(&h);
       }},
      {"end before payload", {1, 0x30, 3, 0, 0, 0, 7, 0, 0, 0}, [](FILE_TIO_CHUNK_READER& r) {
         // The end 3 lies before the payload at 6; an unsigned 3 - 6 would wrap to a huge size.
         fs::TIO_HEADER h;
         return r.ReadHeader(&h);
       }},
      {"chunk end inside its value", {1, 0x90, 8, 0, 0, 0, 0, 0, 0, 0}, [](FILE_TIO_CHUNK_READER& r) {
         // The end clears the tag and end fields but cuts into the chunk value at 6 to 9.
         fs::TIO_HEADER h;
         return r.ReadHeader(&h);
       }},
      {"end past the stream", {1, 0x30, 11, 0, 0, 0, 7, 0, 0, 0}, [](FILE_TIO_CHUNK_READER& r) {
         fs::TIO_HEADER h;
         return r.ReadHeader(&h);
       }},
      {"dword element too short", {1, 0x30, 8, 0, 0, 0, 7, 0, 9, 9}, [](FILE_TIO_CHUNK_READER& r) {
         // The end leaves two payload bytes for a four-byte value; the two 9s are in the stream
         // but outside the element.
         std::uint32_t d;
         return r.ReadDWordValue(1, &d);
       }},
      {"record element too short", {1, 0x80, 10, 0, 0, 0, 0, 0, 0, 0}, [](FILE_TIO_CHUNK_READER& r) {
         fs::TIO_RECORD16 o;
         return r.ReadRecord16(1, &o);
       }},
      {"string longer than its buffer", {1, 0x40, 11, 0, 0, 0, 'a', 'b', 'c', 'd', 0},
       [](FILE_TIO_CHUNK_READER& r) {
         // Four letters and the terminator need five bytes; the string is refused, not cut.
         char text[4];
         return r.ReadStringValue(1, text, sizeof text);
       }},
      {"string without terminator", {1, 0x40, 9, 0, 0, 0, 'a', 'b', 'c'}, [](FILE_TIO_CHUNK_READER& r) {
         char text[8];
         return r.ReadStringValue(1, text, sizeof text);
       }},
      {"empty string payload", {1, 0x40, 6, 0, 0, 0}, [](FILE_TIO_CHUNK_READER& r) {
         // An empty string still needs one zero byte of payload, so its smallest end is 7.
         char text[8];
         return r.ReadStringValue(1, text, sizeof text);
       }},
  };
  for (const Case& c : cases) {
    FILE_TIO_CHUNK_READER* r = FILE_TIO_CHUNK_READER::CreateOnMemory(c.bytes.data(), c.bytes.size());
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_FALSE(c.read(*r)) << c.name;
    r->Close();
  }
}

// Three letters and the terminator equal the buffer size, the largest string accepted.
TEST(TioChunkTest, StringThatExactlyFillsItsBuffer) {
  Bytes bytes = written([](FILE_TIO_CHUNK_WRITER& w) { w.WriteStringValue(1, "abc"); });
  FILE_TIO_CHUNK_READER* r = FILE_TIO_CHUNK_READER::CreateOnMemory(bytes.data(), bytes.size());
  char text[4];
  EXPECT_TRUE(r->ReadStringValue(1, text, sizeof text));
  EXPECT_STREQ(text, "abc");
  r->Close();
}

TEST(TioChunkTest, OnlyAMemoryReaderReopens) {
  Bytes first = written([](FILE_TIO_CHUNK_WRITER& w) { w.WriteByteValue(1, 1); });
  Bytes second = written([](FILE_TIO_CHUNK_WRITER& w) { w.WriteByteValue(1, 2); });
  FILE_TIO_CHUNK_READER* r = FILE_TIO_CHUNK_READER::CreateOnMemory(first.data(), first.size());
  ASSERT_TRUE(r->ReopenOnMemory(second.data(), second.size()));
  std::uint8_t b = 0;
  EXPECT_TRUE(r->ReadByteValue(1, &b));
  EXPECT_EQ(b, 2);
  r->Close();

  // A reader given a ready-made stream refuses to reopen, even though that stream is in memory
  // too.
  auto* memory = new fs::FILE_STREAM_MEM_CONST(first.data(), first.size());
  FILE_TIO_CHUNK_READER* plain = FILE_TIO_CHUNK_READER::Create(memory);
  EXPECT_FALSE(plain->ReopenOnMemory(second.data(), second.size()));
  EXPECT_EQ(plain->Write("x", 1), 0u);
  plain->Close();
  EXPECT_EQ(FILE_TIO_CHUNK_READER::Create(nullptr), nullptr);
  EXPECT_EQ(FILE_TIO_CHUNK_WRITER::Create(nullptr), nullptr);
}

}  // namespace
