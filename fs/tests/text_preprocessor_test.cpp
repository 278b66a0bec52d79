/*
 * Checks the preprocessing text reader: macros, directives, includes and the messages reported for
 * bad input. Most tests feed it a text from memory, drain all its lines and compare them, joined
 * with bars, along with the captured messages. Others use a small tree of include files on disk,
 * and one runs the same sources through GNU cpp to fix where the two agree and where they differ.
 * The macro table, the search path list and the space trimmer have tests of their own.
 */
#include "fs/text/file_text_reader_c.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/vel/trim_spaces.h"
#include "fs/drives/system.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/mounted_folder.h"
#include "fs/tests/text_locale.h"

namespace {

using fs::FILE_TEXT_READER_C;

// Initialised before main runs the tests, so the process locale is set when the first reader is
// made.
const bool kLocaleAdopted = adoptEnvironmentLocale();

// Every line a reader delivers, joined by "|", and what it reported.
struct Preprocessed {
  std::string lines;
  // Each message starts with a number for its level: in the tables below 2 goes with errors, 3
  // with warnings and 5 with plain messages.
  std::string messages;
};

Preprocessed drain(FILE_TEXT_READER_C* r, MessageCapture& out) {
  Preprocessed result;
  // The guard ends the loop after 100000 lines, so a reader that never reaches its end fails the
  // comparison instead of hanging the run. The reader is left open for the caller.
  for (int guard = 0; guard < 100000 && r->ReadLine(true); ++guard) result.lines += std::string(r->GetCursor()) + "|";
  result.messages = out.joined();
  return result;
}

Preprocessed preprocess(const std::string& text) {
  MessageCapture out;
  // The name given here is the one that appears in messages and in __FILE__.
  FILE_TEXT_READER_C* r = fs::System::OpenTextReaderCOnMemory("p.gsf", text.data(), text.size(), &out);
  Preprocessed result = drain(r, out);
  r->Close();
  return result;
}

// A text, the lines delivered from it and the messages.
struct Case {
  const char* text;
  const char* lines;
  const char* messages;
};

// Taking the array by reference lets the compiler deduce its length, so a table can grow without a
// count to maintain.
template <std::size_t N>
void expectCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    Preprocessed p = preprocess(c.text);
    EXPECT_EQ(p.lines, c.lines) << c.text;
    EXPECT_EQ(p.messages, c.messages) << c.text;
  }
}

TEST(TextPreprocessorTest, MacroExpansion) {
  ASSERT_TRUE(kLocaleAdopted);
  // A comma inside parentheses or a string does not split arguments, and a macro is not expanded
  // again within its own expansion, so mutually defined A and B end. A line that expands to
  // nothing is not delivered. Here an error leaves no lines, while a warning lets the reading go
  // on.
  const Case cases[] = {
      {"#define ADD(a, b) a + b\nx = ADD(1, (2, 3));", "x = 1 + (2, 3);|", ""},
      {"#define STR(x) #x\nSTR(hello world)", "\"hello world\"|", ""},
      {"#define CAT(a, b) a ## b\nCAT(foo, bar)", "foobar|", ""},
      {"#define F (x)\nF", "(x)|", ""},
      {"#define G() 5\nG()", "5|", ""},
      {"#define A B\n#define B 3\nA", "3|", ""},
      {"#define N 1\n\"N\" N", "\"N\" 1|", ""},
      {"#define G() 5\nG;", "", "2 p.gsf(2): E0009: Unexpected character ';'; '(' expected"},
      {"#define L(a,b) [a|b]\nL(\"x,)\", (p,q))", "[\"x,)\"|(p,q)]|", ""},
      {"#define M 1 + \\\n 2 + \\\n 3\nM", "1 +  2 +  3|", ""},
      {"#define FOO 1\nFOO // note", "1 |", ""},
      {"#define A A\nA", "A|", ""},
      {"#define A B\n#define B A\nA B", "A B|", ""},
      {"#define F(x) x F\nF(F(1))", "1 F F|", ""},
      {"#define E\nE\nx", "x|", ""},
      {"#define X 1\n#define X 2\nX", "2|", "3 p.gsf(2): Redefinition of define X"},
      {"#undef Q\nq", "q|", "3 p.gsf(1): Define Q was not defined"},
      {"#define F(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u) 1\nx", "", "2 p.gsf(1): Too many macro arguments"},
      {"#define F(a b) 1\nx", "", "2 p.gsf(1): , or ) expected"},
      {"#define F(a) a\nF(1", "", "2 p.gsf(2): End of line found in macro expansion"},
      {"#define F(a) [a]\nF\n\n(1) x", "[1] x|", ""},
      {"#define M x \\", "", "2 p.gsf(1): Unexpected end of macro"},
      {"#define S \"abc\nS", "\"abc|", "3 p.gsf(1): Unterminated string | 3 p.gsf(2): Unterminated string"},
      {"__LINE__ __FILE__\n__TEXTIO__ __FS_VERSION__", "1 p.gsf|2.0|", ""},
      {"#define VERYLONGNAMEVERYLONGNAMEVERYLONGNAMEVERYLONGNAMEVERYLONGNAME1234 1\n", "",
       "2 p.gsf(1): E0006: Keyword is too long (max length: 64)"},
  };
  expectCases(cases);
}

