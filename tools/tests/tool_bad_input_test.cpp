// Every tool as a user runs it, on input that is no good and outputs that may
// not be written: a clear message, exit 1, and no file lost or left half made.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fs/tests/temp_dir.h"
#include "tools/host_file/host_file.h"

namespace {

namespace stdfs = std::filesystem;

// The code is -1 when the command could not be started or did not exit by itself, so it never
// equals a code the tests expect.
struct ToolRun {
  int code;
  std::string output;
};

// A tool that waits on a FIFO is stopped after a while: exit 124.
ToolRun run(const std::string& command) {
  // Both streams end up in one text, so a message is found whichever one the tool writes to.
  // Standard input is empty, so a tool that reads it gets end of file at once. The time limit
  // covers only a single simple command, since it is put in front of the first word.
  FILE* pipe = popen(("timeout 60 " + command + " 2>&1 </dev/null").c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // The loop above has read to the end of the pipe by now, so the tool cannot have been blocked on
  // a full one. What pclose returns is a wait status and has to be unpacked to get the exit code.
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Inside single quotes the shell changes nothing, so spaces are fine, but the path must not
// contain a single quote itself.
std::string shellWord(const std::string& path) { return "'" + path + "'"; }

// readHostFile returns an empty string when it succeeds. The marker for a failed read differs from
// the contents the tests compare with, so a lost file does not pass as an empty one.
std::string bytesOf(const std::string& path) {
  std::string bytes;
  return tools::readHostFile(path, &bytes).empty() ? bytes : "<unreadable>";
}

// A 2 x 1 picture, 24 bits a pixel.
std::string bmp() {
  // The file header takes 14 bytes and the picture header 40, so the pixels start at 54. Rows are
  // padded to a multiple of 4: two pixels of 3 bytes make 6, stored as 8, and 54 + 8 gives the
  // file size of 62.
  std::string b = "BM";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto put16 = [&](std::uint16_t v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8); };
  put32(62), put32(0), put32(54);
  put32(40), put32(2), put32(1), put16(1), put16(24), put32(0), put32(8), put32(0), put32(0), put32(0), put32(0);
  // The length is given because the row ends in two zero bytes. Built from the literal alone, the
  // string would stop after 6 bytes and the file would be shorter than its header says.
  b += std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
  return b;
}

const char kSpline[] =
    "2\r\n\r\n0.000   1.000\r\n0.500   2.250\r\n"
    "1.500   -3.000\r\n2.125   -3.500\r\n\r\n2.125   -3.500\r\n3.000   -4.000\r\n"
    "4.000   0.500\r\n5.000   0.333\r\n\r\n1\r\n2\r\n";

// The two shader files are named without a folder, so SetUp copies them next to the spec.
const char kShaderSpec[] =
    "<shaderspec>\n"
    "  <shader name=\"Billboard\">\n"
    "    <pass vertex=\"billboard.vs.glsl\" pixel=\"billboard.ps.glsl\"/>\n"
    "    <constant name=\"ViewProjection\" stage=\"vertex\" register=\"32\" count=\"4\" camera=\"ViewProjection\"/>\n"
    "    <constant name=\"color\" stage=\"pixel\" register=\"32\"/>\n"
    "    <sampler name=\"baseTexture\" stage=\"pixel\" register=\"0\"/>\n"
    "  </shader>\n"
    "</shaderspec>\n";

// One folder holding a good input for every tool, and what an output may
// not be: a link to a file, a FIFO, a folder.
class ToolBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every link made below points at this file. Its contents show whether a tool has written
    // through a link.
    dir.write("kept.txt", "kept");
    dir.write("strings.txt", "1\tHello\n");
    dir.write("blob.bin", "blob");
    // A single triangle, whatever the name says.
    dir.write("cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.write("scene.txt", "section Thing text=abc\n");
    dir.write("a.gsf", ".Setup\nInt a = 1\n.End\n");
    dir.write("a.spl", kSpline);
    dir.write("pic.bmp", bmp());
    dir.write("pack/a.txt", "packed");
    // The sound's name matters: a later test blocks the output beep.ogg that is made from it.
    dir.write("sound.snd", "tone t sine 440 0.05 0 0\nsound 1 beep memory tone:t\n");
    // This has to come before the copies below, because copy_file does not create the folder it
    // copies into.
    dir.write("shaders/spec.xml", kShaderSpec);
    for (const char* name : {"billboard.vs.glsl", "billboard.ps.glsl"})
      stdfs::copy_file(std::string(VEL_SHADERS) + "/" + name, dir / ("shaders/" + std::string(name)));
    stdfs::copy_file(NAV_SOURCE, dir / "level.nav");
    stdfs::copy_file(ANIMCLIP_SOURCE, dir / "walk.txt");
    stdfs::copy_file(FONT_FILE, dir / "font.ttf");
    std::filesystem::create_directory(dir / "folder");
    // Some tools accept only an output with their own extension. Each of these extensions gets its
    // own link and FIFO, so that such a tool refuses the kind of file and not its name.
    for (const char* ext : {"", ".spl", ".gsf"}) {
      stdfs::create_symlink(dir / "kept.txt", dir / ("link" + std::string(ext)));
      // A FIFO without a partner blocks whoever opens it for reading or writing in the usual way,
      // which makes a tool that opens before it checks run into the time limit.
      ASSERT_EQ(mkfifo((dir / ("fifo" + std::string(ext))).c_str(), 0600), 0);
    }
  }

  // What the folder holds besides the fixture: a temporary left behind shows here.
  std::vector<std::string> strays() const {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir.path())) {
      // Only the last part of the path is looked at, so a temporary folder whose own path contains
      // ".tmp" does not count as a stray.
      std::string name = entry.path().filename().string();
      if (name.find(".tmp") != std::string::npos || name.find(".part~") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  // The framework makes a new fixture object for each test, so each starts with its own folder and
  // sees nothing of what another test has left there.
  TempDir dir;
};

// A tool with its good input and one output, as a command line.
struct Tool {
  const char* name;
  const char* input;      // in the folder
  const char* extension;  // that the output needs
  // Both arguments arrive quoted for the shell. The function also puts them in the tool's own
  // order; datapack, for one, takes the output first.
  std::function<std::string(const std::string& in, const std::string& out)> command;
};

// The list is built once, on the first call, and lives until the program ends, so the reference
// stays valid.
const std::vector<Tool>& tools() {
  static const std::vector<Tool> all = {
      {"mktbl", "strings.txt", "", [](auto in, auto out) { return std::string(MKTBL) + " " + in + " " + out; }},
      {"animclip", "walk.txt", "", [](auto in, auto out) { return std::string(ANIMCLIP) + " " + in + " " + out; }},
      {"datapack", "blob.bin", "", [](auto in, auto out) { return std::string(DATAPACK) + " " + out + " " + in; }},
      {"navbuild", "level.nav", "", [](auto in, auto out) { return std::string(NAVBUILD) + " " + in + " " + out; }},
      {"shaderspec", "shaders/spec.xml", "",
       [](auto in, auto out) { return std::string(SHADERSPEC) + " " + in + " " + out; }},
      {"fontbake", "font.ttf", "",
       [](auto in, auto out) {
         // The quoted output followed by .tex is one word to the shell: '/d/new'.tex means
         // /d/new.tex. The second output gets a name of its own in this way.
         return std::string(FONTBAKE) + " --size 8 --chars 0x41-0x42 " + in + " " + out + " x.tex " + out + ".tex";
       }},
      {"fontcells", "font.ttf", "", [](auto in, auto out) { return std::string(FONTCELLS) + " " + in + " " + out; }},
      {"texconv", "pic.bmp", "",
       [](auto in, auto out) { return std::string(TEXCONV) + " --name t --scene " + out + " --data " + out + ".dat " + in; }},
      {"sbfpack", "scene.txt", "", [](auto in, auto out) { return std::string(SBFPACK) + " " + in + " " + out; }},
      {"meshc", "cube.obj", "", [](auto in, auto out) { return std::string(MESHC) + " " + in + " " + out; }},
      {"gsf rewrite", "a.gsf", ".gsf", [](auto in, auto out) { return std::string(GSF) + " rewrite " + in + " " + out; }},
      {"spline convert", "a.spl", ".spl",
       [](auto in, auto out) { return std::string(SPLINE) + " convert " + in + " " + out; }},
      {"spline render", "a.spl", "",
       [](auto in, auto out) { return std::string(SPLINE) + " render " + in + " " + out + " --size 40x30"; }},
  };
  return all;
}

// Sanity of the fixture: each tool takes its good input.
TEST_F(ToolBadInput, EveryToolWritesFromItsGoodInput) {
  // The failures do not end the loop, and the trace puts the tool's name on each of them.
  for (const Tool& t : tools()) {
    SCOPED_TRACE(t.name);
    std::string out = dir / ("new" + std::string(t.extension));
    ToolRun r = run(t.command(shellWord(dir / t.input), shellWord(out)));
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(stdfs::is_regular_file(out)) << r.output;
    // The tools share this output name. Were the file left, the next tool would find an output
    // already there, and the check for a regular file could pass on its predecessor's work.
    stdfs::remove(out);
  }
}

// An output that is a link, a FIFO or a folder is refused: nothing is written
// through the link, nothing waits for a FIFO's reader, and each stays.
TEST_F(ToolBadInput, AnOutputThatIsNoRegularFileIsRefused) {
  for (const Tool& t : tools())
    for (const char* name : {"link", "fifo", "folder"}) {
      SCOPED_TRACE(std::string(t.name) + " over " + name);
      // SetUp makes only one folder, without an extension, while a link or FIFO is chosen to suit
      // the tool: spline convert gets link.spl.
      std::string out = dir / (name + std::string(std::string(name) == "folder" ? "" : t.extension));
      ToolRun r = run(t.command(shellWord(dir / t.input), shellWord(out)));
      // Exactly 1 is asked for. A tool that waited on the FIFO would give 124, and one that got
      // its command line wrong would likely give another code, so neither passes as a refusal.
      EXPECT_EQ(r.code, 1) << r.output;
      EXPECT_NE(r.output, "");
      // Checked after each run, so that the trace names the tool that wrote through the link.
      EXPECT_EQ(bytesOf(dir / "kept.txt"), "kept");
    }
  for (const char* ext : {"", ".spl", ".gsf"}) {
    // The contents of kept.txt cannot show everything: a tool that renames a finished file over
    // the output would replace the link and leave its target alone. So the kinds are checked as
    // well, and is_symlink looks at the link itself.
    EXPECT_TRUE(stdfs::is_symlink(dir / ("link" + std::string(ext))));
    EXPECT_TRUE(stdfs::is_fifo(dir / ("fifo" + std::string(ext))));
  }
  EXPECT_TRUE(stdfs::is_directory(dir / "folder"));
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

// The output naming the input (under its own or another name) leaves it alone.
TEST_F(ToolBadInput, AnOutputThatIsTheInputIsRefused) {
  for (const Tool& t : tools()) {
    SCOPED_TRACE(t.name);
    // Read again for each tool, because the inputs differ and the comparison needs the bytes from
    // just before the run.
    std::string before = bytesOf(dir / t.input);
    ToolRun r = run(t.command(shellWord(dir / t.input), shellWord(dir / t.input)));
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_EQ(bytesOf(dir / t.input), before);
    // This names the same file by a detour, as in other/../strings.txt, so comparing the two paths
    // as text would not notice it.
    stdfs::path other = dir / ("other/../" + std::string(t.input));
    // The folder has to exist before the run, or the path with other/.. in it would not resolve
    // and the tool would fail for the wrong reason. Creating it again for the next tool does no
    // harm.
    stdfs::create_directories(dir / "other");
    r = run(t.command(shellWord(dir / t.input), shellWord(other.string())));
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_EQ(bytesOf(dir / t.input), before);
  }
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

// An input that is a folder, an endless device or a FIFO is refused with a
// message and exit 1, never read until memory runs out or waited on. (The
// setup and spline files are read through the engine's file system.)
TEST_F(ToolBadInput, AnInputThatIsNoRegularFileIsRefused) {
  for (const Tool& t : tools())
    for (const std::string& in : {dir / "folder", std::string("/dev/zero"), dir / "fifo"}) {
      // The two tools with an extension and spline render are the ones that read setup and spline
      // files, so they are left out here.
      if (std::string(t.extension) != "" || std::string(t.name) == "spline render") continue;
      SCOPED_TRACE(std::string(t.name) + " reading " + in);
      // One output name serves all the runs, since none of them may create it; the check below
      // would otherwise blame the following run as well.
      ToolRun r = run(t.command(shellWord(in), shellWord(dir / "out")));
      // A tool that reads /dev/zero to the end would be stopped by the time limit or by lack of
      // memory, and neither gives 1.
      EXPECT_EQ(r.code, 1) << r.output;
      EXPECT_NE(r.output, "");
      EXPECT_FALSE(stdfs::exists(dir / "out"));
    }
}

// A run of several outputs puts none in place when a later one fails.
TEST_F(ToolBadInput, NoOutputIsWrittenWhenALaterOneFails) {
  // Each command has a good output and one that cannot be written. The path in first is the good
  // one, and it must not appear although nothing is wrong with it.
  struct Case {
    const char* name;
    std::string command;
    std::string first;
  } cases[] = {
      {"fontbake", std::string(FONTBAKE) + " --size 8 " + shellWord(dir / "font.ttf") + " " + shellWord(dir / "f.sbf") +
                       " x.tex " + shellWord(dir / "fifo"),
       dir / "f.sbf"},
      {"texconv", std::string(TEXCONV) + " --name t --scene " + shellWord(dir / "t.sbf") + " --data " +
                      shellWord(dir / "link") + " " + shellWord(dir / "pic.bmp"),
       dir / "t.sbf"},
      {"sndproject", std::string(SNDPROJECT) + " " + shellWord(dir / "sound.snd") + " " + shellWord(dir / "media"),
       dir / "media/sound.prj"},
  };
  // A folder stands where sndproject would put the sound, so that output fails while the project
  // file next to the sound folder could still be written.
  stdfs::create_directories(dir / "media/sound/beep.ogg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = run(c.command);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_FALSE(stdfs::exists(c.first)) << r.output;
  }
  // The texconv case names the link as its data file, so this shows that nothing went through it.
  EXPECT_EQ(bytesOf(dir / "kept.txt"), "kept");
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

// Inputs a tool must refuse, each with the message that says why.
TEST_F(ToolBadInput, MalformedInputsAreRefusedWithTheirReason) {
  const std::string d = dir.path();
  // The target lies one level above pack, so packing that folder would take in a file from outside
  // it.
  stdfs::create_symlink(dir / "kept.txt", dir / "pack/outside.txt");
  stdfs::create_directories(dir / "inner");
  dir.write("inner/a.txt", "inner");
  // This link stays within its folder. The gapack cases over inner expect a message about the
  // output, so the link must not be what stops them.
  stdfs::create_symlink(dir / "inner/a.txt", dir / "inner/alias.txt");
  // Some numbers are picked to look valid after a careless conversion: -18446744073709551615 wraps
  // to 1 in 64 bits, and 18446744073709551617 is 2^64 + 1, which also leaves 1. 1e39 is finite as
  // a double but beyond the largest float, about 3.4e38. The path sub/../../x.dat goes down one
  // folder and up two, so it ends above the starting folder.
  const struct Case {
    const char* name;
    // Cases with no file of their own work on what SetUp and the lines above have made.
    std::string file, text;  // written first, unless empty
    std::string command;
    // 1 for contents or paths that are refused, 2 for an option's value on the command line, as in
    // the datapack cases.
    int code;
    std::string message;
  } cases[] = {
      {"sbfpack: an absolute set file", "m1.txt", "file /tmp/x.dat\nsection A file=1 text=a\n",
       std::string(SBFPACK) + " " + shellWord(d + "/m1.txt") + " " + shellWord(d + "/m.sbf"), 1,
       "m1.txt:1: the file name \"/tmp/x.dat\" leaves the primary file's folder"},
      {"sbfpack: a set file above the folder", "m2.txt", "file sub/../../x.dat\n",
       std::string(SBFPACK) + " " + shellWord(d + "/m2.txt") + " " + shellWord(d + "/m.sbf"), 1,
       "leaves the primary file's folder"},
      {"sbfpack: a set file over the primary", "m3.txt", "file m.sbf\nsection A file=1 text=a\n",
       std::string(SBFPACK) + " " + shellWord(d + "/m3.txt") + " " + shellWord(d + "/m.sbf"), 1,
       "is written twice by this run"},
      {"sbfpack: a section from a folder", "m4.txt", "section A from=folder\n",
       std::string(SBFPACK) + " " + shellWord(d + "/m4.txt") + " " + shellWord(d + "/m.sbf"), 1, "folder: is a folder"},
      {"sbfpack: a section from a device", "m5.txt", "section A from=/dev/zero\n",
       std::string(SBFPACK) + " " + shellWord(d + "/m5.txt") + " " + shellWord(d + "/m.sbf"), 1, "is a device"},
      {"shaderspec: a name with quotes", "shaders/q.xml",
       "<shaderspec><shader name='A\"B'><pass vertex='billboard.vs.glsl' pixel='billboard.ps.glsl'/></shader>"
       "</shaderspec>\n",
       std::string(SHADERSPEC) + " " + shellWord(d + "/shaders/q.xml") + " " + shellWord(d + "/q.cpp"), 1,
       "q.xml:1: shader name \"A\"B\" is not letters, digits and '_'"},
      {"shaderspec: a constant that is no name", "shaders/c.xml",
       "<shaderspec><shader name='A'><pass vertex='billboard.vs.glsl' pixel='billboard.ps.glsl'/>\n"
       "<constant name='x y' stage='pixel' register='1'/></shader></shaderspec>\n",
       std::string(SHADERSPEC) + " " + shellWord(d + "/shaders/c.xml") + " " + shellWord(d + "/q.cpp"), 1,
       "c.xml:2: constant name \"x y\" is not"},
      {"gapack: an output through a link", "", "",
       std::string(GAPACK) + " " + shellWord(d + "/inner") + " " + shellWord(d + "/link"), 1,
       "link: is a symbolic link, not a regular file"},
      {"gapack: an output that is a FIFO", "", "",
       std::string(GAPACK) + " " + shellWord(d + "/inner") + " " + shellWord(d + "/fifo"), 1, "fifo: is not a regular file"},
      {"gapack: a link to a file outside the folder", "", "",
       std::string(GAPACK) + " " + shellWord(d + "/pack") + " " + shellWord(d + "/p.ga"), 1,
       "outside.txt: a symbolic link to a file outside"},
      {"gapack: the archive inside the folder it packs", "", "",
       std::string(GAPACK) + " " + shellWord(d + "/inner") + " " + shellWord(d + "/inner/p.ga"), 1,
       "lies inside the folder"},
      {"meshc: a NaN coordinate", "nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n",
       std::string(MESHC) + " " + shellWord(d + "/nan.obj") + " " + shellWord(d + "/m.mesh"), 1,
       "nan.obj:2: a coordinate that is not a finite number"},
      {"meshc: an infinite normal", "inf.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 -inf 0\nf 1 2 3\n",
       std::string(MESHC) + " " + shellWord(d + "/inf.obj") + " " + shellWord(d + "/m.mesh"), 1,
       "inf.obj:4: a coordinate that is not a finite number"},
      {"meshc: a coordinate beyond a float", "big.obj", "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n",
       std::string(MESHC) + " " + shellWord(d + "/big.obj") + " " + shellWord(d + "/m.mesh"), 1,
       "big.obj:3: a coordinate that is not a finite number"},
      {"meshc: a material file that is a folder", "mtl.obj", "mtllib folder\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       std::string(MESHC) + " " + shellWord(d + "/mtl.obj") + " " + shellWord(d + "/m.mesh"), 1, "folder: is a folder"},
      {"spline: a key that is not a number", "nan.spl", "1\r\n\r\nnan   1.000\r\n0.5 2\r\n\r\n1 1\r\n2 2\r\n0\r\n0\r\n",
       std::string(SPLINE) + " convert " + shellWord(d + "/nan.spl") + " " + shellWord(d + "/n.bspl"), 1,
       "nan.spl(3): A key value that is not a finite number"},
      {"spline: an infinite key", "inf.spl", "1\r\n\r\n0 1\r\n0.5 2\r\n\r\n1 1e39\r\n2 2\r\n0\r\n0\r\n",
       std::string(SPLINE) + " convert " + shellWord(d + "/inf.spl") + " " + shellWord(d + "/n.bspl"), 1,
       "inf.spl(6): A key value that is not a finite number"},
      {"datapack: a negative alignment", "", "",
       std::string(DATAPACK) + " --align -1 " + shellWord(d + "/p.dat") + " " + shellWord(d + "/blob.bin"), 2,
       "--align needs a number from 0 to 4294967295, not -1"},
      {"datapack: an alignment that wraps to 1", "", "",
       std::string(DATAPACK) + " --align -18446744073709551615 " + shellWord(d + "/p.dat") + " " +
           shellWord(d + "/blob.bin"),
       2, "--align needs a number"},
      {"datapack: a kind past 32 bits", "", "",
       std::string(DATAPACK) + " --kind 18446744073709551617 " + shellWord(d + "/p.dat") + " " + shellWord(d + "/blob.bin"),
       2, "--kind needs a number"},
      {"sndproject: a negative instance limit", "s1.snd", "tone t sine 440 0.05 0 0\nsimple s 1 max=-1\n",
       std::string(SNDPROJECT) + " " + shellWord(d + "/s1.snd") + " " + shellWord(d + "/out"), 1,
       "s1.snd(2): bad instance limit \"-1\""},
      {"sndproject: an instance limit past 32 bits", "s2.snd", "simple s 1 max=99999999999\n",
       std::string(SNDPROJECT) + " " + shellWord(d + "/s2.snd") + " " + shellWord(d + "/out"), 1,
       "s2.snd(1): bad instance limit \"99999999999\""},
      {"sndproject: a parameter that is not a number", "s3.snd", "parameter p nan 0 1\n",
       std::string(SNDPROJECT) + " " + shellWord(d + "/s3.snd") + " " + shellWord(d + "/out"), 1, "s3.snd(1):"},
      {"animclip: a negative duration", "c.txt", "bones a\nclip x\n duration -1\nend\n",
       std::string(ANIMCLIP) + " " + shellWord(d + "/c.txt") + " " + shellWord(d + "/c.clips"), 1,
       "line 3: duration is a number above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written just before the run, into the same folder as the rest, so a case can refer to
    // fixture files such as folder or billboard.vs.glsl by relative names.
    if (!c.file.empty()) dir.write(c.file, c.text);
    ToolRun r = run(c.command);
    EXPECT_EQ(r.code, c.code) << r.output;
    // The code alone would not do, since a tool could exit with 1 for some other reason than the
    // one under test.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // Several cases share an output name, so one look after the loop covers them all. The link and
  // the FIFO are not listed because the fixture itself puts them there.
  for (const char* name : {"m.sbf", "x.dat", "q.cpp", "p.ga", "inner/p.ga", "m.mesh", "n.bspl", "p.dat", "out",
                           "c.clips"})
    EXPECT_FALSE(stdfs::exists(dir / name)) << name;
  // The absolute name in the first case points outside the temporary folder, so it needs a check
  // of its own.
  EXPECT_FALSE(stdfs::exists("/tmp/x.dat"));
}

}  // namespace
