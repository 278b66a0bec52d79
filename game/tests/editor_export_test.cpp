/*
 * Runs the editor's volume and path managers through their exports into a temporary configuration
 * folder, compares the written text exactly and reads it back with the setup reader. The fixture
 * starts the services, and its helpers keep the records in deques while the managers hold pointers
 * to them. Adding and exporting can write to those records: a missing name is filled in and a
 * path's number changes. Other cases cover reading a names file back and the ways an export can
 * fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "app/game/gprj/config_params.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "core/tests/log_capture.h"
#include "fs/drives/system.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/temp_dir.h"
#include "fs/tests/text_locale.h"
#include "game/editor/path_mng.h"
#include "game/editor/volume_mng.h"
#include "setup/format/gsf_document.h"
#include "setup/format/header_section.h"
#include "setup/format/setup_section.h"

namespace {

using editor::AIPathData;
using editor::AIVolumeMng;
using editor::AIVolumesData;
using editor::PathMng;

const bool kLocaleAdopted = adoptEnvironmentLocale();

constexpr std::uint32_t kReadable = gsf2::GSF_READ_HEADER | gsf2::GSF_READ_SETUP | gsf2::GSF_READ_TEXT;

// The configuration service over a temporary folder "cfg", which the exports
// go below, and both managers with a few records. Message boxes go to
// standard error: the tests name no display.
class EditorExport : public ::testing::Test {
 protected:
  // Later steps lean on earlier ones: the drives are mounted once the file system exists, the
  // folder is made before the configuration is pointed at it, and the managers come last.
  void SetUp() override {
    ASSERT_TRUE(kLocaleAdopted);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
    std::filesystem::create_directories(root / "cfg");
    vel::COMMAND_LINE commandLine(("brakkon2 -ini " + root / "cfg").c_str());
    ASSERT_TRUE(gprj::CONFIG_PARAMS::create(&commandLine, "/opt/brakkon2"));
    ASSERT_TRUE(AIVolumeMng::create());
    ASSERT_TRUE(PathMng::create());
  }
  // Undoes SetUp in reverse order. One test has already destroyed CONFIG_PARAMS when this runs, so
  // its destroy() must bear a second call.
  void TearDown() override {
    PathMng::destroy();
    AIVolumeMng::destroy();
    gprj::CONFIG_PARAMS::destroy();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
  }

  void addVolumes() {
    AIVolumesData start{};
    // Copies the 11 characters without their terminator; the zeroed record supplies it.
    std::memcpy(start.name, "Start \"A\\B\"", 11);
    start.number = 3;
    start.volumeClass = 1;
    start.shape = editor::kShapeSphere;
    start.subtype = 1;
    start.position = {1.5f, -2.25f, 3, 9};
    start.direction = {1, 0, 0, 0};
    start.size = {2, 0, 0, 0};
    start.normal = {0, 2, 0, 0};
    AIVolumesData box{};
    box.number = 7;
    box.shape = editor::kShapeBox;
    box.position = {-10, 0.125f, 100.5f, 0};
    box.direction = {0, 0, 1, 0};
    box.size = {1, 2, 3, 0};
    box.normal = {3, 0, 4, 0};
    // The manager keeps the pointer, so the record needs a fixed address: emplace_back on a deque
    // leaves earlier elements in place, while a vector may move them.
    for (const AIVolumesData& v : {start, box}) ASSERT_TRUE(AIVolumeMng::get()->add(&volumes_.emplace_back(v)));
  }
  void addPaths() {
    // The values run length, number, type, from, to, classFrom, classTo. Adding b, number 9,
    // before a, number 4, makes the order of adding differ from the slot order that the export
    // follows.
    AIPathData a{12.5f, 4, 1, 3, 7, 1, 0, {}}, b{0.333f, 9, 2, 7, 3, 0, 1, {}};
    for (const AIPathData& p : {b, a}) ASSERT_TRUE(PathMng::get()->add(&paths_.emplace_back(p)));
  }
  std::string editorFile(const std::string& name) const { return root.read("cfg/editor/" + name); }

  TempDir root;
  std::deque<AIVolumesData> volumes_;
  std::deque<AIPathData> paths_;
};

TEST_F(EditorExport, TheVolumesGoOutAsASetupFileItsHeaderAndTheNames) {
  addVolumes();
  ASSERT_TRUE(AIVolumeMng::get()->exportData());
  // Quotes and backslashes gain a backslash, vectors lose their fourth component and the normals
  // are scaled to length 1: {3, 0, 4} / 5 gives {0.60, 0.00, 0.80}. Numbers have two decimals, and
  // 0.125, exactly halfway, goes out as 0.12. The nameless box shows the UNKNOWN7 it was given
  // from its number.
  EXPECT_EQ(editorFile("Volumes.gsf"),
            ".Setup  Vol3\n"
            "Text name = \"Start \\\"A\\\\B\\\"\"\n"
            "Int   class  = 1\n"
            "Int   shape  = 0\n"
            "Int   type  = 0\n"
            "Int   subtype  = 1\n"
            "Int   number  = 3\n"
            "R3DV  position = {1.50, -2.25, 3.00}\n"
            "R3DV  direction = {1.00, 0.00, 0.00}\n"
            "R3DV  size = {2.00, 0.00, 0.00}\n"
            "R3DV  normal = {0.00, 1.00, 0.00}\n"
            ".End\n"
            "\n"
            ".Setup  Vol7\n"
            "Text name = \"UNKNOWN7\"\n"
            "Int   class  = 0\n"
            "Int   shape  = 1\n"
            "Int   type  = 0\n"
            "Int   subtype  = 0\n"
            "Int   number  = 7\n"
            "R3DV  position = {-10.00, 0.12, 100.50}\n"
            "R3DV  direction = {0.00, 0.00, 1.00}\n"
            "R3DV  size = {1.00, 2.00, 3.00}\n"
            "R3DV  normal = {0.60, 0.00, 0.80}\n"
            ".End\n"
            "\n");
  EXPECT_EQ(editorFile("Volumes.gsh"),
            ".Header\n"
            "Ref \"AIVolume\", \"./Volumes.gsf:Vol3\"\n"
            "Ref \"AIVolume\", \"./Volumes.gsf:Vol7\"\n"
            ".End\n"
            "\n");
  // Here the name goes out as it stands, without the added backslashes of the setup file.
  EXPECT_EQ(editorFile("VolumesNames.gsh"), "#define Start \"A\\B\" 3\n#define UNKNOWN7 7\n");
}

TEST_F(EditorExport, TheExportedFilesReadBackThroughTheSetupReader) {
  addVolumes();
  addPaths();
  // Only "Track.gsf" is kept of this: the folders and the ":Vol3" go, and the header and names
  // files are named after the same stem.
  AIVolumeMng::get()->setExportName("d:/levels/ai/Track.gsf:Vol3");
  ASSERT_TRUE(AIVolumeMng::get()->exportData());
  ASSERT_TRUE(PathMng::get()->exportData());
  MessageCapture out;
  gsf2::GSF_DOCUMENT doc(nullptr, (root / "cfg/editor/Track.gsf").c_str());
  ASSERT_TRUE(doc.ReadFile(kReadable, 1, &out)) << out.joined();
  // The records themselves are the reference. The box compares equal by name too, because add()
  // wrote UNKNOWN7 into its empty name field.
  for (const AIVolumesData& v : volumes_) {
    std::string section = "Vol" + std::to_string(v.number);
    SCOPED_TRACE(section);
    const gsf2::SETUP_SECTION* s = doc.FindSetupSection(section.c_str());
    ASSERT_NE(s, nullptr);
    const char* name = nullptr;
    ASSERT_TRUE(s->GetText("name", &name, -1));
    EXPECT_STREQ(name, v.name);
    std::int32_t value = -1;
    const std::pair<const char*, std::int32_t> ints[] = {
        {"class", v.volumeClass}, {"shape", v.shape}, {"type", v.type}, {"subtype", v.subtype}, {"number", v.number}};
    for (const auto& [field, expected] : ints) {
      ASSERT_TRUE(s->GetInt(field, &value, -1)) << field;
      EXPECT_EQ(value, expected) << field;
    }
    gsf2::R3DV position{};
    ASSERT_TRUE(s->GetR3DV("position", &position, -1));
    // Two decimals can be off by 0.005, which the box reaches with 0.125 written as 0.12; the
    // margin is slightly wider to absorb float rounding.
    EXPECT_NEAR(position[0], v.position.x, 0.0051f);
    EXPECT_NEAR(position[1], v.position.y, 0.0051f);
    EXPECT_NEAR(position[2], v.position.z, 0.0051f);
    gsf2::R3DV size{};
    ASSERT_TRUE(s->GetR3DV("size", &size, -1));
    EXPECT_FLOAT_EQ(size[2], v.size.z);
  }
  gsf2::GSF_DOCUMENT header(nullptr, (root / "cfg/editor/Track.gsh").c_str());
  ASSERT_TRUE(header.ReadFile(kReadable, 1, &out)) << out.joined();
  const gsf2::HEADER_SECTION* refs = header.GetHeaderSection(0, nullptr);
  ASSERT_NE(refs, nullptr);
  ASSERT_EQ(refs->GetDirectiveCount(), 2);
  EXPECT_EQ(refs->GetDirective(1)->kind, gsf2::HEADER_REF);
  EXPECT_STREQ(refs->GetDirective(1)->itemName, "AIVolume");
  EXPECT_STREQ(refs->GetDirective(1)->targetFile, "./Track.gsf");
  EXPECT_STREQ(refs->GetDirective(1)->targetId, "Vol7");
  EXPECT_TRUE(root.exists("cfg/editor/TrackNames.gsh"));

  // The paths, renumbered in slot order.
  EXPECT_EQ(editorFile("Paths.gsf"),
            ".Setup  Path0\n"
            "Int   type  = 1\n"
            "Int   number  = 0\n"
            "Int   from  = 3\n"
            "Int   classFrom  = 1\n"
            "Int   to  = 7\n"
            "Int   classTo  = 0\n"
            "Float length  = 12.50\n"
            ".End\n"
            "\n"
            ".Setup  Path1\n"
            "Int   type  = 2\n"
            "Int   number  = 1\n"
            "Int   from  = 7\n"
            "Int   classFrom  = 0\n"
            "Int   to  = 3\n"
            "Int   classTo  = 1\n"
            "Float length  = 0.33\n"
            ".End\n"
            "\n");
  // Unlike Volumes.gsh, this header has no blank line after its .End.
  EXPECT_EQ(editorFile("Paths.gsh"),
            ".Header\n"
            "Ref \"AIPath\", \"./Paths.gsf:Path0\"\n"
            "Ref \"AIPath\", \"./Paths.gsf:Path1\"\n"
            ".End\n");
  // The export renumbers the records in memory as well: the paths in slots 4 and 9 now sit in 0
  // and 1, and the highest index falls from 9 to 1.
  EXPECT_EQ(PathMng::get()->slot(0)->number, 0);
  EXPECT_EQ(PathMng::get()->slot(1)->from, 7);
  EXPECT_EQ(PathMng::get()->highestIndex(), 1);
  gsf2::GSF_DOCUMENT paths(nullptr, (root / "cfg/editor/Paths.gsf").c_str());
  ASSERT_TRUE(paths.ReadFile(kReadable, 1, &out)) << out.joined();
  float length = 0;
  ASSERT_TRUE(paths.FindSetupSection("Path1")->GetFloat("length", &length, -1));
  // Compared with the printed 0.33, since the third decimal of 0.333 is lost in the file.
  EXPECT_FLOAT_EQ(length, 0.33f);
}

TEST_F(EditorExport, TheNamesFileIsReadBackWordByWordAndLongWordsLeaveTheirLine) {
  // A word may have up to 255 characters: the 300 x's and the 256 #'s make the reader drop their
  // lines, while the 255 y's are kept, even without a final newline. C has no number and F's does
  // not fit 32 bits, so neither is entered. Text after a number is ignored, as in "-4 and more"
  // and "7x".
  std::string names = "#define A 1\n"
                      "#define " + std::string(300, 'x') + " 2\n" +
                      std::string(256, '#') + " B 3\n"
                      "#define C\n"
                      "#define D -4 and more\n"
                      "\n"
                      "   #define\tE   5\n"
                      "#define F 99999999999\n"
                      "#define G 7x\n" +
                      "#define " + std::string(255, 'y') + " 8";
  root.write("cfg/editor/VolumesNames.gsh", names);
  addVolumes();
  AIVolumeMng& ai = *AIVolumeMng::get();
  ASSERT_TRUE(ai.readNamesFile());
  const std::pair<std::string, std::int32_t> expected[] = {{"A", 1}, {"D", -4}, {"E", 5}, {"G", 7},
                                                           {std::string(255, 'y'), 8}};
  // Just the five usable words of the file: the two names entered by addVolumes have been
  // replaced.
  ASSERT_EQ(ai.nameCount(), static_cast<std::int32_t>(std::size(expected)));
  for (std::int32_t i = 0; i < ai.nameCount(); ++i) {
    EXPECT_EQ(std::string(ai.nameEntry(i)->name), expected[i].first) << i;
    EXPECT_EQ(ai.nameEntry(i)->number, expected[i].second) << i;
  }
  testing_output::LogCapture log;
  EXPECT_FALSE(ai.readNamesFile((root / "missing.gsh").c_str()));
  EXPECT_EQ(ai.nameCount(), 5) << "a file that cannot be read leaves the table";
}

TEST_F(EditorExport, AFileThatCannotBeWrittenShowsTheMessageAndTheExportFails) {
  addVolumes();
  addPaths();
  std::filesystem::create_directories(root / "cfg/editor/Volumes.gsh");  // a folder where the header goes
  testing_output::LogCapture log;
  // The capture must start before the call that prints and be collected before the next one
  // starts, as googletest allows one stderr capture at a time.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AIVolumeMng::get()->exportData());
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("Error open file: " + root / "cfg/editor/Volumes.gsh"), std::string::npos) << shown;
  EXPECT_FALSE(root.exists("cfg/editor/VolumesNames.gsh")) << "writing stops at the failed file";

  // Without ".gsf" in the name nothing is written.
  PathMng::get()->setExportName("Paths.txt");
  EXPECT_FALSE(PathMng::get()->exportData());
  EXPECT_FALSE(root.exists("cfg/editor/Paths.txt"));
  EXPECT_NE(log.text().find("no .gsf name"), std::string::npos) << log.text();

  // Without a configuration folder there is nowhere to write.
  gprj::CONFIG_PARAMS::destroy();
  // With Paths.txt still set, the failure could come from the name instead of the missing folder.
  PathMng::get()->setExportName("Paths.gsf");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PathMng::get()->exportData());
  shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("Error open file: Paths.gsf"), std::string::npos) << shown;
}

TEST(EditorExportLocale, TheAskedLocaleIsInForce) { expectAskedLocale(); }

}  // namespace