// Each line read for a call's parentheses nests the reading one level deeper.
// A setup file's text section keeps the indentation of its lines.
TEST(TextPreprocessorTest, ALineKeepsItsLeadingBlanks) {
  std::string text = "#define X y\n  a X\n";
  MessageCapture out;
  FILE_TEXT_READER_C* r = fs::System::OpenTextReaderCOnMemory("p.gsf", text.data(), text.size(), &out);
  // One call passes over the directive and stops at the first line with text.
  ASSERT_TRUE(r->ReadLine(true));
  EXPECT_STREQ(r->GetLineBuffer(), "  a y");
  // The cursor stands behind the indentation, while the line buffer still has it.
  EXPECT_STREQ(r->GetCursor(), "a y");
  r->Close();
}

TEST(TextPreprocessorTest, ACallOverTooManyLinesIsRefused) {
  Preprocessed p = preprocess("#define F(a) a\nF\nF\nF\nF\nF\nF\nF\nF\nF\n(1)");
  EXPECT_EQ(p.lines, "");
  // Searching backwards from position 0 tests for a prefix; more messages follow the first.
  EXPECT_EQ(p.messages.rfind("2 p.gsf(9): End of line found in macro expansion | ", 0), 0u) << p.messages;
}

TEST(TextPreprocessorTest, LinesThatGrowWithoutEndAreRefused) {
  // A name met within its own expansion stays as it is, so this line comes to an end.
  Preprocessed grow = preprocess("#define A A A\n#define B A B\nB");
  EXPECT_EQ(grow.lines, "A A B|");
  // The call expands to itself through its argument and would go on forever, so the reader stops
  // it with a message.
  Preprocessed twice = preprocess("#define D(x) x(x)\nD(D)");
  EXPECT_EQ(twice.messages, "2 p.gsf(2): Macro expansion does not end");
  std::string big = "#define X0 xxxxxxxxxxxxxxxx\n";
  for (int i = 1; i < 12; ++i)
    big += "#define X" + std::to_string(i) + " X" + std::to_string(i - 1) + " X" + std::to_string(i - 1) + "\n";
  Preprocessed huge = preprocess(big + "X11");
  EXPECT_EQ(huge.messages, "2 p.gsf(13): Preprocessed string is too long");
}

