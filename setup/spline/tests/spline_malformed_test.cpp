// Spline files are outside input: every malformed one gives null, and under
// AddressSanitizer nothing leaks or overruns on the way.
#include <gtest/gtest.h>

#include <functional>

#include "fs/tests/message_capture.h"
#include "setup/spline/spline_files.h"
#include "setup/spline/tests/spline_fixture.h"

namespace {

using namespace wcc;

enum class Format { Text, Chunked, Bytes };

struct Case {
  const char* name;
  Format format;
  std::string bytes;
};

const std::uint32_t kChunk = kSplineChunkValue;

// The head of a tagged file, then the curve chunk with what body writes.
std::string bspl(const std::function<void(TioBytes&)>& body, std::uint32_t chunkValue = kChunk,
                 std::uint16_t firstTag = 0x3801) {
  TioBytes t;
  t.dword(firstTag, 0x60000).open(0x4802).text("Spline").close();
  t.open(0x9200, &chunkValue).dword(0x305E, 0x511).dword(0x305D, 12);
  body(t);
  // Closes the curve chunk, so body must close whatever it opened; otherwise this would patch an
  // inner header and leave the curve chunk's end at 0.
  return t.close().str();
}

// A keys chunk claiming count keys, holding the given number of whole keys.
void keys(TioBytes& t, std::uint32_t count, int whole) {
  // Stays open so that a case can add to it; the caller closes it.
  t.open(0x865D, &count);
  for (int i = 0; i < whole; ++i) t.open(0x805B).u32(0).f32(static_cast<float>(i)).f32(1.0f).close();
}

std::vector<Case> cases() {
  // Element ends are offsets from the start of the file, and the head bspl writes takes 53 bytes,
  // so an end of 40 lies before its own element and one of 5000 beyond the data. The huge counts
  // check that a loader does not rely on the number alone: it must fail on the missing keys
  // instead.
  std::vector<Case> c = {
      {"text: N of 0", Format::Text, "0\n\n1 2\n3 4\n5 6\n7 8\n0\n0\n"},
      {"text: N of -1", Format::Text, "-1\n\n1 2\n3 4\n5 6\n7 8\n0\n0\n"},
      {"text: N of 2^31 - 1 on a short file", Format::Text, "2147483647\n\n1 2\n3 4\n5 6\n7 8\n9 10\n"},
      {"text: no count", Format::Text, "\n\n"},
      {"text: a word for a number", Format::Text, "1\n\n1 2\n3 four\n5 6\n7 8\n0\n0\n"},
      {"text: cut before the modes", Format::Text, "1\n\n1 2\n3 4\n5 6\n7 8\n"},
      {"text: one number of a pair", Format::Text, "1\n\n1 2\n3\n5 6\n7 8\n0\n0\n"},
      {"bspl: empty", Format::Chunked, ""},
      {"bspl: a first tag neither version", Format::Chunked, bspl([](TioBytes& t) { keys(t, 1, 1); t.close(); }, kChunk, 0x3802)},
      {"bspl: the wrong chunk value", Format::Chunked, bspl([](TioBytes& t) { keys(t, 1, 1); t.close(); }, 0x1234)},
      {"bspl: no keys chunk", Format::Chunked, bspl([](TioBytes&) {})},
      {"bspl: an element ending before its header", Format::Chunked,
       bspl([](TioBytes& t) { t.u16(0x3060).u32(40).u32(0); })},
      {"bspl: an element ending past its chunk", Format::Chunked,
       bspl([](TioBytes& t) { t.u16(0x3060).u32(5000).u32(0); })},
      {"bspl: a count past the data", Format::Chunked, bspl([](TioBytes& t) { keys(t, 1000, 2); t.close(); })},
      {"bspl: a count of 2^31 - 1", Format::Chunked, bspl([](TioBytes& t) { keys(t, 0x7FFFFFFF, 2); t.close(); })},
      {"bspl: fewer key chunks than the count", Format::Chunked, bspl([](TioBytes& t) {
         keys(t, 3, 2);
         // Two foreign elements and four more bytes bring the key data to 36 + 24 = 60 bytes,
         // above the 54 that three key chunks take. Weighing the size against the count cannot
         // reject it; the loader has to notice that no third key chunk comes.
         t.dword(0x3061, 0).dword(0x3062, 0).u32(0);
         t.close();
       })},
      {"bspl: a short key chunk", Format::Chunked, bspl([](TioBytes& t) {
         keys(t, 2, 1);
         // This key holds 8 of its 12 bytes. The zeros after it make up the room, 18 + 14 + 12 =
         // 44 against the 36 two keys need, so the key chunk's own end must give it away.
         t.open(0x805B).u32(0).f32(1.0f).close().u32(0).u32(0).u32(0);
         t.close();
       })},
      {"bspl: two keys chunks", Format::Chunked, bspl([](TioBytes& t) {
         keys(t, 1, 1);
         t.close();
         keys(t, 1, 1);
         t.close();
       })},
      {"bspl: an unknown kind", Format::Chunked, bspl([](TioBytes& t) {
         // Follows the 0x511 of the head, so the file states two kinds and the later one is
         // unknown.
         t.dword(0x305E, 0x999);
         keys(t, 1, 1);
         t.close();
       })},
      {"bytes: empty", Format::Bytes, ""},
      {"bytes: a first header byte of 1", Format::Bytes, std::string("\1\1\0\1\0\1\0\5\0\6", 10)},
      {"bytes: a third header byte of 1", Format::Bytes, std::string("\0\1\1\1\0\1\0\5\0\6", 10)},
      {"bytes: a fifth header byte of 1", Format::Bytes, std::string("\0\1\0\1\1\1\0\5\0\6", 10)},
      {"bytes: a separator that is not 0", Format::Bytes, std::string("\0\1\0\1\0\1\0\5\2\6", 10)},
      {"bytes: a count past the data", Format::Bytes, std::string("\0\1\0\1\0\5\0\5\0\6", 10)},
  };
  // A bspl cut at every length short of the whole.
  std::string whole = bspl([](TioBytes& t) { keys(t, 2, 2); t.close(); });
  // The whole is 53 + 10 + 36 = 99 bytes, so steps of 7 give 15 cuts, from the empty file to one
  // lacking its last byte. The ends inside still name offsets of the whole file.
  for (std::size_t n = 0; n < whole.size(); n += 7) c.push_back({"bspl: cut short", Format::Chunked, whole.substr(0, n)});
  return c;
}

TEST_F(SplineFiles, MalformedFilesGiveNull) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    root.write("bad", c.bytes);
    MessageCapture messages;
    curve::Curve* loaded = c.format == Format::Text      ? LoadSplineText(at("bad").c_str(), &messages)
                           : c.format == Format::Chunked ? LoadSplineChunked(at("bad").c_str())
                                                         : LoadSplineBytes(at("bad").c_str());
    EXPECT_EQ(loaded, nullptr);
    curve::destroy(loaded);
  }
}

