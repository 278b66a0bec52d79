// Flash widgets over a movie moviec compiled at build time, served to the
// movie cache by a fake driver: instances made once the movie is cached,
// start-animation commands, movie widgets on focus and clicks, controllers'
// ranges and texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/game/gprj/language_io.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "gfx/font/font_library.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_cache.h"
#include "gui/swf/movie_controller.h"
#include "gui/swf/tests/movie_fixture.h"
#include "gui/txtparam/widget_text.h"
#include "gui/widget/flash_movie_controller_widget.h"
#include "gui/widget/flash_movie_widget.h"
#include "gui/widget/flash_text_controller_widget.h"
#include "gui/widget/flash_text_widget.h"
#include "gui/widget/flash_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "tools/stringtable/tests/table_fixture.h"

namespace {

using namespace widget::gui;
using Ids = std::vector<std::int32_t>;

// Gives a proto's field a string of its own, as a literal cannot be assigned to a char pointer.
// Starting from null leaves setString no older text to replace.
char* copy(const char* text) {
  char* field = nullptr;
  WidgetProto::setString(field, text);
  return field;
}

// What a movie's slice says of its current play.
struct Range {
  std::uint32_t start, end;
  bool loop, playing;
  bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Range& r) {
  return out << r.start << ".." << r.end << (r.loop ? " looping" : "") << (r.playing ? " playing" : " stopped");
}

// An absent instance, node or movie gives the zero Range, 0..0 stopped. A clip that was not played
// yet reads the same, so tests that care whether a node exists check the node itself.
Range rangeOf(swf::MovieInstance* instance, const char* path) {
  swf::MovieInstanceNode* node = instance ? instance->findNode(path) : nullptr;
  if (!node || !node->movie()) return {};
  const swf::MovieSlice& s = node->movie()->slice(instance->data());
  return {s.startFrame, s.endFrame, s.loop != 0, s.playing != 0};
}

// The flash test movie at "dswf/flash.dswf", an English table, the font
// library without its default font (no GPU here), the movie cache and the
// widget singletons; a root "Menu" of class QWidget whose
// flash widget "Flash" the tests fill.
class FlashWidgetTest : public swftest::LoadedMovieTest {
 protected:
  // The order matters: the language file is written before the drives are mounted and the table is
  // loaded, and the base SetUp runs before driver_ is filled. That is why the base call stands in
  // the middle and not at the top.
  void SetUp() override {
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    // "two" and "three" translate to digits, which lets the parameter test tell a looked-up key
    // from literal text.
    std::vector<std::uint8_t> table =
        tabletest::build("\"menu.title\"\tBrakkon\n\"hud.lap\"\tLap %1% of %2%\n\"two\"\t2\n\"three\"\t3\n",
                         tabletest::named(u"English"));
    program_.write("language/english/common.tbl", std::string(table.begin(), table.end()));
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {program_.path().c_str()};
    fs::System::MountDrives(std::span<const char* const>(roots, 1));
    vel::COMMAND_LINE commandLine("brakkon2");
    ASSERT_TRUE(gprj::LANGUAGE_IO::CreateDefTable(&commandLine, program_.path().c_str()));
    ASSERT_TRUE(gprj::LANGUAGE_IO::loadLanguage());
    LoadedMovieTest::SetUp();
    // Text fields keep their texts in layouts from the font library's pool.
    ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, false));
    std::ifstream in(std::string(SWF_TEST_MOVIE_DIR) + "/flash.dswf", std::ios::binary);
    ASSERT_TRUE(in) << "flash.dswf was compiled";
    // Kept in a member, so a test can take the file away from the driver and put it back later, as
    // a movie that arrives late.
    movie_ = std::string(std::istreambuf_iterator<char>(in), {});
    driver_->files["dswf/flash.dswf"] = movie_;
    ASSERT_TRUE(swf::MovieCache::create());
    ASSERT_TRUE(WidgetInput::create() && WidgetFactory::create() && WidgetSignal::create());
    root_.className = copy("QWidget");
    root_.name = copy("Menu");
    addFlash();
  }
  void TearDown() override {
    // The trees go before the singletons they were built with. A test that destroys a tree itself
    // has to drop it from trees_ too.
    for (Widget* tree : trees_) WidgetFactory::get()->Destroy(tree);
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
    swf::MovieCache::destroy();
    font3::FontLibrary::destroy();
    LoadedMovieTest::TearDown();
    gprj::LANGUAGE_IO::destroyInstance();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
  }

  // Also called between the cases of a test that deletes the flash widget's proto, so flash_ is
  // set anew here.
  void addFlash() {
    flash_ = root_.addEmptyChild();
    flash_->className = copy("SwfWidget");
    flash_->name = copy("Flash");
    flash_->flash.flashName = copy("flash");
  }
  // Works on the proto, so it has an effect on trees built afterwards. Without a flashName that
  // field is left unset.
  WidgetProto* add(WidgetProto* parent, const char* className, const char* name, const char* flashName = nullptr) {
    WidgetProto* proto = parent->addEmptyChild();
    proto->className = copy(className);
    proto->name = copy(name);
    if (flashName) proto->flash.flashName = copy(flashName);
    return proto;
  }
  // Builds another tree from the same root_ and remembers it for TearDown. The helpers below look
  // at the newest one.
  Widget* build() {
    trees_.push_back(WidgetFactory::get()->build(&root_));
    return trees_.back();
  }
  // Searches the newest tree unless one is given, so build() must have run. A child of another
  // class than T gives null.
  template <typename T>
  T* find(const char* name, Widget* tree = nullptr) {
    return dynamic_cast<T*>((tree ? tree : trees_.back())->getChildByName(name));
  }
  FlashWidget* flash() { return find<FlashWidget>("Flash"); }
  // One frame of the tree; the ids of the signals it sent, the queue emptied.
  Ids tick(float dt = 0.0f) {
    trees_.back()->OnTimer(dt);
    return take();
  }
  // Reads the ids in queue order first, because OnTimer then empties the queue. Tests also call it
  // for that effect alone, to drop the signals of their preparation.
  static Ids take() {
    WidgetSignal* signals = WidgetSignal::get();
    Ids ids;
    for (std::int32_t i = 0; i < signals->pending(); ++i) ids.push_back(signals->at(i).id);
    signals->OnTimer(0.0f);
    return ids;
  }
  // The wide text of the field behind a controller of the movie.
  std::u16string field(const char* controller) {
    swf::MovieInstance* instance = flash()->instance();
    swf::MovieController* c = instance ? instance->findController(controller) : nullptr;
    if (!c || !c->target()) return u"(none)";
    return c->target()->getTextWide(instance->data());
  }

  TempDir program_;
  std::string movie_;
  WidgetProto root_;
  WidgetProto* flash_ = nullptr;
  std::vector<Widget*> trees_;
};