TEST(TextPreprocessorTest, Directives) {
  // Subtraction groups from the right, so 2-1-1 is 2-(1-1) = 2 and counts as true. An #elif starts
  // no new branch: after a false #if its lines are skipped too, and after a true one they are
  // delivered. A second #else does not switch back. In a skipped part nested #if and #endif are
  // still paired, but unknown directives are not reported.
  const Case cases[] = {
      {"#if 0\na\n#else\nb\n#endif", "b|", ""},
      {"#if 0\na\n#else\nb\n#else\nc\n#endif", "b|", ""},
      {"#if 1 // note\na\n#endif", "a|", ""},
      {"#if 2-1-1\na\n#endif\nz", "a|z|", ""},
      {"#IFDEF __TEXTIO__\na\n#Endif", "a|", ""},
      {"#ifndef __TEXTIO__\na\n#endif\nb", "b|", ""},
      {"#if 0\n#include \"none\"\n#define X\n#bogus\n#if 1\n#endif\n#else\nX\n#endif", "X|", ""},
      {"#if 0\na\n#elif 1\nb\n#endif", "", ""},
      {"#if 1\na\n#elif 1\nb\n#endif", "a|b|", ""},
      {"#Error x", "", ""},
      {"#error stop here\nx", "", "2 p.gsf(1): E0001: #error directive:  stop here"},
      {"#warning  careful\nx", "x|", "3 p.gsf(1): W0001: #warning directive: careful"},
      {"#message hello\nx", "x|", "5 p.gsf(1): hello"},
      {"#pragma message(\"hi\")\n#pragma warning(\"w\")\n#pragma once\nx", "x|",
       "5 p.gsf(1): hi | 3 p.gsf(2): w | 3 p.gsf(3): W0002: Undefined #pragma directive"},
      {"#pragma message hi\nx", "x|", "2 p.gsf(1): E0009: Unexpected character 'h'; '(' expected"},
      {"#\nx", "", "2 p.gsf(1): E0005: Keyword expected | 2 p.gsf(1): E0021: Preprocess directive expected | "
                   "2 p.gsf(1): E0022: Undefined preprocessor directive "},
      {"# 12 \"file\"\nx", "x|", ""},
      {"#bogus\nx", "", "2 p.gsf(1): E0022: Undefined preprocessor directive bogus"},
      {"#endif", "", "2 p.gsf(1): E0025: Unexpected #endif"},
      {"#if 1\nx", "x|", "2 p.gsf(2): E0020: Unclosed #if, started at line 1"},
      {"#if\nx", "", "2 p.gsf(1): E0042: Syntax error | 2 p.gsf(1): E0027: Wrong #if format - expression expected"},
      {"#if 1/0\nx\n#endif", "", "2 p.gsf(1): E0043: Division by zero | 2 p.gsf(1): E0027: Wrong #if format - "
                                 "expression expected"},
      {"#include\n", "", "2 p.gsf(1): E0002: String expected | 2 p.gsf(1): E0023: #include file name expected"},
      {"#include \"missing.gsf\"\n", "", "2 p.gsf(1): E0024: Can't find #include file \"missing.gsf\""},
  };
  expectCases(cases);
}

TEST(TextPreprocessorTest, TheHundredthNestedIfIsRefused) {
  std::string nested;
  // One hundred levels are accepted and the next is refused. If the text ends with levels open,
  // the message names the line of the innermost one, here 100.
  for (int i = 0; i < 100; ++i) nested += "#if 1\n";
  EXPECT_EQ(preprocess(nested + "x\n").messages, "2 p.gsf(101): E0020: Unclosed #if, started at line 100");
  EXPECT_EQ(preprocess(nested + "#if 1\n").messages, "2 p.gsf(101): E0026: Too many nested #if directives");
}

TEST(TextPreprocessorTest, SuffixRawLineAndDirectiveFlag) {
  std::string text = "#define A 1\n  A b\n";
  MessageCapture out;
  FILE_TEXT_READER_C* r = fs::System::OpenTextReaderCOnMemory("p", text.data(), text.size(), &out);
  // The suffix is appended to the delivered line after expansion.
  r->SetLineSuffix(";");
  EXPECT_FALSE(r->IsDirectiveSeen());
  ASSERT_TRUE(r->ReadLine(true));
  EXPECT_STREQ(r->GetCursor(), "1 b;");
  // Set by the #define that was passed over on the way to the first text line.
  EXPECT_TRUE(r->IsDirectiveSeen());
  // Brings back the line as it stood in the source: no expansion, no suffix, and with its
  // indentation.
  r->RestoreRawLine();
  EXPECT_STREQ(r->GetCursor(), "  A b");
  EXPECT_TRUE(r->DefineMacro("TWICE", 1, "\x01\x01+\x01\x01"));
  // The parameter count is limited here as in a #define line: 21 is too many.
  EXPECT_FALSE(r->DefineMacro("BAD", 21, "x"));
  EXPECT_FALSE(r->DefineMacro(nullptr, 0, "x"));
  r->Close();
}

