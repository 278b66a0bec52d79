// Scenes whose "Widget" sections widgetc compiles and sbfpack packs, loaded
// through the scene loader into the widget importer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"
#include "datamng/data_management.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_importer.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"

namespace {

using namespace widget::gui;

// A file that cannot be opened reads as an empty string, so a comparison of two files needs a
// separate check that there was something to read.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes each value followed by a space. Floats go through std::to_string with six decimals, so
// smaller differences do not show in a comparison.
template <typename... Values>
void put(std::string& out, const Values&... values) {
  ((out += std::to_string(values) + " "), ...);
}

// Quotes tell an empty string from a null one: the first gives '' and the second a bare dash.
std::string text(const char* s) { return s ? std::string("'") + s + "'" : "-"; }

// Every field a prototype tree carries, children indented.
void describeInto(const WidgetProto& p, int depth, std::string& out) {
  // The indent is part of the compared text, so a child hanging at another depth makes two
  // descriptions differ even when its fields agree.
  out += std::string(depth, ' ') + text(p.name) + " " + text(p.className) + " source " + text(p.sourceFile) + "\n ";
  const Geometry& g = p.geometry;
  put(out, g.x, g.y, g.width, g.height, g.x1Scr, g.y1Scr, g.x2Scr, g.y2Scr, g.xScale, g.yScale, g.rotation);
  out += text(p.pixmap.texName) + " ";
  put(out, p.pixmap.x, p.pixmap.y, p.pixmap.width, p.pixmap.height);
  out += text(p.text.text) + text(p.text.label) + text(p.text.fontName) + " ";
  put(out, p.text.fontScale, p.text.charSpacing, p.text.lineSpacing, p.alignment.horizontal, p.alignment.vertical);
  out += text(p.flash.sbfFileName) + text(p.flash.flashName) + text(p.animation.movieName) +
         text(p.animation.startLabel) + text(p.animation.endLabel) + " ";
  put(out, p.animation.startFrame, p.animation.endFrame, p.animation.cycled);
  const Layout& l = p.layout;
  put(out, l.leftMargin, l.rightMargin, l.topMargin, l.bottomMargin, l.horizontalSpacing, l.verticalSpacing);
  const NavigationKeys& k = p.navigationKeys;
  put(out, k.enterKey, k.escKey, k.autorepeatStartTime, k.autorepeatTime, p.colorARGB, p.initialised);
  // The properties are held by base pointer, so the casts pick out the value to print. The order
  // of the list counts in the comparison as well.
  for (Property* property : p.properties) {
    out += std::string("\n  ") + property->name() + " ";
    if (auto* n = dynamic_cast<PropertyNumber*>(property)) put(out, n->value);
    if (auto* s = dynamic_cast<PropertyString*>(property)) out += text(s->value());
    if (auto* c = dynamic_cast<PropertyColor*>(property)) put(out, c->argb);
    if (auto* r = dynamic_cast<PropertyRect*>(property)) put(out, r->x, r->y, r->width, r->height);
  }
  for (WidgetConnection* c = p.connections.head(); c; c = c->nextItem()) {
    out += "\n  " + std::string(c->sender) + " -> " + c->receiver + " ";
    put(out, c->signal, c->slot);
  }
  out += "\n";
  // Children follow their parent in list order, so a changed sibling order also shows up.
  for (WidgetProto* child : p.children) describeInto(*child, depth + 1, out);
}

std::string describe(const WidgetProto& p) {
  std::string out;
  describeInto(p, 0, out);
  return out;
}

// What a compiled tree keeps of one read from its file: no rectangle
// properties, no margins or spacings.
void asCompiled(WidgetProto& p) {
  for (auto* node = p.properties.head(); node;) {
    // The next node is taken before the erase, after which the current one can no longer be
    // followed.
    auto* next = node->next;
    if (node->value->kind() == Property::kRect) {
      delete node->value;
      p.properties.erase(node);
    }
    node = next;
  }
  // Default values stand in for the margins and spacings, so both descriptions print the same
  // layout.
  p.layout = Layout{};
  for (WidgetProto* child : p.children) asCompiled(*child);
}

// The mounted folder with the scene loader's registry and the widget
// singletons of the start-up; UI files are read through the file system
// from where they lie, as widgetc reads them.
class WidgetcTest : public ::testing::Test {
 protected:
  // The file system comes up first and the importer last; TearDown takes them down in the opposite
  // order. The ASSERT lines end the set-up at the first failure, and the test body is then not
  // run.
  void SetUp() override {
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {"/"};
    fs::System::MountDrives(roots);
    ASSERT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
    // This second mount serves the scene loader, which is given paths such as scenes/NAME.sbf
    // relative to the temporary folder. The drives mounted above serve the UI files, which are
    // named by their host paths.
    ASSERT_TRUE(fs::async::MountTable::get()->mount(
        fs::async::win32::createWin32PathDriver(4, dir.path().c_str(), false), "/"));
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(WidgetInput::create());
    ASSERT_TRUE(WidgetFactory::create());
    ASSERT_TRUE(WidgetSignal::create());
    ASSERT_TRUE(WidgetImporter::create());
  }
  void TearDown() override {
    // The scene must go while the importer and the factory still exist, since releasing it removes
    // its prototypes from the one and its widgets from the other.
    handle.reset();
    WidgetImporter::destroy();
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
    ornp::destroyCmdManagerCollection();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    datamng::shutdown();
    fs::System::Destroy();
  }

