/*
 * Checks two things the image writer and relocator have to agree on. An object may state a
 * condition on the object it points at, through checkLinks, and the relocator has to test it
 * before it changes the image, also when that object is a member of another. A leaf type may ask
 * for more alignment than C++ gives it, and the writer has to place its runs accordingly. Both
 * tests write objects to an image, relocate it in place and look at the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "test_support.h"
#include "tools/image_writer/image_writer.h"

namespace links {

struct Frame {
  static constexpr const char* kRttiName = "links::Frame";
  template <typename F>
  static void fields(F& f) {
    f(&Frame::panes);
  }
  std::uint32_t panes = 0;
};

// A pane of a frame: one the frame has, which only the frame knows.
struct View {
  static constexpr const char* kRttiName = "links::View";
  template <typename F>
  static void fields(F& f) {
    f(&View::frame, &View::pane);
  }
  // Runs while the image still holds stored pointers, so v.frame can't be dereferenced:
  // storedTarget finds the frame's bytes and storedField reads panes out of them. A null frame is
  // refused. With 2 panes, pane 1 passes and pane 2 doesn't.
  static bool checkLinks(const View& v) {
    const std::byte* frame = datacompile::storedTarget(v.frame);
    return frame && v.pane < datacompile::storedField(frame, &Frame::panes);
  }
  Frame* frame = nullptr;
  std::uint32_t pane = 0;
};

struct Window {
  static constexpr const char* kRttiName = "links::Window";
  template <typename F>
  static void fields(F& f) {
    // view comes after id, so its check has to be found at an offset inside Window and not just at
    // the start of an object.
    f(&Window::id, &Window::view);
  }
  std::uint32_t id = 0;
  View view;
};

// A byte whose traits start its runs at 16.
struct Spaced {
  std::uint8_t value;
};

struct Spacing {
  static constexpr const char* kRttiName = "links::Spacing";
  template <typename F>
  static void fields(F& f) {
    f(&Spacing::count, datacompile::counted(&Spacing::bytes, &Spacing::count));
  }
  std::uint32_t count = 0;
  Spaced* bytes = nullptr;
};

}  // namespace links

namespace datacompile {
// Has to come before the registration of Spacing below, since a specialisation must be declared
// before anything uses it.
template <>
struct FieldTraitsCheck<links::Spaced> {
  static constexpr const char* kRttiName = "unsigned char";
  static void write(const links::Spaced& s, const PlatformTraits*, detail::IPlatformWriter& w) { w.write1(&s.value); }
  // C++ would align this one-byte struct to 1; the run's start on a multiple of 16 comes from here
  // alone.
  static int alignment(const PlatformTraits*) { return 16; }
};
}  // namespace datacompile

DATACOMPILE_REGISTER(links::View);
DATACOMPILE_REGISTER(links::Window);
DATACOMPILE_REGISTER(links::Spacing);

namespace {

using datacompile::ImageBuffer;
using datacompile::ImageRelocator;
using datacompile::ImageWriter;

TEST(LinkCheckTest, AnObjectIsCheckedAgainstWhatItPointsAtAlsoAsAMember) {
  links::Frame frame;
  frame.panes = 2;
  // The last pane that fits and the first that doesn't, for a frame with 2.
  for (std::uint32_t pane : {1u, 2u}) {
    for (bool asMember : {false, true}) {
      links::Window window;
      window.view = {&frame, pane};
      ImageWriter writer;
      if (asMember)
        writer.add(&window);
      else
        writer.add(&window.view);
      ImageBuffer image;
      ASSERT_TRUE(writer.write(image));
      // relocate works in place, so a copy is needed to show that a refusal left the bytes alone.
      std::vector<std::byte> before(image.data(), image.data() + image.size());
      sample::ReportCapture reports;
      ImageRelocator r;
      bool fits = pane < frame.panes;
      EXPECT_EQ(r.relocate(image.data(), image.size()), fits) << pane << " " << asMember;
      if (fits) continue;
      EXPECT_EQ(std::memcmp(before.data(), image.data(), image.size()), 0) << "refused before any byte changed";
      ASSERT_EQ(reports.messages().size(), 1u);
      EXPECT_NE(reports.messages()[0].find("an object that disagrees with what it points at"), std::string::npos);
    }
  }
}

TEST(LinkCheckTest, ALeafRunStartsWhereItsTraitsAsk) {
  links::Spaced bytes[3] = {{1}, {2}, {3}};
  links::Spacing spacing{3, bytes};
  const char* label = "x";
  ImageWriter writer;
  // The string gives the image something else to place besides the run, so that an aligned start
  // is less likely to be luck.
  writer.add(&label);
  writer.add(&spacing);
  ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  EXPECT_EQ(writer.offsetOf(&bytes[0]) % 16, 0);
  ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  auto* loaded = r.objectAt<links::Spacing>(static_cast<std::uint64_t>(writer.offsetOf(&spacing)));
  ASSERT_NE(loaded, nullptr);
  // The offset being a multiple of 16 isn't enough: the image's own address has to be one too.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(loaded->bytes) % 16, 0u);
  EXPECT_EQ(loaded->bytes[2].value, 3);
}

}  // namespace
