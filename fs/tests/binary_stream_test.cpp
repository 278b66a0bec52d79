/*
 * Checks the typed reads and writes of FILE_BIN_READER and FILE_BIN_WRITER: alignment, byte order,
 * chunk headers, ownership of the inner stream and failing writes. Most tests run over memory
 * streams and compare both the value and the position afterwards, since a wrong alignment shows in
 * either. The failure tests use a stream that takes no bytes and the system's full device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "fs/streams/file_bin_reader.h"
#include "fs/streams/file_bin_writer.h"
#include "fs/streams/file_stream_mem.h"
#include "fs/streams/file_stream_posix.h"
#include "fs/streams/open_flags.h"

namespace {

using fs::FILE_BIN_READER;
using fs::FILE_BIN_WRITER;

// Each byte equals its own offset, so a value that was read tells where it came from.
const unsigned char kBytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Closes a stream at the end of a test.
template <typename T>
struct Closing {
  T* s;
  ~Closing() {
    // A failed ASSERT leaves the test early and still runs this destructor, possibly with a null
    // stream.
    if (s) s->Close();
  }
  T* operator->() const { return s; }
};

TEST(BinaryReaderTest, TypedReadsAlignOnlyWithTheFlag) {
  // Each case reads one byte first, so the typed read starts at 1. With the flag a dword moves on
  // to 4 and gives 0x07060504, ending at 8; without it bytes 1 to 4 give 0x04030201, ending at 5.
  struct Case {
    bool align;
    int read;  // 2 or 4
    std::uint32_t expected;
    std::uint64_t after;
  } cases[] = {
      {true, 4, 0x07060504, 8},
      {false, 4, 0x04030201, 5},
      {true, 2, 0x0302, 4},
      {false, 2, 0x0201, 3},
  };
  for (const Case& c : cases) {
    Closing<FILE_BIN_READER> r{FILE_BIN_READER::createOnMemory(kBytes, sizeof kBytes, c.align)};
    ASSERT_TRUE(r.s);
    std::uint8_t first;
    EXPECT_EQ(r->ReadByte(&first), 1u);
    std::uint32_t value = 0;
    if (c.read == 4) {
      EXPECT_EQ(r->ReadDWord(&value), 4u);
    } else {
      std::uint16_t w = 0;
      EXPECT_EQ(r->ReadWord(&w), 2u);
      value = w;
    }
    EXPECT_EQ(value, c.expected) << c.align << " " << c.read;
    EXPECT_EQ(r->Tell(), c.after);
  }
}

TEST(BinaryReaderTest, FloatReadsAlignToFour) {
  // From position 1 an unaligned read would take zeros, not the float at offset 4.
  unsigned char data[8] = {0xEE, 0, 0, 0};
  float one = 1.0f;
  std::memcpy(data + 4, &one, 4);
  Closing<FILE_BIN_READER> r{FILE_BIN_READER::createOnMemory(data, sizeof data, true)};
  r->Seek(1, fs::FS_SEEK_SET);
  float f = 0;
  EXPECT_EQ(r->ReadFloat(&f), 4u);
  EXPECT_EQ(f, 1.0f);
}

TEST(BinaryReaderTest, AlignMovesToTheNextMultiple) {
  // A count of zero or less is refused and the position stays. A multiple may lie past the data:
  // from 3, aligning to 16 succeeds although the block has 12 bytes.
  struct Case {
    std::uint64_t at;
    int n;
    bool ok;
    std::uint64_t after;
  } cases[] = {{5, 0, false, 5}, {5, -4, false, 5}, {5, 1, true, 5}, {5, 4, true, 8}, {8, 4, true, 8}, {3, 16, true, 16}};
  for (const Case& c : cases) {
    Closing<FILE_BIN_READER> r{FILE_BIN_READER::createOnMemory(kBytes, sizeof kBytes, false)};
    r->Seek(static_cast<std::int64_t>(c.at), fs::FS_SEEK_SET);
    EXPECT_EQ(r->Align(c.n), c.ok) << c.n;
    EXPECT_EQ(r->Tell(), c.after) << c.n;
  }
}

TEST(BinaryReaderTest, ChunkHeadersAreLittleEndianAndWhole) {
  // Read low byte first, "SECT" becomes 0x54434553 and the size 0x2010. That size is far more than
  // the data left, yet the header is accepted: the read does not compare the two.
  const unsigned char data[] = {'S', 'E', 'C', 'T', 0x10, 0x20, 0, 0, 1, 2, 3, 4, 5, 6, 7};
  Closing<FILE_BIN_READER> r{FILE_BIN_READER::createOnMemory(data, sizeof data, false)};
  fs::CHUNK_HEADER h{};
  ASSERT_TRUE(r->ReadChunkHeader(&h));
  EXPECT_EQ(h.tag, 0x54434553u);
  EXPECT_EQ(h.size, 0x2010u);
  EXPECT_FALSE(r->ReadChunkHeader(&h));  // 7 bytes left
  // The failed read has used up the remaining bytes, so the next one fails as well.
  EXPECT_TRUE(r->IsEOF());
  EXPECT_FALSE(r->ReadChunkHeader(&h));
}

TEST(BinaryReaderTest, ReaderOverMemoryCanBePointedElsewhere) {
  // A null block of size 0 still makes a reader, one that stands at its end until InitRead gives
  // it data.
  Closing<FILE_BIN_READER> r{FILE_BIN_READER::createOnMemory(nullptr, 0, false)};
  ASSERT_TRUE(r.s);
  EXPECT_TRUE(r->IsEOF());
  EXPECT_TRUE(r->InitRead("wxyz", 4));
  EXPECT_EQ(r->GetFileSize(), 4u);
  char b[5] = {};
  EXPECT_EQ(r->Read(b, 4), 4u);
  EXPECT_STREQ(b, "wxyz");
  EXPECT_EQ(r->Write("a", 1), 0u);
  EXPECT_EQ(r->WriteDWord(1), 0u);

  // This reader was given its stream by the caller, so it cannot be pointed at another block.
  Closing<FILE_BIN_READER> over{FILE_BIN_READER::create(new fs::FILE_STREAM_MEM_CONST("ab", 2), false)};
  EXPECT_FALSE(over->InitRead("wxyz", 4));
  EXPECT_EQ(FILE_BIN_READER::create(nullptr, false), nullptr);
}

TEST(BinaryReaderTest, CloseClosesTheInnerStream) {
  // The sanitizer build shows a leak if the inner stream survives.
  FILE_BIN_READER* r = FILE_BIN_READER::createOnMemory(kBytes, sizeof kBytes, false);
  EXPECT_TRUE(r->Close());
  // A plain delete has to release the inner stream too, just as Close does.
  FILE_BIN_READER* deleted = FILE_BIN_READER::create(new fs::FILE_STREAM_MEM_CONST("ab", 2), false);
  delete deleted;
}

std::string written(const std::function<void(FILE_BIN_WRITER*)>& write, int order, bool align,
                    std::uint64_t start = 0) {
  auto* memory = new fs::FILE_STREAM_MEM_WRITE(16);
  // Puts start filler bytes in front so that the writer begins at a chosen offset. The literal
  // holds eight bytes, so start must not exceed 8.
  memory->Write("\xAA\xAA\xAA\xAA\xAA\xAA\xAA\xAA", start);
  FILE_BIN_WRITER* w = FILE_BIN_WRITER::create(memory, order, align);
  write(w);
  std::string out(memory->GetFileSize(), '?');
  memory->FillMemoryPtr(out.data(), 0);
  w->Close();
  // Drops the filler but keeps any padding: a word aligned from 3 comes back as one zero and its
  // two bytes.
  return out.substr(start);
}

TEST(BinaryWriterTest, ByteOrderAndAlignment) {
  struct Case {
    // Expected strings with zeros inside carry an explicit length, because building them from a
    // bare literal would stop at the first zero. The qword at 5 is three padding bytes up to 8
    // plus eight of its own, 11 in all.
    const char* what;
    std::function<void(FILE_BIN_WRITER*)> write;
    int order;
    bool align;
    std::uint64_t start;
    std::string expected;
  } cases[] = {
      {"dword big", [](FILE_BIN_WRITER* w) { w->WriteDWord(0x11223344); }, 1, false, 0, "\x11\x22\x33\x44"},
      {"dword little", [](FILE_BIN_WRITER* w) { w->WriteDWord(0x11223344); }, 0, false, 0, "\x44\x33\x22\x11"},
      {"word big", [](FILE_BIN_WRITER* w) { w->WriteWord(0x1122); }, 1, false, 0, "\x11\x22"},
      {"word aligned at 3", [](FILE_BIN_WRITER* w) { w->WriteWord(0x1122); }, 0, true, 3, std::string("\0\x22\x11", 3)},
      {"dword aligned at 1", [](FILE_BIN_WRITER* w) { w->WriteDWord(1); }, 0, true, 1,
       std::string("\0\0\0\x01\0\0\0", 7)},
      {"qword big", [](FILE_BIN_WRITER* w) { w->WriteQWord(0x0102030405060708ull); }, 1, false, 0,
       "\x01\x02\x03\x04\x05\x06\x07\x08"},
      {"qword aligned at 5", [](FILE_BIN_WRITER* w) { w->WriteQWord(0x0102030405060708ull); }, 0, true, 5,
       std::string("\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01", 11)},
      {"float big", [](FILE_BIN_WRITER* w) { w->WriteFloat(1.0f); }, 1, false, 0, std::string("\x3F\x80\0\0", 4)},
      {"byte never aligns", [](FILE_BIN_WRITER* w) { w->WriteByte(7); }, 1, true, 3, "\x07"},
      {"string keeps its zero", [](FILE_BIN_WRITER* w) { EXPECT_EQ(w->WriteString("ab"), 3u); }, 1, true, 1,
       std::string("ab\0", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.write, c.order, c.align, c.start), c.expected) << c.what;
}

TEST(BinaryWriterTest, ReadsGiveNothingAndNullInnerIsRefused) {
  FILE_BIN_WRITER* w = FILE_BIN_WRITER::create(new fs::FILE_STREAM_MEM_WRITE(8), 0, false);
  char b[4];
  EXPECT_EQ(w->Read(b, 4), 0u);
  EXPECT_EQ(w->ReadString(b, 4, '\n'), 0);
  std::uint32_t d;
  EXPECT_EQ(w->ReadDWord(&d), 0u);
  EXPECT_FALSE(w->Align(0));
  // Any position is a multiple of 1, so this needs no padding.
  EXPECT_TRUE(w->Align(1));
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(FILE_BIN_WRITER::create(nullptr, 0, false), nullptr);
}

// A stream at position 1 that takes no bytes.
struct FullStream : fs::FILE_STREAM {
  bool Close() override {
    // The writer closes its inner stream and does not delete it separately, so the stream has to
    // be made with new.
    delete this;
    return true;
  }
  // Position 1 is what makes padding necessary: Align(4) needs three bytes, and Write accepts
  // none.
  std::uint64_t Tell() override { return 1; }
  std::uint64_t Seek(std::int64_t, int) override { return 1; }
  bool IsEOF() override { return true; }
  std::uint64_t GetFileSize() override { return 1; }
  bool Flush() override { return false; }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  int ReadString(char*, int, char) override { return 0; }
  std::uint64_t Write(const void*, std::uint64_t) override { return 0; }
};

TEST(BinaryWriterTest, AFailedPadFailsTheTypedWrite) {
  FILE_BIN_WRITER* w = FILE_BIN_WRITER::create(new FullStream, 0, true);
  EXPECT_FALSE(w->Align(4));
  EXPECT_EQ(w->WriteDWord(1), 0u);
  EXPECT_EQ(w->WriteQWord(1), 0u);
  EXPECT_TRUE(w->Close());
}

TEST(BinaryWriterTest, AFullDeviceFailsTheWrite) {
  // Linux fails every write to this device for lack of space. OPENEXIST opens the device as it is
  // and creates nothing.
  auto* full = fs::FILE_STREAM_WIN32::Open("/dev/full", fs::OPEN_FILE_WRITE, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(full, nullptr);
  FILE_BIN_WRITER* w = FILE_BIN_WRITER::create(full, 0, true);
  // The error has to show in the result of the write itself, not only at a later flush or Close.
  EXPECT_EQ(w->WriteDWord(1), 0u);
  EXPECT_EQ(w->WriteString("ab"), 0u);
  w->Close();
}

}  // namespace