  static WidgetImporter& importer() { return *WidgetImporter::get(); }
  static WidgetFactory& factory() { return *WidgetFactory::get(); }
  static std::string uiFile(const std::string& name) { return std::string(WIDGETC_UI_DIR) + "/" + name; }

  // widgetc's exit status on input, its messages in *messages.
  int widgetc(const std::string& input, const std::string& output, std::string* messages = nullptr) {
    std::string log = (std::filesystem::path(dir.path()) / "widgetc.log").string();
    std::string command = std::string(WIDGETC) + " " + input + " " + output + " 2>" + log;
    // std::system returns a wait status, not an exit code, so it has to be unpacked. A command
    // that did not exit normally gives -1, which no expected exit status equals.
    int status = std::system(command.c_str());
    if (messages) *messages = readFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Compiles a UI file into the folder's "made" folder; the section's path.
  std::string compile(const std::string& input, const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(dir.path()) / "made");
    std::string out = (std::filesystem::path(dir.path()) / "made" / name).string();
    // A failed compile is recorded but does not stop the helper; the path is returned either way,
    // and the steps that use it then run without a good section.
    EXPECT_EQ(widgetc(input, out), 0) << input;
    return out;
  }
  // Packs the sections as roots of scenes/NAME.sbf and loads it; the load's result.
  std::int32_t loadScene(const std::string& name, const std::vector<std::string>& sections, int version = 9) {
    std::string manifest = "texts \"" + name + "\" \"widgets\"\n", roots;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      manifest += "section Widget version=" + std::to_string(version) + " from=" + sections[i] + "\n";
      // The root line numbers the sections from 1, so two sections give "root 1,2".
      roots += (i ? "," : "") + std::to_string(i + 1);
    }
    // The root line must follow the section lines gathered above, which is why its numbers are
    // collected in a string of their own.
    dir.write("made/" + name + ".txt", manifest + "root " + roots + "\n");
    std::filesystem::create_directories(std::filesystem::path(dir.path()) / "scenes");
    std::string command = std::string(SBFPACK) + " " + dir.path() + "/made/" + name + ".txt " + dir.path() +
                          "/scenes/" + name + ".sbf";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    handle = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    EXPECT_EQ(handle->LoadPrimarySBF(("scenes/" + name + ".sbf").c_str()), 1);
    std::int32_t r = 1;
    // Results 1 and 2 mean that the load goes on; any other value ends the loop and is returned, 0
    // being what the tests expect of a good load. The cap of 200 rounds makes a load that never
    // finishes fail the test instead of hanging it.
    for (int i = 0; i < 200 && (r == 1 || r == 2); ++i) r = handle->ProcessYield(150);
    return r;
  }

  TempDir dir;
  std::unique_ptr<sbf2::SBF_LOADER_FAST> handle;
};

// Takes each UI file along two ways, compiled and imported from a scene or read directly, and
// compares the printed trees. The direct one is first cut down to what a compiled tree keeps.
TEST_F(WidgetcTest, ACompiledFileImportsAsTheTreeTheFileGives) {
  const struct {
    std::string path;
    const char* top;
  } files[] = {
      {WIDGETC_DEMO_MENU, "mainmenu"}, {uiFile("tree.ui"), "Menu"},   {uiFile("connections.ui"), "Menu"},
      {uiFile("free_form.ui"), "Main"}, {uiFile("flags.ui"), "Main"}, {uiFile("labels.ui"), "Main"},
      {uiFile("colours.ui"), "Main"},   {uiFile("view_area.ui"), "Part"},
  };
  int n = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    // A fresh name for each file keeps the sections, manifests and scenes of the rounds apart.
    std::string name = "scene" + std::to_string(n++);
    ASSERT_EQ(loadScene(name, {compile(file.path, name + ".widget")}), 0);
    WidgetProto* imported = importer().getProto(file.top);
    ASSERT_NE(imported, nullptr);
    // A compiled tree does not remember which file it came from, while one built from a list in
    // memory does.
    EXPECT_EQ(imported->sourcePath, nullptr);
    WidgetProto read;
    ASSERT_TRUE(read.load(file.path.c_str()));
    asCompiled(read);
    EXPECT_EQ(describe(*imported), describe(read));
    // Several files share the top names "Menu" and "Main", so each scene has to be gone before the
    // next loads, or the lookup could find an earlier tree. The imported pointer is dead from here
    // on.
    handle.reset();
    EXPECT_EQ(importer().count(), 0u);
  }
}