TEST_F(FlashWidgetTest, TheFactoryBuildsEachFlashKindWithItsClassId) {
  add(flash_, "SwfMovieWidget", "Movie");
  add(flash_, "SwfTextWidget", "Text");
  add(flash_, "SwfMovieControllerWidget", "Controller");
  add(flash_, "SwfTextController", "TextController");
  add(flash_, "SwfFlashInstanceWidget", "Inner");
  build();
  struct Case {
    const char* name;
    std::int32_t classId;
  } cases[] = {{"Flash", 4}, {"Inner", 4}, {"Movie", 5}, {"Text", 6}, {"Controller", 8}, {"TextController", 6}};
  // The class id alone does not tell the kinds apart: 4 covers both SwfWidget and
  // SwfFlashInstanceWidget, and 6 covers both text kinds. The getAs calls below make the finer
  // distinction.
  for (const Case& c : cases) {
    Widget* w = trees_.back()->getChildByName(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->getClass(), c.classId) << c.name;
  }
  Widget* movie = trees_.back()->getChildByName("Movie");
  Widget* controller = trees_.back()->getChildByName("Controller");
  Widget* text = trees_.back()->getChildByName("Text");
  Widget* textController = trees_.back()->getChildByName("TextController");
  EXPECT_EQ(flash()->getAsFlashWidget(), flash());
  EXPECT_EQ(movie->getAsFlashMovieWidget(), movie);
  EXPECT_EQ(movie->getAsFlashMovieControllerWidget(), nullptr);
  // The two controllers differ here: a movie controller also answers as a movie widget, while a
  // text controller does not answer as a text widget.
  EXPECT_EQ(controller->getAsFlashMovieWidget(), controller);
  EXPECT_EQ(controller->getAsFlashMovieControllerWidget(), controller);
  EXPECT_EQ(text->getAsFlashTextWidget(), text);
  EXPECT_EQ(text->getAsFlashTextControllerWidget(), nullptr);
  EXPECT_EQ(textController->getAsFlashTextControllerWidget(), textController);
  EXPECT_EQ(textController->getAsFlashTextWidget(), nullptr);
  // Every one of them has its built-widget pair.
  EXPECT_EQ(WidgetFactory::get()->builtWidgets().count(), 7u);
}

