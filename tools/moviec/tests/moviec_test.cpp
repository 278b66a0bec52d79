/*
 * Compiles movie descriptions held in strings and checks what the loader makes of the result,
 * along with what is refused on the way. The fixture's path is read, build, pack into a block,
 * store under a dswf/ name and load by that name; a test may stop at one of these steps, alter the
 * built records before packing, or alter the bytes after it. Most tests share the menu description
 * below, so its ids, frames and numbers are the source of the expected values. Tests that use
 * slices allocate a block of the size the loaded root gives and call initInstance before and
 * releaseInstance after. Further groups write the 32-bit layout and the scene form and run the
 * moviec program through the shell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <type_traits>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "datamng/data_management.h"
#include "datacompile/block/block.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_check.h"
#include "gui/swf/named_walks.h"
#include "tools/datafile/tests/loader_fixture.h"
#include "tools/image_writer/image_writer.h"
#include "tools/moviec/movie_builder.h"
#include "tools/moviec/movie_source.h"

namespace {

using moviec::BuiltMovie;
using moviec::MovieSource;
using moviec::Problems;

// A menu: a root movie of two frames over a nested button movie that is
// placed twice, a textured rectangle, a text with its controller.
const char* const kMenu = R"(// the main menu
#define WHITE 0xFFFFFFFF
bounds 0 640 10 480
background 0x80102030
duration 0.05
root menu
shape panel name=panel
  rect 0 0 100 50 0xFF336699 texture=tex/panel.dds uv=0,0,0.5,1
  polygon WHITE 0,0 10,0 10,10 0,10
end
shape dot
  ellipse 5 5 2 3 8 0xFFFF0000
  triangles 0xFF00FF00 0,0,0,0 1,0,1,0 0,1,0,1
end
text title "Main menu" font=Sans size=24 color=0xFFFFFF00 align=4,2 params=1.5,2.5
movie button name=button duration=0.1
  frame label=Idle
    place panel
  frame label=Hot
    place panel multiply=1,0.5,1,1 add=10,0,0,-5
    place dot translate=3,4
end
movie menu name=root
  frame label=Start
    place button translate=10,20
    place title scale=2,3
  frame
    place button translate=10,80 rotate=90
    place dot
end
node menu/title title
controller heading title
)";

// Takes a description through the chain with one helper a step: build, put and load, or
// compileAndLoad for the three in a row. Tests reach the loaded movie through plain pointers while
// handle_ holds the file, so treat an earlier root as gone once handle_ is loaded anew or reset.
class MoviecTest : public datafiletest::LoaderTest {
 protected:
  void TearDown() override {
    // Let go of the movie before the base fixture is torn down. Left to the member's destructor,
    // the handle would be released only after LoaderTest::TearDown had run.
    handle_ = datamng::ExtPointerData();
    LoaderTest::TearDown();
  }

  // Reads and builds a description; a failed step leaves its problems.
  bool build(const std::string& text, BuiltMovie* movie) {
    // The source dies with this call while the movie is used long after it, so a BuiltMovie has to
    // stand without it. The && keeps buildMovie from running over a source that was refused
    // halfway. Nothing here clears problems, so a test that builds several descriptions resets it
    // itself.
    MovieSource source;
    return moviec::readMovieText("test.movie", text, &source, &problems) &&
           moviec::buildMovie(source, movie, &problems);
  }

  // The movie's block as "dswf/NAME.dswf" of the driver, with the texture the menu names.
  void put(const BuiltMovie& movie, const std::string& name = "test",
           const std::function<void(tools::datafile::Block&)>& change = {}) {
    tools::datafile::Block block;
    std::string error;
    // A failed ASSERT returns from this helper only; the calling test goes on and then fails at
    // its load.
    ASSERT_TRUE(moviec::movieBlock(movie, "dswf/" + name + ".dswf", &block, &error)) << error;
    // The change sees the packed block, after movieBlock has filled it, so it can spoil bytes and
    // offsets or swap in another image altogether.
    if (change) change(block);
    tools::datafile::DataFileWriter w;
    w.add(block);
    LoaderTest::put("dswf/" + name + ".dswf", w);
    putRaw("tex/panel.dds", {"tex/panel.dds"});
  }

  swf::FlashInstanceCreationData* load(const std::string& name = "test") {
    // The handle is kept in the fixture before the movie is taken from it, so the returned root
    // has a held file behind it until the next load or TearDown.
    handle_ = datamng::loadNameSync(("dswf/" + name + ".dswf").c_str());
    return swf::loadedMovie(handle_);
  }

  // Null stands for either failure: a refused description leaves its reasons in problems, a
  // refused file leaves them in the log. The built movie is destroyed on return, so the tests look
  // at loaded records, not at the compiler's own.
  swf::FlashInstanceCreationData* compileAndLoad(const std::string& text) {
    BuiltMovie movie;
    if (!build(text, &movie)) return nullptr;
    put(movie);
    return load();
  }

  Problems problems;
  testing_output::LogCapture reports_;
  datamng::ExtPointerData handle_;
};

// Follows next entry times, so entry 0 is the head of the frame's display list. The frame and the
// entry must exist, as neither is checked. In the menu, (0, 0) and (1, 0) both lead to the button.
swf::Movie* nested(swf::FlashInstanceCreationData* root, std::uint32_t frame, int entry) {
  swf::RenderChar* e = root->character->asMovie()->frames[frame].displayList;
  for (int i = 0; i < entry; ++i) e = e->next;
  return e->character->asMovie();
}

TEST_F(MoviecTest, ADescribedMovieLoadsWithItsRecords) {
  swf::FlashInstanceCreationData* root = compileAndLoad(kMenu);
  ASSERT_NE(root, nullptr) << reports_.text();
  EXPECT_EQ(root->bounds.xMin, 0.0f);
  EXPECT_EQ(root->bounds.xMax, 640.0f);
  EXPECT_EQ(root->bounds.yMin, 10.0f);
  EXPECT_EQ(root->bounds.yMax, 480.0f);
  EXPECT_EQ(root->background, 0x80102030u);
  EXPECT_EQ(root->liveInstances, 0u);

  swf::Movie* menu = root->character->asMovie();
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->typeName(), "swf::Movie");
  // The name comes from name=, not from the id: this movie's id is menu, which shows up again
  // below as the path of the first node.
  EXPECT_STREQ(menu->name, "root");
  // The menu gives no duration and takes the description's 0.05, while the button further down
  // keeps its own 0.1.
  EXPECT_FLOAT_EQ(menu->frameDuration, 0.05f);
  ASSERT_EQ(menu->frameCount, 2u);
  EXPECT_STREQ(menu->frames[0].label, "Start");
  // A frame without label= has a null label, not an empty string.
  EXPECT_EQ(menu->frames[1].label, nullptr);

  swf::RenderChar* first = menu->frames[0].displayList;
  ASSERT_NE(first->matrix, nullptr);
  EXPECT_EQ(first->matrix->tx, 10.0f);
  EXPECT_EQ(first->matrix->ty, 20.0f);
  EXPECT_EQ(first->matrix->m00, 1.0f);
  swf::Text* title = first->next->character->asText();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(first->next->matrix->m00, 2.0f);
  EXPECT_EQ(first->next->matrix->m11, 3.0f);
  EXPECT_EQ(first->next->next, nullptr);
  swf::RenderChar* turned = menu->frames[1].displayList;
  // rotate=90 gives m00 = cos 90 = 0, m01 = -sin 90 = -1 and m10 = sin 90 = 1. The sine and cosine
  // are rounded, hence the tolerance.
  EXPECT_NEAR(turned->matrix->m01, -1.0f, 1e-6);
  EXPECT_NEAR(turned->matrix->m10, 1.0f, 1e-6);
  EXPECT_NEAR(turned->matrix->m00, 0.0f, 1e-6);
  EXPECT_EQ(turned->next->matrix, nullptr) << "no transform keeps the parent's";

  EXPECT_STREQ(title->name, "Main menu");
  EXPECT_STREQ(title->fontName, "Sans");
  EXPECT_EQ(title->fontSize, 24.0f);
  EXPECT_EQ(title->color, 0xFFFFFF00u);
  EXPECT_EQ(title->horizontalAlignment, 4);
  EXPECT_EQ(title->verticalAlignment, 2);
  ASSERT_NE(title->style, nullptr);
  // The style holds one item for each number of params=1.5,2.5, in the order written.
  ASSERT_EQ(title->style->capacity, 2u);
  EXPECT_EQ(title->style->items[0], 1.5f);
  EXPECT_EQ(title->style->items[1], 2.5f);
  EXPECT_EQ(title->shared.get(), nullptr);

  swf::Movie* button = first->character->asMovie();
  ASSERT_NE(button, nullptr);
  EXPECT_FLOAT_EQ(button->frameDuration, 0.1f);
  EXPECT_STREQ(button->frames[1].label, "Hot");
  swf::RenderChar* hot = button->frames[1].displayList;
  // Factors are stored in steps of 1/256, so 1 becomes 256 and 0.5 becomes 128. Addends are stored
  // as written, negative ones included.
  EXPECT_EQ(hot->colorTransform->multiply[0], 256);
  EXPECT_EQ(hot->colorTransform->multiply[1], 128);
  EXPECT_EQ(hot->colorTransform->add[0], 10);
  EXPECT_EQ(hot->colorTransform->add[3], -5);
  // A placement without multiply= still gets a colour transform, filled with the neutral 256. It
  // cannot be left null, since the loader refuses an entry that lacks one.
  EXPECT_EQ(button->frames[0].displayList->colorTransform->multiply[3], 256);

  swf::Shape* panel = hot->character->asShape();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->simpleShapeCount, 2u);
  const swf::Shape::SimpleShape& rect = panel->simpleShapes[0];
  EXPECT_EQ(rect.color, 0xFF336699u);
  ASSERT_EQ(rect.triangleCount, 2u);
  // Vertex 2 is the rectangle's far corner (x1, y1) = (100, 50), and it takes the second uv pair,
  // (0.5, 1).
  EXPECT_EQ(rect.vertices[2].x, 100.0f);
  EXPECT_EQ(rect.vertices[2].y, 50.0f);
  EXPECT_EQ(rect.vertices[2].u, 0.5f);
  EXPECT_EQ(rect.vertices[2].v, 1.0f);
  ASSERT_NE(rect.texture, nullptr);
  EXPECT_STREQ(rect.texture->handle.getName(), "tex/panel.dds");
  EXPECT_EQ(text(rect.texture->handle), "bytes of tex/panel.dds");
  EXPECT_EQ(panel->simpleShapes[1].texture, nullptr);
  EXPECT_EQ(panel->simpleShapes[1].triangleCount, 2u) << "a square fans into two";

  swf::Shape* dot = hot->next->character->asShape();
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->name, nullptr);
  // An ellipse gives one triangle a segment, here 8. Vertex 1 is the rim point at angle 0, so its
  // x is cx + rx = 5 + 2 = 7.
  EXPECT_EQ(dot->simpleShapes[0].triangleCount, 8u);
  EXPECT_NEAR(dot->simpleShapes[0].vertices[1].x, 7.0f, 1e-6);

  // The description has one node line but the movie has two nodes: the root's own is put in front,
  // with the id as its path.
  ASSERT_EQ(root->nodes.count(), 2u);
  EXPECT_STREQ(root->nodes.head()->path, "menu");
  EXPECT_EQ(root->nodes.head()->character, menu);
  EXPECT_STREQ(root->nodes.tail()->path, "menu/title");
  EXPECT_EQ(root->nodes.tail()->character, title);
  ASSERT_EQ(root->controllers.count(), 1u);
  EXPECT_STREQ(root->controllers.head()->name, "heading");
  EXPECT_EQ(root->controllers.head()->target, title);
}

// The offsets add up slice by slice along the walk: a movie takes 32 bytes and a shape 16, which
// gives 0, 32, 64, 80 and 96. Button, panel and dot are each placed twice, yet a second placement
// adds nothing, so the block ends right after the title's slice.
TEST_F(MoviecTest, EveryCharacterHasOneSliceInsideTheBlock) {
  swf::FlashInstanceCreationData* root = compileAndLoad(kMenu);
  ASSERT_NE(root, nullptr) << reports_.text();
  swf::Movie* menu = root->character->asMovie();
  swf::Movie* button = nested(root, 0, 0);
  EXPECT_EQ(nested(root, 1, 0), button) << "both placements are one character";
  swf::Text* title = menu->frames[0].displayList->next->character->asText();
  swf::Shape* panel = button->frames[0].displayList->character->asShape();
  swf::Shape* dot = button->frames[1].displayList->next->character->asShape();
  // The walk from the root, each character once: menu, button, panel, dot, title.
  EXPECT_EQ(menu->instanceOffset, 0);
  EXPECT_EQ(button->instanceOffset, 32);
  EXPECT_EQ(panel->instanceOffset, 64);
  EXPECT_EQ(dot->instanceOffset, 80);
  EXPECT_EQ(title->instanceOffset, 96);
  EXPECT_EQ(root->instanceBlockSize, 96 + sizeof(swf::TextSlice));
}

TEST_F(MoviecTest, InstancesStartStoppedAndShareTheSlicesOfOneCharacter) {
  swf::FlashInstanceCreationData* root = compileAndLoad(kMenu);
  ASSERT_NE(root, nullptr) << reports_.text();
  // The slices live in this buffer, not in the loaded records. The reference s below points into
  // it, so the vector must not be resized while s is in use.
  std::vector<std::byte> block(root->instanceBlockSize);
  swf::Movie* menu = root->character->asMovie();
  menu->initInstance(block.data());
  swf::Movie* button = nested(root, 0, 0);
  // Only the root was initialised by hand; the button's slice is set up because the call goes down
  // into nested movies. The release at the end reaches it the same way.
  swf::MovieSlice& s = button->slice(block.data());
  EXPECT_EQ(s.initialised, 1);
  EXPECT_EQ(s.playing, 0);
  EXPECT_EQ(s.currentFrame, 0);
  EXPECT_FLOAT_EQ(s.frameDuration, 0.1f);
  // Playing one placement plays the other: one slice serves both.
  s.playing = 1;
  EXPECT_EQ(nested(root, 1, 0)->slice(block.data()).playing, 1);
  menu->releaseInstance(block.data());
  EXPECT_EQ(s.initialised, 0);
  EXPECT_EQ(menu->slice(block.data()).initialised, 0);
}

// The search goes by name, not by id: panel and button have a name=, the title is found by its
// initial text, and the dot has neither. The setters return false both for a name that is not
// found and for a character that is not a text.
TEST_F(MoviecTest, FindByNameSearchesEveryFrameAndNeverFindsTheUnnamed) {
  swf::FlashInstanceCreationData* root = compileAndLoad(kMenu);
  ASSERT_NE(root, nullptr) << reports_.text();
  std::vector<std::byte> block(root->instanceBlockSize);
  swf::Movie* menu = root->character->asMovie();
  menu->initInstance(block.data());
  // The panel shows in the button's frames only, the dot only in frame 1 of each.
  swf::Charaster* panel = menu->findByName(block.data(), "panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(panel->asShape(), nullptr);
  EXPECT_EQ(menu->findByName(block.data(), "root"), menu);
  EXPECT_EQ(swf::findMovie(*menu, block.data(), "button"), nested(root, 0, 0));
  EXPECT_EQ(swf::findMovie(*menu, block.data(), "panel"), nullptr) << "a shape is no movie";
  EXPECT_EQ(menu->findByName(block.data(), "Panel"), nullptr) << "names compare exactly";
  EXPECT_EQ(menu->findByName(block.data(), ""), nullptr);
  EXPECT_EQ(menu->findByName(block.data(), nullptr), nullptr);
  EXPECT_EQ(menu->findByName(block.data(), "dot"), nullptr) << "the dot's id is no name";

  swf::Text* title = swf::findText(*menu, block.data(), "Main menu");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(swf::setTextColor(*menu, block.data(), "Main menu", 0xFF00FF00u));
  EXPECT_EQ(title->slice(block.data()).color, 0xFF00FF00u);
  // Set up with the instance, a text starts as its record's name.
  EXPECT_STREQ(swf::getText(*menu, block.data(), "Main menu"), "Main menu");
  EXPECT_FALSE(swf::setTextColor(*menu, block.data(), "button", 0));
  cstl::RefPtr<cstl::RefObject> shared(new cstl::RefObject);
  EXPECT_TRUE(swf::setSharedObject(*menu, block.data(), "Main menu", shared.get()));
  EXPECT_EQ(title->shared.get(), shared.get());
  EXPECT_FALSE(swf::setSharedObject(*menu, block.data(), "nothing", shared.get()));
  // The shared object hangs on the text's record, not on its slice in the block, so it is dropped
  // here by hand while the record is still loaded.
  title->shared.reset();
  EXPECT_TRUE(swf::setText(*menu, block.data(), "Main menu", "Start"));
  EXPECT_STREQ(swf::getText(*menu, block.data(), "Main menu"), "Start");
  // The wide text takes the place of the 8-bit "Start", and getText then answers with an empty
  // string, not with null or the old text.
  EXPECT_TRUE(swf::setTextWide(*menu, block.data(), "Main menu", u"Wide"));
  EXPECT_STREQ(swf::getText(*menu, block.data(), "Main menu"), "") << "no 8-bit text after a wide one";
  EXPECT_TRUE(swf::setTextAlignment(*menu, block.data(), "Main menu", 1, 2));
  EXPECT_FALSE(swf::setText(*menu, block.data(), "button", "x")) << "a movie is no text";
  EXPECT_FALSE(swf::setTextWide(*menu, block.data(), "nothing", u"x"));
  EXPECT_FALSE(swf::setTextAlignment(*menu, block.data(), "nothing", 0, 0));
  EXPECT_FALSE(swf::setTextFont(*menu, block.data(), "nothing", nullptr));
  menu->releaseInstance(block.data());
}

TEST_F(MoviecTest, HitTestsAnswerTheTopmostCharacterOfTheCurrentFrame) {
  swf::FlashInstanceCreationData* root = compileAndLoad(kMenu);
  ASSERT_NE(root, nullptr) << reports_.text();
  std::vector<std::byte> block(root->instanceBlockSize);
  swf::Movie* menu = root->character->asMovie();
  menu->initInstance(block.data());
  swf::Movie* button = nested(root, 0, 0);
  swf::Shape* panel = button->frames[0].displayList->character->asShape();
  swf::Shape* dot = button->frames[1].displayList->next->character->asShape();
  // The hit areas are read from the slices, so the test writes them by hand. Both hold (50, 50),
  // but (10, 10) lies in the panel's alone. The button's translate=10,20 is not added to them:
  // shifted by it, the dot would start at (50, 60) and miss (50, 50).
  panel->slice(block.data()) = {0, 0, 100, 100};
  dot->slice(block.data()) = {40, 40, 60, 60};
  EXPECT_EQ(menu->hitTest(50, 50, block.data()), panel) << "frame 0 of the button shows the panel only";
  // Frame 1 lists the panel first and the dot second; the later entry is drawn over the earlier
  // one and so wins the hit.
  button->slice(block.data()).currentFrame = 1;
  EXPECT_EQ(menu->hitTest(50, 50, block.data()), dot) << "the dot lies on top";
  EXPECT_EQ(menu->hitTest(10, 10, block.data()), panel);
  EXPECT_EQ(menu->hitTest(200, 10, block.data()), nullptr);
  menu->releaseInstance(block.data());
}

// The label controller is an additional record in the image that is not linked into the root's
// list. The count therefore stays at the one controller of the description, and "labels" names no
// character.
TEST_F(MoviecTest, ALabelControllerLoadsAndChangesNothing) {
  BuiltMovie movie;
  ASSERT_TRUE(build(kMenu, &movie)) << reports_.text();
  swf::LabelControllerData label;
  label.name = "labels";
  label.target = movie.texts[0].get();
  // The menu's image with the label controller beside its root.
  datacompile::ImageWriter writer;
  // Vertices are reached by a bare pointer that does not tell its length, so each array is added
  // with its count, three vertices a triangle.
  for (const auto& s : movie.shapes)
    for (std::uint32_t i = 0; i < s->simpleShapeCount; ++i)
      writer.add(s->simpleShapes[i].vertices, 3 * s->simpleShapes[i].triangleCount);
  for (const auto& m : movie.movies) writer.add(m.get());
  for (const auto& s : movie.shapes) writer.add(s.get());
  writer.add(movie.texts[0].get());
  writer.add(&label);
  writer.add(&movie.root);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  // put has already packed the movie the usual way; this replaces the bytes with the image written
  // above. The root offset and the texture's reference must come from the same writer, because
  // they are positions in its image.
  put(movie, "test", [&](tools::datafile::Block& b) {
    b.data.assign(reinterpret_cast<const std::uint8_t*>(image.data()),
                  reinterpret_cast<const std::uint8_t*>(image.data()) + image.size());
    b.rootOffset = static_cast<std::uint32_t>(writer.offsetOf(&movie.root));
    b.references = {{static_cast<std::uint32_t>(writer.offsetOf(movie.textures[0].first)), "tex/panel.dds"}};
    std::int64_t at = writer.offsetOf(&label);
    // Checks that the label really was written; without this the test would also pass on an image
    // that leaves it out.
    ASSERT_GE(at, 0);
  });
  swf::FlashInstanceCreationData* root = load();
  ASSERT_NE(root, nullptr) << reports_.text();
  EXPECT_EQ(root->controllers.count(), 1u);
  std::vector<std::byte> block(root->instanceBlockSize);
  root->character->initInstance(block.data());
  EXPECT_EQ(root->character->findByName(block.data(), "labels"), nullptr);
  root->character->releaseInstance(block.data());
}

// A shape part holds at most 1024 triangles, and the builder cuts longer ones. The 1025 listed
// triangles become 1024 + 1 and the ellipse's 2049 segments become 1024 + 1024 + 1, five parts in
// the order written; the remainder of the first is not filled up from the second.
TEST_F(MoviecTest, PartsPastTheDrawsLimitAreSplit) {
  std::string text = "root m\nshape big name=big\n  triangles 0xFF000000";
  for (int t = 0; t < 1025; ++t) text += " 0,0 1,0 0,1";
  text += "\n  ellipse 0 0 1 1 2049 0xFFFFFFFF\nend\nmovie m\n  frame\n    place big\nend\n";
  swf::FlashInstanceCreationData* root = compileAndLoad(text);
  ASSERT_NE(root, nullptr) << reports_.text();
  swf::Shape* big = root->character->asMovie()->frames[0].displayList->character->asShape();
  ASSERT_EQ(big->simpleShapeCount, 5u);
  const std::uint32_t expected[] = {1024, 1, 1024, 1024, 1};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(big->simpleShapes[i].triangleCount, expected[i]) << i;
}

TEST_F(MoviecTest, TheOutputIsDeterministic) {
  std::vector<std::vector<std::uint8_t>> files;
  // Each round reads, builds and packs from scratch, so an output that depended on where records
  // happen to lie in memory could show up as a difference.
  for (int i = 0; i < 2; ++i) {
    BuiltMovie movie;
    ASSERT_TRUE(build(kMenu, &movie)) << reports_.text();
    tools::datafile::Block block;
    std::string error;
    ASSERT_TRUE(moviec::movieBlock(movie, "dswf/menu.dswf", &block, &error)) << error;
    tools::datafile::DataFileWriter w;
    w.add(block);
    // The reference from emplace_back is used up within this statement, so the vector may move its
    // elements in the next round.
    ASSERT_TRUE(w.write(&files.emplace_back()));
  }
  EXPECT_EQ(files[0], files[1]);
}

TEST_F(MoviecTest, BadDescriptionsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // Each problem is looked for as a part of the first reported line, so a case may leave out the
  // position or the end of the message. In the rotate=x case the character t is not defined
  // either, yet the bad value comes first: values are checked on reading a line, before ids are
  // resolved.
  const Case cases[] = {
      {"root m\nmovie m\n frame\nend\nsprite x\n", "test.movie(5): unknown record \"sprite\""},
      {"root m\nmovie m\n  frame\n  place ghost\nend\n", "test.movie(4): unknown character \"ghost\""},
      {"root m\nmovie m\nend\n", "test.movie(2): movie \"m\" has no frames"},
      {"root m\nmovie m\n frame\n place n\nend\nmovie n\n frame\n place m\nend\n", "contains itself"},
      {"movie m\n frame\nend\n", "no root movie"},
      {"root m\nmovie m\n frame\nend\nshape s\n rect 0 0 1 1 red\nend\n", "test.movie(6): bad colour \"red\""},
      {"root m\nmovie m\n frame\nend\ntext t \"open\n", "test.movie(5): "},
      {"root m\nmovie m\n frame\n", "has no \"end\""},
      {"root m\nmovie m duration=0\n frame\nend\n", "test.movie(2): bad duration \"0\""},
      {"root m\nmovie m\n frame\n place t rotate=x\nend\n", "test.movie(4): bad placement value"},
      {"root m\nmovie m\n frame\nend\nmovie m\n frame\nend\n", "test.movie(5): \"m\" is defined twice"},
      {"root m\nmovie m\n frame\nend\ncontroller c m\n", "test.movie(5): controller \"c\" names no text"},
      {"root m\nmovie m\n frame\nend\nshape s\n polygon 0xFF000000 0,0 1,1\nend\n", "fewer than three points"},
      {"root m\nmovie m\n frame\nend\nshape s\n triangles 0xFF000000 0,0 1,1\nend\n", "three a triangle"},
  };
  for (const Case& c : cases) {
    // Start with an empty list, or lines()[0] would still be the first case's problem.
    problems = Problems();
    BuiltMovie movie;
    EXPECT_FALSE(build(c.text, &movie)) << c.text;
    ASSERT_FALSE(problems.empty()) << c.text;
    EXPECT_NE(problems.lines()[0].find(c.problem), std::string::npos) << problems.lines()[0];
  }
}

// Each case builds the valid menu and spoils one thing, to show that the loader does its own
// checks and does not rely on the compiler. change works on the records before they are packed,
// blockChange on the bytes afterwards.
TEST_F(MoviecTest, MalformedMoviesAreRefused) {
  using Change = std::function<void(BuiltMovie&)>;
  using BlockChange = std::function<void(tools::datafile::Block&)>;
  struct Case {
    const char* what;
    Change change;
    BlockChange blockChange;
    // Null when the wording is left open; the case then only needs the load to fail and something
    // to be logged.
    const char* report;
  };
  auto menu = [](BuiltMovie& m) { return m.root.character->asMovie(); };
  auto button = [](BuiltMovie& m) { return m.root.character->asMovie()->frames[0].displayList->character->asMovie(); };
  // The block size case cuts 4 bytes off the end, where the title's slice lies last. The
  // misaligned case moves the button's slice from 32 to 34. The list without end links the title's
  // entry back to the first one, so following next would go round for good.
  const Case cases[] = {
      {"no frames", [&](BuiltMovie& m) { button(m)->frameCount = 0; }, {}, "has no frames"},
      {"duration 0", [&](BuiltMovie& m) { menu(m)->frameDuration = 0; }, {}, "frame duration"},
      {"duration not finite", [&](BuiltMovie& m) { button(m)->frameDuration = INFINITY; }, {}, "frame duration"},
      {"1025 triangles",
       [](BuiltMovie& m) {
         // This is the panel's polygon, two triangles as built. The builder would split 1025, so
         // the oversized part is set up here; the old array is freed and the new one comes from
         // the matching allocator, as the record goes on owning it.
         swf::Shape::SimpleShape& part = m.shapes[0]->simpleShapes[1];
         datacompile::freeBlock(part.vertices);
         part.triangleCount = 1025;
         part.vertices = static_cast<swf::Shape::Vertex*>(datacompile::allocZeroed(3 * 1025, sizeof(swf::Shape::Vertex)));
       },
       {}, "1025 triangles"},
      {"a slice past the block", [](BuiltMovie& m) { m.root.instanceBlockSize -= 4; }, {}, "outside the instance block"},
      {"an unassigned slice", [](BuiltMovie& m) { m.shapes[1]->instanceOffset = swf::kNoInstanceOffset; }, {},
       "outside the instance block"},
      {"a misaligned slice", [&](BuiltMovie& m) { button(m)->instanceOffset += 2; }, {}, "outside the instance block"},
      {"a movie containing itself",
       [&](BuiltMovie& m) { m.entries.back().character = menu(m); }, {}, "contains itself"},
      {"a display list without end",
       [&](BuiltMovie& m) { menu(m)->frames[0].displayList->next->next = menu(m)->frames[0].displayList; }, {},
       "has no end"},
      {"an entry without colour",
       [&](BuiltMovie& m) { menu(m)->frames[1].displayList->colorTransform = nullptr; }, {}, "lacks its character"},
      {"no root node", [](BuiltMovie& m) { m.root.nodes.remove(&m.nodes.front()); }, {}, "does not show the root"},
      {"a shape for a root", [](BuiltMovie& m) { m.root.character = m.shapes[0].get(); }, {}, "shows no movie"},
      {"truncated", {}, [](tools::datafile::Block& b) {
         b.data.resize(b.data.size() / 2);
         // The texture's reference may point into the half that was cut off, so the list is
         // emptied along with it.
         b.references.clear();
       }, nullptr},
      {"a reference out of the image", {},
       [](tools::datafile::Block& b) {
         // An offset of 1 GiB, far past the end of this image, is written over the eight stored
         // bytes of the root's character field.
         std::uint64_t far = 0x40000000;
         std::memcpy(b.data.data() + b.rootOffset +
                         datacompile::detail::memberOffset(&swf::FlashInstanceCreationData::character),
                     &far, sizeof far);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    BuiltMovie movie;
    ASSERT_TRUE(build(kMenu, &movie)) << reports_.text();
    if (c.change) c.change(movie);
    put(movie, "bad", c.blockChange);
    // A capture of its own for each case, opened after packing, so that a report from an earlier
    // case cannot satisfy this one.
    testing_output::LogCapture log;
    EXPECT_EQ(load("bad"), nullptr) << c.what;
    // The next round stores another file under the same name, so this round's handle is let go
    // first.
    handle_ = datamng::ExtPointerData();
    if (c.report) {
      EXPECT_NE(log.text().find(c.report), std::string::npos) << c.what << ": " << log.text();
    }
    EXPECT_FALSE(log.text().empty()) << c.what;
  }
}

}  // namespace

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so callers check the size or the content.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(MoviecTest, TheProgramCompilesTheDemoMenuAndFailsOnBadLines) {
  // The output directory, the program's path and the demo description are macros that the build
  // has to define as string literals.
  std::filesystem::path dir = std::filesystem::path(MOVIEC_TEST_OUTPUT_DIR) / "program";
  std::filesystem::create_directories(dir);
  std::string out = (dir / "menu.dswf").string();
  std::string command = std::string(MOVIEC) + " " + MOVIEC_DEMO_MENU + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Hands the program's output to the test driver as it is, so the load goes through the same path
  // as the movies built in memory.
  driver->files["dswf/menu.dswf"] = readFile(out);
  handle_ = datamng::loadNameSync("dswf/menu.dswf");
  swf::FlashInstanceCreationData* root = swf::loadedMovie(handle_);
  ASSERT_NE(root, nullptr) << reports_.text();
  EXPECT_EQ(root->controllers.count(), 2u);
  EXPECT_EQ(root->character->asMovie()->frameCount, 2u);

  std::filesystem::path bad = dir / "bad.movie";
  // The temporary stream is closed at the end of the statement, so the description is complete on
  // disk before the program starts.
  std::ofstream(bad) << "root m\nmovie m\n frame\n place nothing\nend\n";
  std::string log = (dir / "bad.log").string();
  command = std::string(MOVIEC) + " " + bad.string() + " " + (dir / "bad.dswf").string() + " 2>" + log;
  // system returns a wait status, not the exit code itself; WEXITSTATUS takes out the 1 with which
  // the program reports a refused description.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_NE(readFile(log).find("bad.movie(4): unknown character \"nothing\""), std::string::npos) << readFile(log);
  // A refused description must leave no output file behind that a later step could take for a good
  // one.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.dswf"));
}

}  // namespace

namespace {

// The 32-bit layout of the same records: each block holds its objects at the stored sizes.
TEST_F(MoviecTest, The32BitLayoutKeepsTheStoredRecordSizes) {
  BuiltMovie movie;
  ASSERT_TRUE(build(kMenu, &movie)) << reports_.text();
  // The writer is told to lay the records out for 32 bits, whatever the pointer size of the test
  // itself. The image is therefore not loaded here; only its table of blocks is read.
  datacompile::ImageWriter writer(datacompile::layout32());
  for (const auto& s : movie.shapes)
    for (std::uint32_t i = 0; i < s->simpleShapeCount; ++i)
      writer.add(s->simpleShapes[i].vertices, 3 * s->simpleShapes[i].triangleCount);
  for (const auto& m : movie.movies) writer.add(m.get());
  for (const auto& s : movie.shapes) writer.add(s.get());
  for (const auto& t : movie.texts) writer.add(t.get());
  writer.add(&movie.root);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  std::map<std::uint32_t, std::uint32_t> sizes;  // rttiDef -> block bytes
  std::uint32_t header;
  std::memcpy(&header, image.data(), 4);
  // The upper bits of the header hold the number of blocks. Each table entry starts with two
  // 32-bit words, the type and the block's size in bytes; the 4 given to the offset functions is
  // the pointer size of this layout.
  for (std::uint32_t b = 0; b < header >> datacompile::kImageCountShift; ++b) {
    std::uint32_t entry[2];
    std::memcpy(entry, image.data() + datacompile::imageTableOffset(4) + datacompile::imageEntrySize(4) * b, 8);
    sizes[entry[0]] = entry[1];
  }
  // The argument is a null pointer that only carries the type. A type without a block reads as 0,
  // since the map adds the missing key, and so fails the comparison.
  auto bytes = [&](auto* typed) { return sizes[datacompile::rttiDefOf<std::remove_pointer_t<decltype(typed)>>()]; };
  // Each size is a count from the menu times the stored size of one record, so a changed field
  // shows up here as a wrong product.
  EXPECT_EQ(bytes(static_cast<swf::FlashInstanceCreationData*>(nullptr)), 3u * 72) << "the root and two nodes";
  EXPECT_EQ(bytes(static_cast<swf::Movie*>(nullptr)), 2u * 28);
  EXPECT_EQ(bytes(static_cast<swf::Shape*>(nullptr)), 2u * 20);
  EXPECT_EQ(bytes(static_cast<swf::Text*>(nullptr)), 44u);
  EXPECT_EQ(bytes(static_cast<swf::Frame*>(nullptr)), 4u * 8);
  // Seven placements: one and two in the button's frames, two in each of the menu's. Each has a
  // colour transform, but only the four with translate, scale or rotate have a matrix.
  EXPECT_EQ(bytes(static_cast<swf::RenderChar*>(nullptr)), 7u * 16);
  EXPECT_EQ(bytes(static_cast<swf::ColorTransform*>(nullptr)), 7u * 16);
  EXPECT_EQ(bytes(static_cast<swf::Matrix*>(nullptr)), 4u * 24);
  EXPECT_EQ(bytes(static_cast<swf::Shape::SimpleShape*>(nullptr)), 4u * 16);
  EXPECT_EQ(bytes(static_cast<swf::Shape::Texture*>(nullptr)), 4u);
  EXPECT_EQ(bytes(static_cast<swf::MovieControllerData*>(nullptr)), 16u);
}

}  // namespace

namespace {

// The scene form: the movie's section relocates as a stream-form image of
// the same records, and the viewer's record has its one slot where the
// compiler says; a movie with textures has no scene form.
TEST_F(MoviecTest, TheSceneFormHoldsTheMovieAndTheViewersSlot) {
  BuiltMovie textured;
  ASSERT_TRUE(build(kMenu, &textured)) << reports_.text();
  moviec::ViewerSections sections;
  std::string error;
  // The refusal has to name the texture, so that the user can tell which one stands in the way.
  EXPECT_FALSE(moviec::viewerSections(textured, &sections, &error));
  EXPECT_NE(error.find("tex/panel.dds"), std::string::npos) << error;

  const char* plain = "bounds 0 64 0 32\nroot m\nshape s name=s\n  rect 0 0 8 8 0xFF00FF00\nend\n"
                      "movie m name=m\n  frame label=A\n    place s\n  frame label=B\nend\n";
  BuiltMovie movie;
  ASSERT_TRUE(build(plain, &movie)) << reports_.text();
  ASSERT_TRUE(moviec::viewerSections(movie, &sections, &error)) << error;
  // Relocation rewrites the buffer in place, so it works on a copy and sections.movie stays as
  // compiled. The root points into this copy.
  std::vector<std::uint8_t> bytes(sections.movie);
  std::size_t position = 0;
  datacompile::ImageRelocator relocator;
  auto* root = relocator.relocateStream<swf::FlashInstanceCreationData>(reinterpret_cast<std::byte*>(bytes.data()),
                                                                        &position, bytes.size());
  ASSERT_NE(root, nullptr) << reports_.text();
  EXPECT_TRUE(swf::checkMovie(relocator, *root, "scene form"));
  EXPECT_EQ(root->bounds.xMax, 64.0f);
  EXPECT_EQ(root->bounds.yMax, 32.0f);
  ASSERT_EQ(root->character->asMovie()->frameCount, 2u);
  EXPECT_STREQ(root->character->asMovie()->frames[1].label, "B");
  // position now stands just past the image, so going back by its length gives the start. This
  // turns the pointers back into stored form; root must not be followed afterwards.
  ASSERT_TRUE(relocator.unrelocate(bytes.data() + (position - relocator.length()), relocator.length()));

  std::uint32_t root32 = 0;
  // The section's first four bytes give the offset of the viewer's record. The slot is the
  // record's first field, so both offsets are the same number.
  std::memcpy(&root32, sections.viewer.data(), 4);
  EXPECT_EQ(sections.slotAt, root32) << "the record's first field";
  // Stops here if the slot would reach past the section, before the loop reads its bytes.
  ASSERT_LE(sections.slotAt + sizeof(void*), sections.viewer.size());
  for (std::size_t k = 0; k < sizeof(void*); ++k) EXPECT_EQ(sections.viewer[sections.slotAt + k], 0u) << "empty";
}

TEST_F(MoviecTest, TheProgramsSceneFormWritesBothSectionsAndTellsTheSlot) {
  std::filesystem::path dir = std::filesystem::path(MOVIEC_TEST_OUTPUT_DIR) / "scene";
  std::filesystem::create_directories(dir);
  std::filesystem::path description = dir / "viewer.movie";
  std::ofstream(description) << "root m\nmovie m\n  frame\nend\n";
  std::string out = (dir / "out.txt").string();
  std::string command = std::string(MOVIEC) + " --scene " + description.string() + " " + (dir / "movie.section").string() +
                        " " + (dir / "viewer.section").string() + " >" + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string viewer = readFile(dir / "viewer.section");
  ASSERT_GE(viewer.size(), 4u);
  std::uint32_t slot = 0;
  std::memcpy(&slot, viewer.data(), 4);
  // The whole output is compared, so the program may print nothing but this one line in scene
  // mode. The expected number is read from the section itself.
  EXPECT_EQ(readFile(out), "ref=" + std::to_string(slot) + "\n");
  EXPECT_FALSE(readFile(dir / "movie.section").empty());
  // Opening the file again empties it, so the second run sees only this description with its
  // texture. The error it prints is expected and thrown away.
  std::ofstream(description) << "root m\nshape s\n  rect 0 0 1 1 0xFFFFFFFF texture=t.dds\nend\nmovie m\n  frame\n    place s\nend\n";
  command = std::string(MOVIEC) + " --scene " + description.string() + " " + (dir / "bad.section").string() + " " +
            (dir / "bad.viewer").string() + " 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  // Neither section may be left behind when the movie is refused, as the two are only of use
  // together.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.section"));
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.viewer"));
}

}  // namespace
