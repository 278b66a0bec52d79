/*
 * Checks that the image loader refuses clip sets whose records contradict their data, and images
 * that are cut short. loads() builds a set from kSource, lets a mutation edit its records in
 * place, writes the blob, undoes the edit and reports whether the loader took the result. An
 * unchanged set has to load first, so that a later refusal can be put down to the mutation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "anim/clip/clip.h"
#include "anim/clip/clip_image.h"
#include "datacompile/writer/image_buffer.h"
#include "tools/animclip/clip_set_builder.h"
#include "tools/animclip/clip_source.h"

namespace {

// Clip x is raw and has a root bone, a channel and root keys; clip y is quantised, with a uniform
// scale that varies. The undo functions below restore keys, rates, durations and the root index as
// literals, so they must change along with this text.
const char kSource[] =
    "bones a b\nchannels c\n"
    "clip x\n duration 1\n rate 2\n keys 3\n rootbone b\n"
    " translation a 0 0 0 1 1 1 2 2 2\n rotation b 1 0 0 0 0 1 0 0 1 0 0 0\n channel c 1 2 3\n"
    " rootkeys 0 0 0 1 0 0 2 0 0\nend\n"
    "clip y\n duration 1\n rate 2\n keys 3\n quantised\n translation a 0 0 0 1 1 1 2 2 2\n"
    " uniformscale b 1 2 3\nend\n";

using Mutation = std::function<void(anim::ClipSet&, anim::ClipUniform& x, anim::ClipUniform& y)>;

// Builds the set, changes it, writes and loads it; the change is undone
// before the set is freed.
bool loads(const Mutation& change, const Mutation& undo) {
  animclip::ClipSetSource source;
  std::string error;
  EXPECT_TRUE(animclip::parseClipSource(kSource, &source, &error)) << error;
  auto built = animclip::buildClipSet(source, &error);
  anim::ClipSet& set = *built->set();
  // The mutations rely on the set's entries standing in source order, x before y, and on both
  // clips being ClipUniform records.
  auto& x = static_cast<anim::ClipUniform&>(*set.entries[0].clip);
  auto& y = static_cast<anim::ClipUniform&>(*set.entries[1].clip);
  change(set, x, y);
  datacompile::ImageBuffer image;
  bool written = built->writeBlob(image);
  // This comes before any return, so the destructor of built meets the records as they were made,
  // including a track pointer that a mutation aimed elsewhere.
  undo(set, x, y);
  // A failed write also returns false, which the callers would take for a refused load; this
  // expectation makes it show as a failure.
  EXPECT_TRUE(written);
  if (!written) return false;
  anim::ClipSet* loaded = anim::loadClipSetImage(image.data(), image.size());
  // The release happens while image still owns the memory. Afterwards loaded is only compared with
  // null.
  if (loaded) anim::releaseClipSetImage(image.data(), image.size());
  return loaded != nullptr;
}

TEST(ClipImageMalformedTest, ClipsWhoseDataTheSamplersWouldOverrunAreRefused) {
  // Real memory that belongs to no block of the set, so the case tests where a pointer leads and
  // not whether it can be read.
  static anim::ClipDataByte outside[64];
  // Carries the track's own pointer from change to undo, which is why those two lambdas capture by
  // reference.
  anim::ClipDataByte* saved = nullptr;
  // Two cases misread the scale of bone b in clip y, encoded as 8 bytes of minimum and range plus
  // 3 codes, 11 bytes. Taken as a quantised vector it would need 24 + 3 × 4 = 36 bytes, and taken
  // as raw floats 3 × 4 = 12, one more than were encoded.
  const struct {
    const char* name;
    Mutation change;
    Mutation undo;
  } cases[] = {
      {"a track with more keys than its clip",
       [](auto&, auto& x, auto&) { x.tracks[0].keys = 4; }, [](auto&, auto& x, auto&) { x.tracks[0].keys = 3; }},
      {"a track with no keys",
       [](auto&, auto& x, auto&) { x.tracks[0].keys = 0; }, [](auto&, auto& x, auto&) { x.tracks[0].keys = 3; }},
      {"a root index past the bones",
       [](auto&, auto& x, auto&) { x.rootIndex = 2; }, [](auto&, auto& x, auto&) { x.rootIndex = 1; }},
      {"a negative root index other than -1",
       [](auto&, auto& x, auto&) { x.rootIndex = -2; }, [](auto&, auto& x, auto&) { x.rootIndex = 1; }},
      {"more keys than the channel and root data hold",
       [](auto&, auto& x, auto&) { x.keyCount = 300; }, [](auto&, auto& x, auto&) { x.keyCount = 3; }},
      // The last block of the run: 8 bytes of header and a byte a key.
      {"a uniform scale read as a vector",
       [](auto&, auto&, auto& y) { y.tracks[1].flags &= ~anim::ClipUniform::kUniformScale; },
       [](auto&, auto&, auto& y) { y.tracks[1].flags |= anim::ClipUniform::kUniformScale; }},
      {"a quantised block read as raw",
       [](auto&, auto&, auto& y) { y.tracks[1].flags &= ~anim::ClipUniform::kQuantised; },
       [](auto&, auto&, auto& y) { y.tracks[1].flags |= anim::ClipUniform::kQuantised; }},
      {"a block outside the set's data",
       [&](auto&, auto& x, auto&) { saved = x.tracks[1].scale, x.tracks[1].scale = outside; },
       [&](auto&, auto& x, auto&) { x.tracks[1].scale = saved; }},
      {"a data run shorter than its blocks",
       [](auto& set, auto&, auto&) { set.dataSize -= 16; }, [](auto& set, auto&, auto&) { set.dataSize += 16; }},
      {"a negative duration",
       [](auto&, auto& x, auto&) { x.duration = -1; }, [](auto&, auto& x, auto&) { x.duration = 1; }},
      {"a duration that is not a number",
       [](auto&, auto& x, auto&) { x.duration = std::nanf(""); }, [](auto&, auto& x, auto&) { x.duration = 1; }},
      {"an endless duration",
       [](auto&, auto&, auto& y) { y.duration = INFINITY; }, [](auto&, auto&, auto& y) { y.duration = 1; }},
      {"a negative key rate",
       [](auto&, auto& x, auto&) { x.rate = -2; }, [](auto&, auto& x, auto&) { x.rate = 2; }},
      {"a key rate that is not a number",
       [](auto&, auto& x, auto&) { x.rate = std::nanf(""); }, [](auto&, auto& x, auto&) { x.rate = 2; }},
      {"a uniform clip recorded as keyed",
       [](auto&, auto& x, auto&) { x.kind = anim::kClipKeyed; }, [](auto&, auto& x, auto&) { x.kind = anim::kClipUniform; }},
  };
  // The control: with nothing changed the same path must succeed, or the refusals below would
  // prove nothing.
  ASSERT_TRUE(loads([](auto&, auto&, auto&) {}, [](auto&, auto&, auto&) {}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // loads() builds a fresh set on each call, so one case can't affect the next.
    EXPECT_FALSE(loads(c.change, c.undo));
  }
}

TEST(ClipImageMalformedTest, TruncatedImagesAreRefused) {
  animclip::ClipSetSource source;
  std::string error;
  ASSERT_TRUE(animclip::parseClipSource(kSource, &source, &error));
  auto built = animclip::buildClipSet(source, &error);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(built->writeBlob(image));
  // The cuts leave nothing, fewer bytes than the four of the root offset, half the image, and all
  // but the last byte. The last two still end in four bytes that can be read as an offset, though
  // not the one written.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, image.size() / 2, image.size() - 1}) {
    SCOPED_TRACE(cut);
    datacompile::ImageBuffer copy;
    // A cut of 0 still allocates one byte, so the loader gets a buffer with storage behind it
    // together with a length of 0.
    ASSERT_TRUE(copy.allocate(cut ? cut : 1, 64));
    std::memcpy(copy.data(), image.data(), cut);
    // The length passed is cut and not copy.size(), which differs from it when cut is 0.
    EXPECT_EQ(anim::loadClipSetImage(copy.data(), cut), nullptr);
  }
}

}  // namespace