// Shows that the table's cases fail for what each one breaks, not for a mistake in the shared
// builders.
TEST_F(SplineFiles, TheUnbrokenFilesOfTheTableLoad) {
  root.write("good.bspl", bspl([](TioBytes& t) { keys(t, 2, 2); t.close(); }));
  // The fourth header byte is 7 where the saver writes 1, and the file still loads; the table
  // breaks the first, third and fifth only.
  root.write("good.bin", std::string("\0\1\0\7\0\1\0\5\0\6", 10));
  root.write("good.spl", "1\n\n1 2\n3 4\n5 6\n7 8\n0\n0\n");
  CurvePtr chunked(LoadSplineChunked(at("good.bspl").c_str()));
  CurvePtr bytes(LoadSplineBytes(at("good.bin").c_str()));
  CurvePtr text(LoadSplineText(at("good.spl").c_str()));
  ASSERT_NE(chunked.get(), nullptr);
  EXPECT_EQ(chunked->keyCount, 2u);
  ASSERT_NE(bytes.get(), nullptr);
  EXPECT_EQ(bytes->keyCount, 1u);
  ASSERT_NE(text.get(), nullptr);
  EXPECT_EQ(text->keyCount, 2u);
}

TEST_F(SplineFiles, AMissingFileGivesNull) {
  EXPECT_EQ(LoadSplineText(at("none.spl").c_str()), nullptr);
  EXPECT_EQ(LoadSplineChunked(at("none.bspl").c_str()), nullptr);
  EXPECT_EQ(LoadSplineBytes(at("none.bin").c_str()), nullptr);
}

}  // namespace