TEST(TextMacroTableTest, RecordsKeepTheirPlace) {
  fs::TEXT_MACRO_TABLE table;
  EXPECT_FALSE(table.Define(nullptr, "x", -1));
  // A name of 64 characters is already too long for the table.
  EXPECT_FALSE(table.Define(std::string(64, 'n').c_str(), "x", -1));
  EXPECT_TRUE(table.Define("A", "1", -1));
  // A null body is kept as an empty one, so Lookup can use null to say that the name is unknown.
  EXPECT_TRUE(table.Define("B", nullptr, -1));
  // Defining a name again replaces its body and parameter count but keeps its index, as the record
  // at 0 shows below.
  EXPECT_TRUE(table.Define("A", "\x01\x01", 1));
  std::int32_t count = 7;
  EXPECT_STREQ(table.Lookup("A", &count), "\x01\x01");
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(table.Lookup("B", &count), "");
  EXPECT_EQ(table.Lookup("C", &count), nullptr);
  EXPECT_STREQ(table.GetMacroRecord(0)->name, "A");
  // The copy has its own records and still holds both macros after the original loses one.
  fs::TEXT_MACRO_TABLE copy = table;
  EXPECT_TRUE(table.Undefine("A"));
  EXPECT_FALSE(table.Undefine("A"));
  // The records behind a removed one move up, so indexes are not stable across Undefine.
  EXPECT_STREQ(table.GetMacroRecord(0)->name, "B");
  EXPECT_EQ(table.GetMacroRecord(1), nullptr);
  const char* body = nullptr;
  ASSERT_NE(copy.GetMacro(0, &count, &body), nullptr);
  EXPECT_STREQ(body, "\x01\x01");
  EXPECT_EQ(copy.Count(), 2);
}

TEST(TrimSpacesTest, BothEndsGo) {
  struct Case {
    const char* text;
    const char* trimmed;
  } cases[] = {{"  a b \t", "a b"}, {" \r\n ", ""}, {"", ""}, {"x", "x"}};
  for (const Case& c : cases) {
    std::string text = c.text;
    // Trims within the given buffer. The std::string keeps its old length, hence the comparison
    // through c_str().
    vel::trimSpaces(text.data());
    EXPECT_STREQ(text.c_str(), c.trimmed) << c.text;
  }
  // Null is accepted and does nothing.
  vel::trimSpaces(nullptr);
}

// The include fixture: a/b.gsf includes c.gsf found beside it and in the
// search folder, d.gsf from the search folder, and names a/sub by pragma.
class TextIncludeTest : public MountedFolderTest {
 protected:
  void SetUp() override {
    // The base fixture runs first because the files are written into its folder.
    MountedFolderTest::SetUp();
    root.write("a/b.gsf",
               "#pragma includedir(\"sub\")\n"
               "first __PATH__\n"
               "#include \"c.gsf\"\n"
               "after __LINE__\n"
               "#include <d.gsf>\n"
               "#include \"e.gsf\"\n"
               "last\n");
    // There are two files of this name with different words, so the delivered text tells which
    // folder was used.
    root.write("a/c.gsf", "near __LINE__\n");
    root.write("search/c.gsf", "far\n");
    root.write("search/d.gsf", "#ifdef __TEXTIO__\nd\n#endif\n");
    // The #endif has no #if in its own file and raises an error there, which ends the reading
    // before the last line of a/b.gsf.
    root.write("a/sub/e.gsf", "e\n#endif\n");
    root.write("self.gsf", "#include \"self.gsf\"\n");
  }
};

struct Observer : fs::INCLUDE_OBSERVER {
  // Copies the path into a string of its own, so the list stays valid whatever happens to the
  // pointer later.
  void OnInclude(const char* path) override { paths.push_back(path); }
  std::vector<std::string> paths;
};

