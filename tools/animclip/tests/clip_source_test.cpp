/*
 * Tests the text parser alone, without building or writing a set. One test reads a small valid
 * source and checks the sizes of what was stored; the other runs a table of broken sources and
 * compares the whole error message, line number included.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/animclip/clip_source.h"

namespace {

TEST(ClipSourceTest, ReadsBonesClipsTracksAndEvents) {
  animclip::ClipSetSource s;
  std::string error;
  // "keys" stands before the tracks because their counts are checked against it as they are read;
  // "quantised" only sets a flag and may come last.
  ASSERT_TRUE(animclip::parseClipSource("bones a b\nchannels c\nclip x\n keys 2\n rate 2\n duration 0.5\n"
                                        " translation b 1 2 3\n rotation a 1 0 0 0 0 1 0 0\n channel c 4 5\n"
                                        " event e 0.1 0.1 0.2 0.3\n quantised\nend\n",
                                        &s, &error))
      << error;
  ASSERT_EQ(s.clips.size(), 1u);
  const animclip::ClipSource& c = s.clips[0];
  EXPECT_EQ(c.keys, 2u);
  EXPECT_TRUE(c.quantised);
  // Three values for 2 keys: a constant is kept as one key and not repeated.
  EXPECT_EQ(c.bones[1].translation.values.size(), 3u);
  // Two keys of four components each.
  EXPECT_EQ(c.bones[0].rotation.values.size(), 8u);
  EXPECT_EQ(c.channels[0].size(), 2u);
  ASSERT_EQ(c.events.size(), 1u);
  // Four numbers make two spans, the first a point whose start equals its end.
  EXPECT_EQ(c.events[0].spans.size(), 2u);
}

TEST(ClipSourceTest, MalformedSourcesAreRefusedWithTheirLine) {
  // Parsing stops at the first error, so each text is expected to give exactly one message. Lines
  // count from 1, and a missing "end" is reported at the last line read.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"frames 3\n", "line 1: unknown statement \"frames\""},
      {"bones a\nclip x\nkeys 2\ntranslation a 1 2\nend\n", "line 4: expected 3 or 6 numbers"},
      {"bones a\nclip x\ntranslation a 1 2 3\nend\n", "line 3: \"keys\" must come before the tracks"},
      {"bones a\nclip x\nkeys 1\nrotation b 1 0 0 0\nend\n", "line 4: no bone \"b\""},
      {"bones a\nclip x\nkeys 1\nscale a 1 x 1\nend\n", "line 4: \"x\" is no number"},
      {"bones a\nclip x\nkeys 1\nscale a 1 nan 1\nend\n", "line 4: \"nan\" is no number"},
      {"clip x\nkeys 0\nend\n", "line 2: keys is a whole number from 1 to 65535"},
      {"clip x\nkeys 1.5\nend\n", "line 2: keys is a whole number from 1 to 65535"},
      {"clip x\nend\nbones a\n", "line 3: \"bones\" after the first clip"},
      {"channels c\nclip x\nkeys 2\nchannel c 1\nend\n", "line 4: a channel needs one value a key"},
      {"clip x\nkeys 2\nrootkeys 1 2 3\nend\n", "line 3: root keys need three numbers a key"},
      {"clip x\nevent e 0.5\nend\n", "line 2: an event needs pairs of start and end"},
      {"clip x\nkeys 1\n", "line 2: the last clip has no \"end\""},
      {"clip x\nduration -1\nend\n", "line 2: duration is a number above 0"},
      {"clip x\nduration 0\nend\n", "line 2: duration is a number above 0"},
      {"clip x\nkeys 2\nrate -30\nend\n", "line 3: rate is a number above 0"},
      {"clip x\nrate 0\nend\n", "line 2: rate is a number above 0"},
      {"clip x\nduration inf\nend\n", "line 2: \"inf\" is no number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    animclip::ClipSetSource s;
    std::string error;
    EXPECT_FALSE(animclip::parseClipSource(c.text, &s, &error));
    // Comparing the full string means that a change to the parser's wording has to be made here
    // too.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
