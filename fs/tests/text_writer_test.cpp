/*
 * Checks the text writer in two settings: over a recording stream that keeps each write in memory,
 * and over real files in a temporary folder. The first shows the exact bytes, write sizes and
 * error state; the second shows when a saved file takes its target's place and which targets are
 * refused. Escaped strings are then read back by a C compiler and by the text reader. A writer has
 * to be closed exactly once, and for a save it is Close that makes the new content appear.
 */
#include "fs/text/file_text_writer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "fs/streams/file_stream_posix.h"
#include "fs/streams/open_flags.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/mounted_folder.h"
#include "fs/tests/text_locale.h"
#include "fs/text/file_text_reader.h"

namespace {

using fs::FILE_TEXT_WRITER;

const bool kLocaleAdopted = adoptEnvironmentLocale();

// What a recording stream saw; it outlives the stream.
struct Record {
  std::string bytes;
  // Holds the sizes asked for, not those taken, so a short write still appears here in full.
  std::vector<std::uint64_t> writes;
  std::uint64_t room = UINT64_MAX;  // bytes it takes before writes come up short
};

// Stands in for a file under the writer. Close ends the object itself, so it has to be made with
// new, and its results live in the shared record, which tests can still read afterwards.
class RecordingStream : public fs::FILE_STREAM {
 public:
  explicit RecordingStream(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  bool Close() override {
    destroySelf();
    return true;
  }
  std::uint64_t Tell() override { return record_->bytes.size(); }
  // Ignores its arguments: the stream only appends, so the position is always the end.
  std::uint64_t Seek(std::int64_t, int) override { return Tell(); }
  bool IsEOF() override { return true; }
  std::uint64_t GetFileSize() override { return Tell(); }
  bool Flush() override { return true; }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  int ReadString(char*, int, char) override { return 0; }
  std::uint64_t Write(const void* buffer, std::uint64_t size) override {
    record_->writes.push_back(size);
    // Takes what still fits and reports that count, as a full disk would. With room 3, "abc" is
    // taken whole and the room drops to 0, so the next write returns 0.
    std::uint64_t taken = size < record_->room ? size : record_->room;
    record_->room -= taken;
    record_->bytes.append(static_cast<const char*>(buffer), taken);
    return taken;
  }

 private:
  std::shared_ptr<Record> record_;
};

// Couples a writer with its record and its message capture. The destructor body runs before the
// members go, so out is still alive when the writer closes.
struct Writer {
  Writer() : record(std::make_shared<Record>()) {
    writer = new FILE_TEXT_WRITER("w", new RecordingStream(record), &out);
  }
  ~Writer() {
    if (writer) writer->Close();
  }
  FILE_TEXT_WRITER* operator->() const { return writer; }