TEST_F(TextIncludeTest, IncludesAreFoundBesideTheFileFirst) {
  FILE_TEXT_READER_C* r = fs::System::OpenTextReaderC((root / "a/b.gsf").c_str(), &out);
  ASSERT_NE(r, nullptr);
  Observer observer;
  // Observer and search folder are set before the first ReadLine, since includes are opened while
  // lines are read.
  r->SetIncludeObserver(&observer);
  EXPECT_TRUE(r->AddIncludeDir((root / "search").c_str()));
  Preprocessed p = drain(r, out);
  // After an include the line count of the outer file goes on, so the third include's neighbour
  // reads 4. The path macro gives the file's folder in quotes with a closing slash.
  EXPECT_EQ(p.lines, "first \"" + root.path() + "/a/\"|near 1|after 4|d|e|");
  EXPECT_EQ(p.messages, "2 " + root.path() + "/a/sub/e.gsf(2): E0025: Unexpected #endif");
  EXPECT_EQ(r->GetIncludeDirs().GetAt(1), root / "a/sub");
  ASSERT_EQ(observer.paths.size(), 3u);
  EXPECT_EQ(observer.paths[0], root / "a/c.gsf");
  EXPECT_EQ(observer.paths[1], root / "search/d.gsf");
  r->Close();
}

TEST_F(TextIncludeTest, APlainReaderReadsACommandScript) {
  // The plain reader does no preprocessing: the hash line and the text after the slashes stay.
  // Blank lines are skipped but counted, which is why the last line is number 3.
  root.write("config.orn", "# comment\r\n\r\nMap level1 // not cut\r\n");
  fs::FILE_TEXT_READER* r = fs::System::OpenTextReader((root / "config.orn").c_str(), &out);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->GetFileName()), root / "config.orn");
  std::string lines;
  while (r->ReadLine(true)) lines += std::string(r->GetCursor()) + "|";
  EXPECT_EQ(lines, "# comment|Map level1 // not cut|");
  EXPECT_EQ(r->GetLine(), 3);
  EXPECT_TRUE(r->Close());
  // A missing file and a null path both give a null reader.
  EXPECT_EQ(fs::System::OpenTextReader((root / "none.orn").c_str(), &out), nullptr);
  EXPECT_EQ(fs::System::OpenTextReaderC(nullptr, &out), nullptr);
}

TEST_F(TextIncludeTest, TheTwentyNinthNestedIncludeOpensAndTheNextIsRefused) {
  FILE_TEXT_READER_C* r = fs::System::OpenTextReaderC((root / "self.gsf").c_str(), &out);
  ASSERT_NE(r, nullptr);
  Preprocessed p = drain(r, out);
  EXPECT_EQ(p.messages, "2 " + (root / "self.gsf") + "(1): E0024: Too many nested include files");
  r->Close();
}

TEST_F(TextIncludeTest, SearchPathList) {
  fs::SEARCH_PATH_LIST list;
  // Add returns the index of the new entry, or -1 when it is refused.
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_EQ(list.Add("One"), 0);
  EXPECT_EQ(list.Add((root / "search").c_str()), 1);
  EXPECT_EQ(list.Find("ONE"), 0);
  fs::SEARCH_PATH_LIST copy = list;
  // Lists compare by their entries, and a copy is not touched by a removal from the original.
  EXPECT_TRUE(copy == list);
  EXPECT_TRUE(list.RemovePath("one"));
  EXPECT_FALSE(copy == list);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_STREQ(list.GetAt(0), (root / "search").c_str());
  // The result is written to the caller's buffer, which is sized by the list's own constant.
  char found[fs::SEARCH_PATH_LIST::kPathCapacity];
  EXPECT_TRUE(list.FindFile(found, "d.gsf", false));
  EXPECT_EQ(std::string(found), root / "search/d.gsf");
  // The search looks directly in the listed folders: this file exists, but in a folder that is not
  // listed.
  EXPECT_FALSE(list.FindFile(found, "b.gsf", false));
  EXPECT_TRUE(list.FindFile(found, (root / "a/b.gsf").c_str(), true));
  EXPECT_FALSE(list.Remove(50));
  // One entry is left, so kSlots - 1 more fill the list. Equal paths take a slot each, otherwise
  // the last Add would still find room.
  for (int i = 1; i < fs::SEARCH_PATH_LIST::kSlots; ++i) EXPECT_GE(list.Add("x"), 0);
  EXPECT_EQ(list.Add("full"), -1);
}