TEST_F(FlashWidgetTest, AMissingMovieNeverGivesAnInstance) {
  // Changed before the build, since a flash widget asks for its movie at construction.
  WidgetProto::setString(flash_->flash.flashName, "nothing");
  build();
  EXPECT_FALSE(swf::MovieCache::get()->contains("nothing"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tick(0.1f), Ids{});
  EXPECT_EQ(flash()->getFlashInstance(), nullptr);
  // Without an instance the three play calls have nothing to start, so they send no signal either.
  flash()->play(0, -1, false);
  flash()->playLabels("first", "last", false);
  flash()->playMovie("clip", 0, -1, false);
  EXPECT_EQ(take(), Ids{});
  EXPECT_FALSE(flash()->isAnimating());
  EXPECT_FALSE(flash()->isCreated());
}

TEST_F(FlashWidgetTest, TheInstanceComesOnceTheMovieIsCachedAndHoldsTheRootOnItsFirstFrame) {
  // Asked for at construction while the file is not there: nothing is kept,
  // and the widget does not load the movie itself later.
  driver_->files.erase("dswf/flash.dswf");
  build();
  EXPECT_EQ(tick(), Ids{});
  driver_->files["dswf/flash.dswf"] = movie_;
  // The file's return alone changes nothing: a tick looks for a cached movie and does not load
  // one.
  EXPECT_EQ(tick(), Ids{});
  EXPECT_EQ(flash()->instance(), nullptr);
  // Another user loads it: the next tick makes the instance.
  ASSERT_NE(swf::MovieCache::get()->getMovie("flash"), nullptr);
  EXPECT_EQ(tick(), Ids{wstCreated});
  ASSERT_NE(flash()->instance(), nullptr);
  // A new instance loops over frame 0 alone, so it is playing and yet 0.25 s of time leaves it
  // where it is.
  EXPECT_EQ(rangeOf(flash()->instance(), ""), (Range{0, 0, true, true}));
  EXPECT_EQ(tick(0.25f), Ids{});
  EXPECT_EQ(flash()->instance()->getCurrentFrame(), 0);
}

TEST_F(FlashWidgetTest, APlayOfTheRootStartsAndEndsTheWidgetsAnimation) {
  build();
  tick();
  flash()->play(0, -1, false);
  EXPECT_EQ(take(), Ids{wstAnimationStarted});
  // Each frame shows for a whole duration, the last one too.
  EXPECT_EQ(tick(0.1f), Ids{});
  // After 0.1 s the play was still running; 0.1 + 0.25 = 0.35 s is past its end.
  EXPECT_EQ(tick(0.25f), Ids{wstAnimationStopped});
  flash()->playLabels("first", "last", false);
  EXPECT_EQ(take(), Ids{wstAnimationStarted});
  // In the root "first" is frame 0 and "last" frame 2.
  EXPECT_EQ(rangeOf(flash()->instance(), ""), (Range{0, 2, false, true}));
  // A nested clip plays without an animation signal.
  flash()->playMovieLabels("clip", "b", "d", true);
  // In the clip b is frame 1 and d frame 3.
  EXPECT_EQ(rangeOf(flash()->instance(), "clip"), (Range{1, 3, true, true}));
  flash()->playMovie("clip", 4, 2, false);
  // An end below the start is stored as given and plays backwards, here from 4 down to 2.
  EXPECT_EQ(rangeOf(flash()->instance(), "clip"), (Range{4, 2, false, true}));
  // An unknown path is passed over without a signal.
  flash()->playMovie("nothing", 0, 1, false);
  EXPECT_EQ(take(), Ids{});
}

TEST_F(FlashWidgetTest, StartAnimationCommandsPlayByPathAndLabels) {
  Widget* tree = build();
  tick();
  // The data reads path, start label, end label and loop flag, parted by spaces. The labels count
  // when all four parts are there: "clip b d 1" loops over 1 to 3. Short of that, as in "clip b
  // d", the whole clip plays once, 0 to 4. A leading slash and words after the fourth part make no
  // difference.
  struct Case {
    const char* data;
    const char* path;
    Range range;
  } cases[] = {
      {"clip b d 1", "clip", {1, 3, true, true}},
      {"clip b d 0", "clip", {1, 3, false, true}},
      {"clip", "clip", {0, 4, false, true}},
      {"clip b d", "clip", {0, 4, false, true}},
      {"clip b  1", "clip", {0, 4, false, true}},
      {"", "", {0, 2, false, true}},
      {"/clip c e 1 extra", "clip", {2, 4, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // Starts from a play that no case expects, 2..2 looping, so a command that did nothing could
    // not pass.
    flash()->instance()->playNode(c.path, 2, 2, true, nullptr);
    EXPECT_TRUE(tree->handleSignal(WidgetSignalRecord::make(wstStartAnimation, 0, "", "Menu\\Flash", c.data)));
    EXPECT_EQ(rangeOf(flash()->instance(), c.path), c.range);
    // Unlike play(), a command sends no animation signal, whether it reaches the root or a clip.
    EXPECT_EQ(take(), Ids{});
  }
  // No node of that path: nothing changes.
  flash()->instance()->playNode("clip", 2, 2, true, nullptr);
  // Called on the widget directly, without the routing by receiver that handleSignal does above.
  flash()->startAnimation(WidgetSignalRecord::make(wstStartAnimation, 0, "", "", "nothing a b 1"));
  EXPECT_EQ(rangeOf(flash()->instance(), "clip"), (Range{2, 2, true, true}));
}

TEST_F(FlashWidgetTest, StartAnimationMakesNoInstance) {
  build();
  // No tick has run, so there is no instance yet. The command is dropped and not kept for later.
  flash()->startAnimation(WidgetSignalRecord::make(wstStartAnimation, 0, "", "", "clip"));
  EXPECT_EQ(flash()->instance(), nullptr);
  EXPECT_EQ(take(), Ids{});
}

TEST_F(FlashWidgetTest, FocusPlaysTheButtonForwardsAndLosingItPlaysItBack) {
  add(flash_, "SwfMovieWidget", "Button", "button");
  build();
  auto* button = find<FlashMovieWidget>("Button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->movieNode(), nullptr);
  EXPECT_EQ(tick(), Ids{wstCreated});
  ASSERT_NE(button->movieNode(), nullptr);
  swf::MovieInstance* instance = flash()->instance();

  button->onFocusIn();
  // The play starts first; the three focus signals come from the base handling after it.
  EXPECT_EQ(take(), (Ids{wstAnimationStarted, wstFocusIn, wstFocusIn, wstFocusIn}));
  EXPECT_EQ(rangeOf(instance, "button"), (Range{0, 1, false, true}));
  EXPECT_TRUE(button->isPlaying());
  // Before the end: the backward play replaces the forward one.
  button->onFocusOut();
  // A new play on the node ends the one before it, so the interruption is reported ahead of the
  // new start.
  EXPECT_EQ(take(), (Ids{wstAnimationInterrupted, wstAnimationStarted, wstFocusOut}));
  EXPECT_EQ(rangeOf(instance, "button"), (Range{1, 0, false, true}));
  // The backward play begins at its own start, frame 1, although no time has passed since the
  // forward play began.
  EXPECT_EQ(button->getCurrentFrame(), 1);
  EXPECT_EQ(tick(0.25f), Ids{wstAnimationStopped});
  EXPECT_EQ(button->getCurrentFrame(), 0);
  EXPECT_FALSE(button->isPlaying());

  // Played by another: no longer this widget's play.
  button->play(0, 1, true);
  EXPECT_EQ(take(), Ids{wstAnimationStarted});
  flash()->playMovie("button", 0, 1, true);
  // The widget whose play was replaced is told, so isPlaying() speaks of the widget's own play.
  // The node itself is running on behalf of the flash widget.
  EXPECT_EQ(take(), Ids{wstAnimationInterrupted});
  EXPECT_FALSE(button->isPlaying());
  // "focus" is frame 1 and "idle" frame 0, so the labels in this order give a backward play.
  button->playLabels("focus", "idle", false);
  EXPECT_EQ(rangeOf(instance, "button"), (Range{1, 0, false, true}));
}

TEST_F(FlashWidgetTest, AMovieWidgetWithoutItsNodeKeepsLookingAndIgnoresFocus) {
  add(flash_, "SwfMovieWidget", "Lost", "no/such/clip");
  build();
  auto* lost = find<FlashMovieWidget>("Lost");
  for (int i = 0; i < 3; ++i) tick(0.1f);
  EXPECT_EQ(lost->movieNode(), nullptr);
  EXPECT_EQ(lost->getCurrentFrame(), 0);
  EXPECT_FALSE(lost->isPlaying());
  lost->onFocusIn();
  EXPECT_EQ(take(), (Ids{wstFocusIn, wstFocusIn, wstFocusIn})) << "the base focus handling, no play";
  EXPECT_TRUE(lost->isFocused());
  lost->onFocusOut();
  EXPECT_EQ(take(), Ids{wstFocusOut});
  // A direct play without a node is dropped without a signal.
  lost->play(0, 1, false);
  EXPECT_EQ(take(), Ids{});
}

TEST_F(FlashWidgetTest, AMovieWidgetFindsItsNodeOnceTheMovieArrives) {
  driver_->files.erase("dswf/flash.dswf");
  add(flash_, "SwfMovieWidget", "Button", "button");
  build();
  auto* button = find<FlashMovieWidget>("Button");
  tick();
  EXPECT_EQ(button->movieNode(), nullptr);
  driver_->files["dswf/flash.dswf"] = movie_;
  ASSERT_NE(swf::MovieCache::get()->getMovie("flash"), nullptr);
  // One tick does both steps: the flash widget makes its instance and the button finds its node in
  // it.
  tick();
  ASSERT_NE(button->movieNode(), nullptr);
  EXPECT_EQ(button->movieNode(), flash()->instance()->findNode("button"));
}

TEST_F(FlashWidgetTest, AClickCountsOnlyWhileFocused) {
  add(flash_, "SwfMovieWidget", "Button", "button");
  build();
  tick();
  auto* button = find<FlashMovieWidget>("Button");
  // Without the focus a click neither sends its signal nor sets the clicked state.
  button->onClicked();
  EXPECT_EQ(take(), Ids{});
  EXPECT_FALSE(button->isClicked());
  button->setFocused(true);
  // Drops whatever taking the focus sent, so the next list holds the click alone.
  take();
  button->onClicked();
  EXPECT_EQ(take(), Ids{wstClicked});
  EXPECT_TRUE(button->isClicked());
}

TEST_F(FlashWidgetTest, AControllerPlaysItsRangeOnSignalsOnly) {
  // With both labels the play runs between them, b to d being frames 1 to 3. When one is missing,
  // as in the nullptr case, the other is passed over too and the frame numbers 2 to 4 are used.
  // Looping follows cycled in either case.
  struct Case {
    const char* startLabel;
    const char* endLabel;
    bool cycled;
    Range range;
  } cases[] = {
      {"b", "d", true, {1, 3, true, true}},
      {"b", "", false, {2, 4, false, true}},
      {nullptr, "d", true, {2, 4, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startLabel ? c.startLabel : "(none)");
    WidgetProto* proto = add(flash_, "SwfMovieControllerWidget", "Range", "ignored");
    proto->animation.movieName = copy("clip");
    proto->animation.startLabel = c.startLabel ? copy(c.startLabel) : nullptr;
    proto->animation.endLabel = copy(c.endLabel);
    proto->animation.startFrame = 2;
    proto->animation.endFrame = 4;
    proto->animation.cycled = c.cycled;
    Widget* tree = build();
    EXPECT_STREQ(proto->flash.flashName, "clip") << "Movie_name replaced FlashName";
    tick();
    auto* range = find<FlashMovieControllerWidget>("Range");
    ASSERT_NE(range, nullptr);
    ASSERT_NE(range->movieNode(), nullptr);
    swf::MovieInstance* instance = flash()->instance();
    take();
    range->onFocusIn();
    range->onClicked();
    EXPECT_EQ(take(), Ids{}) << "focus and clicks leave it alone";
    // 0..0 stopped is the state of a clip that nothing has played since the instance was made.
    EXPECT_EQ(rangeOf(instance, "clip"), (Range{0, 0, false, false}));
    EXPECT_TRUE(tree->handleSignal(WidgetSignalRecord::make(wstStartAnimation, 0, "", "Menu\\Range", "")));
    EXPECT_EQ(take(), Ids{wstAnimationStarted});
    EXPECT_EQ(rangeOf(instance, "clip"), c.range);
    EXPECT_TRUE(tree->handleSignal(WidgetSignalRecord::make(wstStopAnimation, 0, "", "Menu\\Range", "")));
    EXPECT_EQ(take(), Ids{wstAnimationStopped});
    EXPECT_FALSE(rangeOf(instance, "clip").playing);
    // A direct call starts the range just as the signal does, here after a stop.
    range->playMovie();
    EXPECT_EQ(take(), Ids{wstAnimationStarted});
    // Makes room for the next case, which would otherwise find a second "Range" under the flash
    // widget. The tree goes before the protos it was built from and leaves trees_, so TearDown
    // does not destroy it twice. root_ drops its entry before flash_ is deleted, so it holds no
    // pointer to freed memory.
    WidgetFactory::get()->Destroy(tree);
    trees_.pop_back();
    root_.children.clear();
    delete flash_;
    addFlash();
  }
}

TEST_F(FlashWidgetTest, ATextControllerAppliesItsTextOnceTheMovieIsThere) {
  driver_->files.erase("dswf/flash.dswf");
  WidgetProto* proto = add(flash_, "SwfTextController", "Caption");
  proto->text.label = copy("caption");
  proto->text.text = copy("menu.title");
  build();
  auto* caption = find<FlashTextControllerWidget>("Caption");
  tick();
  EXPECT_FALSE(caption->isApplied());
  // Until the text is applied the widget reports none, though its proto already holds one.
  EXPECT_EQ(caption->getText(), nullptr);
  driver_->files["dswf/flash.dswf"] = movie_;
  ASSERT_NE(swf::MovieCache::get()->getMovie("flash"), nullptr);
  tick();
  EXPECT_TRUE(caption->isApplied());
  EXPECT_EQ(field("caption"), u"Brakkon");
  // getText gives back the table key, while the field shows its translation.
  EXPECT_STREQ(caption->getText(), "menu.title");
  // Once: a text written since stays.
  flash()->instance()->setText("caption", "Other");
  tick();
  EXPECT_EQ(field("caption"), u"Other");
  // A null text leaves the field as it is.
  caption->setText(nullptr);
  EXPECT_EQ(field("caption"), u"Other");
  caption->setTextOnInstance(u"menu.title");
  EXPECT_EQ(field("caption"), u"menu.title") << "a wide text is shown as it is";
}

TEST_F(FlashWidgetTest, ATextControllerOfAMissingFieldIsAppliedAllTheSame) {
  WidgetProto* proto = add(flash_, "SwfTextController", "Caption");
  proto->text.label = copy("nothing");
  build();
  auto* caption = find<FlashTextControllerWidget>("Caption");
  tick();
  // Applied says that the attempt was made with an instance there, not that a field of that name
  // was found.
  EXPECT_TRUE(caption->isApplied());
  EXPECT_EQ(caption->getText(), nullptr);
}

TEST_F(FlashWidgetTest, ATextControllerColoursItsFieldOnlyWithAnInstanceAndALabel) {
  driver_->files.erase("dswf/flash.dswf");
  WidgetProto* proto = add(flash_, "SwfTextController", "Caption");
  WidgetProto* unlabelled = add(flash_, "SwfTextController", "Unlabelled");
  build();
  auto* caption = find<FlashTextControllerWidget>("Caption");
  caption->setColorARGB(255, 10, 20, 30);
  EXPECT_EQ(proto->colorARGB, 0xFFFFFFFFu) << "no instance";
  driver_->files["dswf/flash.dswf"] = movie_;
  ASSERT_NE(swf::MovieCache::get()->getMovie("flash"), nullptr);
  // No tick runs in this test. The movie in the cache is enough for a call to reach an instance,
  // as the last call shows, so the refusal here comes from the missing label.
  caption->setColorARGB(255, 10, 20, 30);
  EXPECT_EQ(proto->colorARGB, 0xFFFFFFFFu) << "no Label";
  find<FlashTextControllerWidget>("Unlabelled")->setColorARGB(128, 1, 2, 3);
  EXPECT_EQ(unlabelled->colorARGB, 0xFFFFFFFFu);
  // The label is read from the proto at the time of the call, so setting it after the build still
  // works.
  proto->text.label = copy("caption");
  caption->setColorARGB(255, 10, 20, 30);
  // Alpha is the highest byte: 255, 10, 20, 30 pack to FF 0A 14 1E.
  EXPECT_EQ(proto->colorARGB, 0xFF0A141Eu);
  // The colour is stored twice, in the proto and in the instance's slice of the field, so both are
  // checked.
  swf::Text* text = flash()->instance()->findController("caption")->target();
  EXPECT_EQ(text->slice(flash()->instance()->data()).color, 0xFF0A141Eu);
}

TEST_F(FlashWidgetTest, TextsWithParametersReachATextControllersField) {
  WidgetProto* proto = add(flash_, "SwfTextController", "Caption");
  proto->text.label = copy("caption");
  build();
  tick();
  auto* caption = find<FlashTextControllerWidget>("Caption");
  // Narrow parameters are table keys: "two" and "three" become 2 and 3 and fill %1% and %2%.
  txtparam::setTextWithParams(caption, "hud.lap", "two", "three");
  EXPECT_EQ(field("caption"), u"Lap 2 of 3");
  // A wide parameter goes in as it stands, beside a narrow one that is still looked up.
  txtparam::setText2Params(caption, "hud.lap", "three", u"7");
  EXPECT_EQ(field("caption"), u"Lap 3 of 7");
  // A marker without its parameter formats to nothing, which a field does not take.
  txtparam::setTextWithParams(caption, "hud.lap", "two");
  EXPECT_EQ(field("caption"), u"Lap 3 of 7");
  txtparam::setWidgetText(caption, u"Ready");
  EXPECT_EQ(field("caption"), u"Ready");
}

TEST_F(FlashWidgetTest, AFlashTextWidgetWritesTheFieldItsFlashNameNames) {
  WidgetProto* proto = add(flash_, "SwfTextWidget", "Text", "caption");
  // "button" is a path the movie has, so the null node checked below comes from the child not
  // being ticked and not from a wrong name.
  add(proto, "SwfMovieWidget", "Below", "button");
  build();
  auto* text = find<FlashTextWidget>("Text");
  text->setText("menu.title");
  EXPECT_EQ(field("caption"), u"Brakkon") << "the parent's instance is made on demand";
  // "Plain" is no key of the table and is shown as it is.
  text->setText("Plain");
  EXPECT_EQ(field("caption"), u"Plain");
  // Its children are not ticked.
  tick();
  EXPECT_EQ(find<FlashMovieWidget>("Below")->movieNode(), nullptr);
}

TEST_F(FlashWidgetTest, TheMovieStaysCachedForWidgetsBuiltLater) {
  add(flash_, "SwfMovieWidget", "Button", "button");
  build();
  tick();
  auto* button = find<FlashMovieWidget>("Button");
  button->onFocusIn();
  take();
  // The instance goes first and tells the button its play was replaced.
  WidgetFactory::get()->Destroy(trees_.back());
  trees_.pop_back();
  // The queue belongs to WidgetSignal and not to the tree, so what was sent during the destruction
  // can still be read.
  EXPECT_EQ(take(), Ids{wstAnimationInterrupted});
  EXPECT_TRUE(swf::MovieCache::get()->contains("flash"));
  // With the file gone, the second tree can get its movie from the cache alone.
  driver_->files.erase("dswf/flash.dswf");
  build();
  EXPECT_EQ(tick(), Ids{wstCreated});
  EXPECT_NE(flash()->instance(), nullptr);
}

}  // namespace