  std::shared_ptr<Record> record;
  MessageCapture out;
  FILE_TEXT_WRITER* writer;
};

// Each '\n' goes out as "\r\n". Indentation is written only when text follows a line start, with
// the indent in force at that moment: after "a\n" and a decrease from 2 to 1, b gets one space. A
// blank line still gets its indent, while an empty text writes nothing.
TEST(TextWriterTest, LineEndsIndentationAndEscapes) {
  using Steps = std::function<void(FILE_TEXT_WRITER&)>;
  struct Case {
    const char* name;
    Steps steps;
    const char* bytes;
  } cases[] = {
      {"indented lines", [](FILE_TEXT_WRITER& w) { w.IncreaseIndent(2), w.Write("a\nb"); }, "  a\r\n  b"},
      {"indent waits for text",
       [](FILE_TEXT_WRITER& w) { w.IncreaseIndent(2), w.Write("a\n"), w.DecreaseIndent(1), w.Write("b"); },
       "  a\r\n b"},
      {"an empty text changes nothing",
       [](FILE_TEXT_WRITER& w) { w.IncreaseIndent(2), w.Write("a"), w.Write(""), w.Write("b"); }, "  ab"},
      {"blank lines", [](FILE_TEXT_WRITER& w) { w.IncreaseIndent(1), w.Write("\n\nx"); }, " \r\n \r\n x"},
      {"escaped, quoted", [](FILE_TEXT_WRITER& w) { w.WriteEscapedString("\t\"\\", true); }, "\"\\t\\\"\\\\\""},
      {"escaped, every control",
       [](FILE_TEXT_WRITER& w) { w.WriteEscapedString("\a\b\t\n\v\f\r'x", false); },
       "\\a\\b\\t\\n\\v\\f\\r\\'x"},
  };
  for (const Case& c : cases) {
    Writer w;
    c.steps(*w.writer);
    // Compared while the writer is still open, so the text must reach the stream without waiting
    // for Close.
    EXPECT_EQ(w.record->bytes, c.bytes) << c.name;
  }
}

// Decreasing 2 by 4 returns false but still sets the indent to 0, and a negative step is refused.
// An indent of 600 goes out in pieces of at most 256, giving 256 + 256 + 88, and then comes the
// one byte of "x".
TEST(TextWriterTest, IndentationIsClampedAndWrittenInPieces) {
  Writer w;
  EXPECT_TRUE(w->IncreaseIndent(2));
  EXPECT_FALSE(w->DecreaseIndent(4));
  EXPECT_EQ(w->GetIndent(), 0);
  EXPECT_FALSE(w->IncreaseIndent(-1));
  EXPECT_TRUE(w->IncreaseIndent(600));
  EXPECT_TRUE(w->Write("x"));
  EXPECT_EQ(w.record->writes, (std::vector<std::uint64_t>{256, 256, 88, 1}));
  EXPECT_FALSE(w->Write(nullptr));
  EXPECT_FALSE(w->WriteEscapedString(nullptr, true));
}

TEST(TextWriterTest, AnEscapedStringHasNoLengthLimit) {
  Writer w;
  std::string text(5000, '"');
  EXPECT_TRUE(w->WriteEscapedString(text.c_str(), true));
  // Each of the 5000 quotes becomes two characters, and the enclosing pair adds 2: 5000 * 2 + 2 =
  // 10002.
  EXPECT_EQ(w.record->bytes.size(), 10002u);
}

TEST(TextWriterTest, AShortWriteFailsTheWriteAndTheClose) {
  Writer w;
  w.record->room = 3;
  EXPECT_TRUE(w->Write("abc"));
  EXPECT_FALSE(w->Write("d\n"));
  EXPECT_FALSE(w->IsGood());
  // An earlier short write is remembered, so Close returns false although closing the stream
  // itself succeeds.
  EXPECT_FALSE(w->Close());
  // The writer is already closed; without this the destructor would close it a second time.
  w.writer = nullptr;
}

TEST(TextWriterTest, MessagesGoToTheMessageOutput) {
  Writer w;
  w->Print(vel::MSG_WARNING, "careful ", "now");
  EXPECT_EQ(w.out.joined(), "3 careful now");
  FILE_TEXT_WRITER* silent = new FILE_TEXT_WRITER("s", new RecordingStream(std::make_shared<Record>()), nullptr);
  silent->Print(vel::MSG_ERROR, "dropped");
  EXPECT_TRUE(silent->Close());
}

TEST(TextWriterTest, AWriterOverAFullDeviceReportsFailure) {
  // On Linux this device opens normally but refuses writes with a "no space" error. OPENEXIST is
  // used because the device is already there and must not be created.
  fs::FILE_STREAM* full = fs::FILE_STREAM_WIN32::Open("/dev/full", fs::OPEN_FILE_WRITE, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(full, nullptr);
  auto* w = new FILE_TEXT_WRITER("full", full, nullptr);
  EXPECT_FALSE(w->Write("line\n"));
  EXPECT_FALSE(w->Close());
}

class TextFileWriterTest : public MountedFolderTest {
 protected:
  // Directory order is unspecified, so the callers compare the list only when one name is
  // expected, and otherwise just its size.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(TextFileWriterTest, ASaveReplacesTheFileOnlyWhenClosed) {
  root.write("setup.gsf", "old");
  std::string path = root / "setup.gsf";
  FILE_TEXT_WRITER* w = FILE_TEXT_WRITER::Create(path.c_str(), 1, &out, fs::OPEN_FILE_CREATEALWAYS);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Write("new\n"));
  // Until Close the text is kept apart from the target, so the old content is still readable here.
  // The file list at the end shows that nothing else is left in the folder.
  EXPECT_EQ(root.read("setup.gsf"), "old");
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(root.read("setup.gsf"), "new\r\n");
  EXPECT_EQ(files(), std::vector<std::string>{"setup.gsf"});
}

TEST_F(TextFileWriterTest, AFailedSaveKeepsTheOldFile) {
  root.write("setup.gsf", "old");
  std::string path = root / "setup.gsf";
  FILE_TEXT_WRITER* w = FILE_TEXT_WRITER::Create(path.c_str(), 1, &out, fs::OPEN_FILE_CREATEALWAYS);
  ASSERT_NE(w, nullptr);
  // The file size limit makes the system refuse the write, as a full disk would.
  struct sigaction ignore = {}, previous = {};
  // A write beyond the size limit raises SIGXFSZ, which ends the process by default; when it is
  // ignored, the write fails with an error instead. It therefore has to be ignored before the
  // limit drops and restored only after the limit is back.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, to 1024 bytes against a text of 4096. The hard limit stays, so
  // the process may raise the soft one again without privileges.
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept and checked after the limit is restored, so that the test framework's own
  // file output does not run under it.
  bool written = w->Write(std::string(4096, 'x').c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(written);
  EXPECT_FALSE(w->Close());
  EXPECT_EQ(root.read("setup.gsf"), "old");
  EXPECT_EQ(files(), std::vector<std::string>{"setup.gsf"});
}

TEST_F(TextFileWriterTest, CreateNewRefusesAnExistingFile) {
  root.write("a.txt", "old");
  EXPECT_EQ(FILE_TEXT_WRITER::Create((root / "a.txt").c_str(), 1, &out, fs::OPEN_FILE_CREATENEW), nullptr);
  FILE_TEXT_WRITER* w = FILE_TEXT_WRITER::Create((root / "b.txt").c_str(), 1, &out, fs::OPEN_FILE_CREATENEW);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Close());
  EXPECT_TRUE(root.exists("b.txt"));
  // A missing parent folder is not created, so the call gives null.
  EXPECT_EQ(FILE_TEXT_WRITER::Create((root / "no/c.txt").c_str(), 1, &out, fs::OPEN_FILE_CREATEALWAYS), nullptr);
}

// Appending adds to the existing content instead of replacing it, and text without a line break
// gets none added: "a" and "b" make "ab".
TEST_F(TextFileWriterTest, AppendingWritesInPlace) {
  root.write("log.txt", "a");
  FILE_TEXT_WRITER* w = FILE_TEXT_WRITER::Create((root / "log.txt").c_str(), 1, &out,
                                                 fs::OPEN_FILE_OPENALWAYS | fs::OPEN_FILE_APPEND);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Write("b"));
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(root.read("log.txt"), "ab");
}

// A save takes only a regular file's place or a new name: never a link (nor
// what it names), a FIFO (whose open would wait for a reader) or a folder.
TEST_F(TextFileWriterTest, ASaveRefusesATargetThatIsNoRegularFile) {
  root.write("kept.txt", "kept");
  ASSERT_EQ(symlink((root / "kept.txt").c_str(), (root / "link.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(root / "folder");
  for (const char* name : {"link.txt", "fifo", "folder"})
    for (std::uint32_t flags : {fs::OPEN_FILE_CREATEALWAYS, fs::OPEN_FILE_OPENALWAYS | fs::OPEN_FILE_APPEND}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(FILE_TEXT_WRITER::Create((root / name).c_str(), 1, &out, flags), nullptr);
    }
  EXPECT_EQ(root.read("kept.txt"), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(root / "link.txt"));
  EXPECT_TRUE(std::filesystem::is_fifo(root / "fifo"));
  // The capture collects the messages of all six calls, three names with two flag sets each, so
  // the test searches the joined text instead of comparing it.
  EXPECT_NE(out.joined().find("is not a regular file: not written"), std::string::npos) << out.joined();
  EXPECT_NE(out.joined().find("is a folder: not written"), std::string::npos) << out.joined();
}

// What takes the target's name while the text is written stays.
TEST_F(TextFileWriterTest, ASaveRefusesALinkMadeWhileItWrote) {
  root.write("kept.txt", "kept");
  std::string path = root / "setup.gsf";
  FILE_TEXT_WRITER* w = FILE_TEXT_WRITER::Create(path.c_str(), 1, &out, fs::OPEN_FILE_CREATEALWAYS);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Write("new\n"));
  // The name was free when Create ran, so the target has to be looked at again in Close. The two
  // files left are kept.txt and the link, which shows that the unsaved text was removed.
  ASSERT_EQ(symlink((root / "kept.txt").c_str(), path.c_str()), 0);
  EXPECT_FALSE(w->Close());
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(root.read("kept.txt"), "kept");
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(TextFileWriterTest, InMemoryWriterKeepsItsText) {
  FILE_TEXT_WRITER* w = FILE_TEXT_WRITER::CreateInMemory("mem", 64, &out);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Write("x\ny"));
  // The cast relies on CreateInMemory having built the writer over a memory stream. The text is
  // copied out before Close, while the stream is certain to exist.
  auto* stream = static_cast<fs::FILE_STREAM_MEM*>(w->GetStream());
  std::string text(stream->GetFileSize(), '\0');
  EXPECT_TRUE(stream->FillMemoryPtr(text.data(), 0));
  EXPECT_EQ(text, "x\r\ny");
  EXPECT_TRUE(w->Close());
}

// Uses plain TEST and not the mounted folder fixture, so no file system is set up and both
// factories must return null.
TEST(TextWriterLifeTest, NothingIsCreatedWithoutAFileSystem) {
  ASSERT_TRUE(kLocaleAdopted);
  EXPECT_EQ(FILE_TEXT_WRITER::Create("/tmp/x", 1, nullptr, fs::OPEN_FILE_CREATEALWAYS), nullptr);
  EXPECT_EQ(FILE_TEXT_WRITER::CreateInMemory("x", 64, nullptr), nullptr);
}

std::string allBytes() {
  std::string bytes;
  // Starts at 1 because a zero byte would end the C string passed to the writer; 255 bytes remain.
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// The escaped form of every non-zero byte, as gcc compiles it, is the byte again.
TEST(TextWriterEscapeTest, TheEscapedFormIsCText) {
  Writer w;
  ASSERT_TRUE(w->WriteEscapedString(allBytes().c_str(), true));
  TempDir dir;
  // Pastes the escaped text into a C program as a literal and compares what it prints. sizeof s -
  // 1 leaves out the literal's terminator, and fwrite copies bytes without interpreting them.
  std::string source = "#include <stdio.h>\nconst char s[] = " + w.record->bytes +
                       ";\nint main(void) { fwrite(s, 1, sizeof s - 1, stdout); return 0; }\n";
  dir.write("escaped.c", source);
  std::string program = dir / "escaped";
  std::string compile = "gcc -w -o '" + program + "' '" + (dir / "escaped.c") + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  FILE* run = popen(program.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string printed;
  char buffer[512];
  // Reads until the pipe is empty before pclose, so the program can finish its output and its exit
  // status counts.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, run)) > 0;) printed.append(buffer, n);
  EXPECT_EQ(pclose(run), 0);
  EXPECT_EQ(printed, allBytes());
}

TEST(TextWriterEscapeTest, TheReaderReadsEveryEscapeBack) {
  Writer w;
  ASSERT_TRUE(w->WriteEscapedString(allBytes().c_str(), true));
  std::string text = w.record->bytes;
  MessageCapture messages;
  fs::FILE_TEXT_READER* r = fs::System::OpenTextReaderOnMemory("e", text.data(), text.size(), &messages);
  ASSERT_NE(r, nullptr);
  // One call loads the whole string, because the newline byte is itself written as an escape.
  ASSERT_TRUE(r->ReadLine(false));
  char back[600];
  ASSERT_TRUE(r->ReadQuotedString(back, sizeof back, "\"\"", false));
  EXPECT_EQ(std::string(back), allBytes());
  // An escape unknown to the reader would only draw a warning and still return true, so the empty
  // message list is checked as well.
  EXPECT_EQ(messages.joined(), "");
  r->Close();
}

}  // namespace