// Differential cases against GNU cpp, compared line by line with white space
// collapsed and blank lines left out.
std::string collapse(const std::string& text) {
  std::istringstream in(text);
  std::string line, all;
  while (std::getline(in, line)) {
    // Splitting into words and joining them with single spaces hides differences in blanks; empty
    // lines drop out.
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (!joined.empty()) all += joined + "\n";
  }
  return all;
}

std::string ours(const std::string& path, const std::string& includeDir) {
  MessageCapture out;
  FILE_TEXT_READER_C* r = fs::System::OpenTextReaderC(path.c_str(), &out);
  if (r) r->AddIncludeDir(includeDir.c_str());
  std::string text;
  while (r && r->ReadLine(true)) text += std::string(r->GetCursor()) + "\n";
  if (r) r->Close();
  // Messages are added to the text, so a run that reported something cannot pass for one that did
  // not.
  return collapse(text + out.joined());
}

std::string gnu(const std::string& path, const std::string& includeDir) {
  // The options leave out line markers, predefined macros and the standard include folders, so
  // only the text itself is compared. Errors are sent into the same output. The paths stand in
  // single quotes and must not contain one.
  std::string command = "cpp -P -undef -nostdinc -I '" + includeDir + "' '" + path + "' 2>&1";
  FILE* run = popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  // Reads until nothing more comes; if the command could not be started, the text stays empty.
  for (std::size_t n; run && (n = fread(buffer, 1, sizeof buffer, run)) > 0;) text.append(buffer, n);
  if (run) pclose(run);
  return collapse(text);
}

TEST_F(TextIncludeTest, AgreesWithGnuCppWhereTheMeaningsAgree) {
  // The two versions of inc.h tell a file found beside the source from one found in the search
  // folder.
  root.write("q/inc.h", "beside\n");
  root.write("search/inc.h", "searched\n");
  root.write("search/only.h", "only searched\n");
  const char* same[] = {
      "#define PI 314\nx = PI;\n",
      "#define MAX(a, b) ((a) > (b) ? (a) : (b))\nm = MAX(1, (2, 3));\n",
      "#define STR(x) #x\ns = STR(a b);\n",
      "#define CAT(a, b) a ## b\nCAT(x, y) = 1;\n",
      "#define ADD(a, b) a + b\nADD(ADD(1, 2), 3)\n",
      "#ifdef PI\nno\n#else\nyes\n#endif\n#ifndef PI\nyes too\n#endif\n",
      "#include \"inc.h\"\n#include \"only.h\"\n",
      "#define A A\nA\n",
      "#define G() 5\nG() + G()\n",
      "#define F (x)\nF\n",
  };
  for (const char* text : same) {
    // Each case overwrites the same file, so both programs read the identical source.
    root.write("q/same.gsf", text);
    EXPECT_EQ(ours(root / "q/same.gsf", root / "search"), gnu(root / "q/same.gsf", root / "search")) << text;
  }
  // In the second case right grouping gives 8-(2-(1-5)) = 2, which is true, while C computes 0.
  // The #elif branch that GNU cpp delivers is missing from the reader's output.
  const char* differ[] = {
      "#if 8-2-1 == 7\n",  // right grouping, and == is no operator here
      "x = 8-2-1;\n#if 8-2-1-5\nseven\n#endif\n",
      "#if 0\na\n#elif 1\nb\n#endif\nc\n",
      "#include <inc.h>\n",
      "#define LP (\n#define ID(x) x\n#define CALL ID LP 1)\nCALL\n",
  };
  for (const char* text : differ) {
    root.write("q/differ.gsf", text);
    // A case that begins to agree fails here, which shows that the reader's meaning has changed.
    EXPECT_NE(ours(root / "q/differ.gsf", root / "search"), gnu(root / "q/differ.gsf", root / "search")) << text;
  }
}

}  // namespace