TEST_F(WidgetcTest, TheSameFileCompilesToTheSameBytes) {
  std::string first = compile(WIDGETC_DEMO_MENU, "first.widget");
  std::string second = compile(WIDGETC_DEMO_MENU, "second.widget");
  // Two missing files would also compare equal, so the first must hold something.
  EXPECT_FALSE(readFile(first).empty());
  EXPECT_EQ(readFile(first), readFile(second));
}

// The section is compiled as usual and only the manifest's version number differs, so the refusal
// can come only from that number. The load's own result is left open; what counts is that the
// importer holds nothing.
TEST_F(WidgetcTest, AVersion8SectionIsDeclined) {
  loadScene("old", {compile(uiFile("tree.ui"), "old.widget")}, 8);
  EXPECT_EQ(importer().count(), 0u);
  EXPECT_EQ(importer().getProto("Menu"), nullptr);
}

TEST_F(WidgetcTest, AListGivesOneSectionPerEntryUnderItsName) {
  std::string folder = (std::filesystem::path(dir.path()) / "made" / "list").string();
  // For a list the second argument is a folder, which widgetc creates itself.
  ASSERT_EQ(widgetc(uiFile("protos.xml"), folder), 0);
  ASSERT_EQ(loadScene("listed", {folder + "/First.widget", folder + "/Second.widget"}), 0);
  ASSERT_EQ(importer().count(), 2u);
  // The files are named First and Second after their entries, and are looked up here in other
  // letter case, so this also checks that the lookup ignores case.
  WidgetProto* first = importer().getProto("first");
  WidgetProto* second = importer().getProto("SECOND");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->findChild("Left", "QWidget"), nullptr);
  EXPECT_NE(second->findChild("A", "QWidget"), nullptr);
  EXPECT_EQ(second->connections.count(), 1u);
}

// Unloading the scene destroys what was built from its prototypes, a layout
// at the top included, before the prototypes go.
TEST_F(WidgetcTest, UnloadingTheSceneDestroysTheWidgetsBuiltFromIt) {
  // Here the top of the tree is a layout and not a widget, the case that needs a UI file of its
  // own.
  dir.write("column.ui",
            "<ui><widget class=\"QVBoxLayout\" name=\"Column\"><widget class=\"QWidget\" name=\"Cell\"/></widget></ui>");
  ASSERT_EQ(loadScene("built", {compile(dir.path() + "/column.ui", "column.widget"),
                                compile(uiFile("tree.ui"), "tree.widget")}),
            0);
  ASSERT_NE(factory().Create("COLUMN"), nullptr);
  ASSERT_NE(factory().Create("Menu"), nullptr);
  ASSERT_NE(factory().Create("menu"), nullptr);
  // Shows that the factory really was tracking widgets, without which the zero counts after the
  // unload would prove nothing.
  EXPECT_GT(factory().builtWidgets().count(), 2u);
  // Dropping the loader is what unloads the scene; the pointers returned by Create must not be
  // used after this.
  handle.reset();
  EXPECT_EQ(importer().count(), 0u);
  EXPECT_EQ(factory().builtWidgets().count(), 0u);
  EXPECT_EQ(factory().activeWidgets().count(), 0u);
}

TEST_F(WidgetcTest, BadInputFailsWithAMessageAndWritesNothing) {
  // The tag is cut off before it closes, so the text is not well-formed XML.
  dir.write("broken.ui", "<ui><widget class=\"QMainWindow\"");
  // The entry's UI file is a good one, so only the name with its path step can be the cause of the
  // failure.
  dir.write("bad_name.xml", "<WidgetProtoList><WidgetProto name=\"../up\">" + uiFile("tree.ui") +
                                "</WidgetProto></WidgetProtoList>");
  const struct {
    std::string input;
    const char* message;
  } cases[] = {
      {uiFile("no_such.ui"), "cannot be read"},
      {dir.path() + "/broken.ui", "cannot be read or parsed"},
      {uiFile("missing_ui.xml"), "a UI file of the list does not load"},
      {dir.path() + "/bad_name.xml", "is no plain file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The refused folder is never made by the test. For the list cases out.widget would itself be
    // a folder, and "../up" joined to it would land at refused/up.widget, which is the path
    // checked at the end.
    std::string out = dir.path() + "/refused/out.widget", messages;
    // Status 1 means that the input was refused; a wrong number of arguments would give 2.
    EXPECT_EQ(widgetc(c.input, out, &messages), 1);
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    // This holds for the list cases too, because every name is checked before the output folder is
    // created.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/refused/up.widget"));
  }
}

}  // namespace
