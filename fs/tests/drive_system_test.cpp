/*
 * Runs the static System calls, and some drives directly, over real folders and files, then checks
 * results, error codes and what is left on disk. A path is normalised and handed to the drive that
 * owns it, which opens, lists or changes the entry. The System instance and the current folder
 * belong to the whole process, so tests that change them put them back. Streams end with Close,
 * searches with delete and loaded blocks with freeBlockAligned. Other tests check conversions that
 * need no mounted system: path forms, host error numbers, drive kinds, short names and wildcards.
 */
#include "fs/drives/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sys/identity.h"
#include "datacompile/block/block.h"
#include "fs/async/mount_table.h"
#include "fs/drives/drive.h"
#include "fs/drives/errors.h"
#include "fs/drives/find_file_posix.h"
#include "fs/drives/root_walker.h"
#include "fs/drives/share_table.h"
#include "fs/drives/system_posix.h"
#include "fs/drives/host_drive.h"
#include "fs/streams/file_stream.h"
#include "fs/streams/open_flags.h"
#include "fs/tests/fake_driver.h"
#include "fs/tests/temp_dir.h"

namespace {

using fs::System;

// Gives an empty string when getcwd fails, for instance when the path does not fit the buffer.
std::string cwd() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A file system over one temporary folder, then the drive of universal
// names and the tree's drive.
class DriveSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { mount(false); }
  void TearDown() override { System::Destroy(); }

  // Destroys first because Create on a living system reports success but changes nothing, so
  // exactCase would be ignored. The count of 3 backs the fixed indices used by host, unc and tree
  // below.
  void mount(bool exactCase) {
    System::Destroy();
    ASSERT_TRUE(System::Create(exactCase));
    const char* roots[] = {root.path().c_str()};
    System::MountDrives(roots);
    ASSERT_EQ(System::GetSystem()->driveCount(), 3);
  }
  std::string at(const std::string& name) const { return root / name; }
  fs::DRIVE* host() const { return System::GetDrive(0); }
  fs::DRIVE* unc() const { return System::GetDrive(1); }
  fs::DRIVE* tree() const { return System::GetDrive(2); }

  // As a fixture member it is made before SetUp and removed after TearDown, so the system is gone
  // before its folder is. It also keeps its files when a test mounts again.
  TempDir root;
};

// Needs a process without a system, which holds only because the tests that create one destroy it
// again.
TEST(DriveSystemLifeTest, NothingAnswersBeforeCreate) {
  EXPECT_EQ(System::IsFileExist("/tmp"), fs::FS_ERROR_GENERAL);
  std::uint64_t size = 0;
  EXPECT_EQ(System::GetFileSize("/tmp", &size), fs::FS_ERROR_GENERAL);
  EXPECT_EQ(System::OpenFile("/tmp/x", fs::OPEN_FILE_READ, 0, 0), nullptr);
  EXPECT_EQ(System::FindDrive("/tmp"), nullptr);
  EXPECT_FALSE(System::IsAsyncTreeReady());
}

// The second Create asks for the other case rule and still returns true: success means that a
// system exists, not that the argument was taken.
TEST(DriveSystemLifeTest, ASecondCreateChangesNothingAndDestroyTakesTheTreeToo) {
  ASSERT_TRUE(System::Create(false));
  System* first = System::GetSystem();
  EXPECT_TRUE(System::IsAsyncTreeReady());
  EXPECT_TRUE(System::Create(true));
  EXPECT_EQ(System::GetSystem(), first);
  System::Destroy();
  EXPECT_EQ(System::GetSystem(), nullptr);
  EXPECT_FALSE(System::IsAsyncTreeReady());
}

// Only MountDrive is used here, so neither the drive of universal names nor the tree takes a slot,
// and the index of a drive equals the number that names its folder.
TEST(DriveSystemLifeTest, TheFiftyFirstDriveIsRefused) {
  TempDir dir;
  ASSERT_TRUE(System::Create(false));
  for (int i = 0; i < System::kMaxDrives; ++i) {
    std::filesystem::create_directory(dir / std::to_string(i));
    EXPECT_TRUE(System::GetSystem()->MountDrive((dir / std::to_string(i)).c_str())) << i;
  }
  std::filesystem::create_directory(dir / "last");
  EXPECT_FALSE(System::GetSystem()->MountDrive((dir / "last").c_str()));
  EXPECT_TRUE(System::GetSystem()->UnmountDrive((dir / "7").c_str()));
  EXPECT_EQ(System::GetSystem()->driveCount(), System::kMaxDrives - 1);
  // Unmounting closes the gap: the drives behind slot 7 move down by one, so it now holds folder
  // 8. An index or count kept from before an unmount is therefore stale.
  EXPECT_EQ(static_cast<fs::WIN32_DRIVE_COMMON*>(System::GetDrive(7))->root(), dir / "8");
  System::Destroy();
}

// The rows fix these rules: a device prefix is dropped in either case, both slashes separate, and
// ".." stops at the root, so "/a/../../.." gives "/". For a universal name the floor is the share:
// "//server/share/../../x" stays in \\server\share. A drive letter is refused even behind a
// prefix, as is a server without a share.
TEST(NormalizeHostPathTest, Forms) {
  std::string here = cwd();
  struct Case {
    std::string in;
    int error;
    std::string out;
  } cases[] = {
      {"/a/b", 0, "/a/b"},
      {"host0:/a/b", 0, "/a/b"},
      {"HoSt0:/a", 0, "/a"},
      {"cdrom0:\\x\\y.txt", 0, "/x/y.txt"},
      {"\\a\\.\\b\\\\c\\", 0, "/a/b/c"},
      {"/a/../../..", 0, "/"},
      {"/..", 0, "/"},
      {"/a/b/../c", 0, "/a/c"},
      {"rel/x", 0, (here == "/" ? "" : here) + "/rel/x"},
      {"", 0, here},
      {"C:\\data", fs::FS_ERROR_PATH_NOT_FOUND, ""},
      {"host0:c:/data", fs::FS_ERROR_PATH_NOT_FOUND, ""},
      {"//server/share", 0, "\\\\server\\share"},
      {"\\\\server\\share\\a/./b\\..\\c", 0, "\\\\server\\share\\a\\c"},
      {"//server/share/../../x", 0, "\\\\server\\share\\x"},
      {"host0://server//share/", 0, "\\\\server\\share"},
      {"//server", fs::FS_ERROR_PATH_NOT_FOUND, ""},
      {"//server/../share", fs::FS_ERROR_PATH_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    char out[PATH_MAX];
    EXPECT_EQ(fs::normalizeHostPath(c.in.c_str(), out, sizeof out), c.error) << c.in;
    // The buffer is compared only after success; failing rows carry an empty string just to fill
    // the column.
    if (c.error == 0) {
      EXPECT_EQ(std::string(out), c.out) << c.in;
    }
  }
  // The terminator counts: "/abc/def" has 8 characters and needs 9 bytes, while "/abc/de" needs
  // exactly the 8 there are.
  char small[8];
  EXPECT_EQ(fs::normalizeHostPath("/abc/defgh", small, sizeof small), fs::FS_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(fs::normalizeHostPath("/abc/def", small, sizeof small), fs::FS_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(fs::normalizeHostPath("/abc/de", small, sizeof small), 0);
  EXPECT_EQ(fs::normalizeHostPath(nullptr, small, sizeof small), fs::FS_ERROR_BAD_ARGUMENTS);
}

// Real failures of the host and the codes they come back as.
TEST_F(DriveSystemTest, FailuresGiveTheirCodes) {
  root.write("file.txt", "hello");
  root.write("full/inner.txt", "x");
  std::filesystem::create_directory(at("empty"));
  // Turns an open into a code: 0 when a stream comes back, which is closed at once, otherwise the
  // error left by the failed open, read before another call can replace it.
  auto openError = [](const std::string& path, std::uint32_t access, std::uint32_t flags) {
    fs::FILE_STREAM* s = System::OpenFile(path.c_str(), access, 0, flags);
    if (s) {
      s->Close();
      return 0;
    }
    return fs::lastError();
  };
  // The calls run while the array is being filled, in the order of the rows, as braces guarantee;
  // the loop below only compares. Every row expects a refusal, so none disturbs the files that
  // later rows depend on.
  struct Case {
    const char* what;
    int got;
    int expected;
  } cases[] = {
      {"missing file", System::IsFileExist(at("none.txt").c_str()), fs::FS_ERROR_FUNCTION},
      {"missing file on the drive", host()->IsFileExist(at("none.txt").c_str()), fs::FS_ERROR_FILE_NOT_FOUND},
      {"missing file opened", openError(at("none.txt"), fs::OPEN_FILE_READ, fs::OPEN_FILE_OPENEXIST),
       fs::FS_ERROR_FILE_NOT_FOUND},
      {"missing folder opened", openError(at("nodir/f.txt"), fs::OPEN_FILE_WRITE, 0), fs::FS_ERROR_PATH_NOT_FOUND},
      {"folder made in a missing folder", System::MakeDir(at("nodir/sub").c_str()), fs::FS_ERROR_PATH_NOT_FOUND},
      {"create new on an existing file", openError(at("file.txt"), fs::OPEN_FILE_WRITE, fs::OPEN_FILE_CREATENEW),
       fs::FS_ERROR_FILE_EXIST},
      {"folder made twice", System::MakeDir(at("empty").c_str()), fs::FS_ERROR_FILE_EXIST},
      {"a non-empty folder removed", System::DeleteDir(at("full").c_str()), fs::FS_ERROR_DIR_NOT_EMPTY},
      {"a file removed as a folder", System::DeleteDir(at("file.txt").c_str()), fs::FS_ERROR_PATH_NOT_FOUND},
      {"a folder written", openError(at("empty"), fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENEXIST),
       fs::FS_ERROR_DIRECTORY},
      {"a folder read", openError(at("empty"), fs::OPEN_FILE_READ, fs::OPEN_FILE_OPENEXIST), fs::FS_ERROR_DIRECTORY},
      {"a folder deleted as a file", System::DelFile(at("empty").c_str()), fs::FS_ERROR_DIRECTORY},
      {"a missing file deleted", System::DelFile(at("none.txt").c_str()), fs::FS_ERROR_FILE_NOT_FOUND},
      {"a missing file renamed", System::RenameFile(at("none.txt").c_str(), at("b.txt").c_str()),
       fs::FS_ERROR_FILE_NOT_FOUND},
      {"renamed out of the drive", System::RenameFile(at("file.txt").c_str(), "/elsewhere.txt"),
       fs::FS_ERROR_UNSUPPORTED},
      {"no drive keeps write times", System::GetFileTime(at("file.txt").c_str(), nullptr), fs::FS_ERROR_UNSUPPORTED},
      {"formatting is refused", System::FormatDrive(at("file.txt").c_str()), fs::FS_ERROR_UNSUPPORTED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Starts away from 0, so the 0 expected below shows that a failed query clears the size.
  std::uint64_t size = 99;
  // The static call reduces the reason to FS_ERROR_FUNCTION, as it does for the missing file
  // above. The exact code comes only from asking the drive itself.
  EXPECT_EQ(System::GetFileSize(at("empty").c_str(), &size), fs::FS_ERROR_FUNCTION);
  EXPECT_EQ(host()->GetFileSize(at("empty").c_str(), &size), fs::FS_ERROR_DIRECTORY);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(root.exists("full/inner.txt"));
  EXPECT_EQ(root.read("file.txt"), "hello");
}

TEST_F(DriveSystemTest, AFileWithoutRightsIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  root.write("locked.txt", "x");
  ASSERT_EQ(chmod(at("locked.txt").c_str(), 0), 0);
  EXPECT_EQ(System::OpenFile(at("locked.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST), nullptr);
  EXPECT_EQ(fs::lastError(), fs::FS_ERROR_ACCESS_DENIED);
}

TEST_F(DriveSystemTest, PathsReachTheirOwners) {
  EXPECT_EQ(System::FindDrive(at("a/b.txt").c_str()), host());
  // The path is normalised before it is compared with the root: "\a\..\b.txt" below the root
  // becomes "/b.txt" below it.
  EXPECT_EQ(System::FindDrive((root.path() + "\\a\\..\\b.txt").c_str()), host());
  // A sibling whose name begins like the root is not below it.
  fs::DRIVE* tree = this->tree();
  EXPECT_EQ(System::FindDrive((root.path() + "x/a.txt").c_str()), tree);
  // Nothing is mounted at "/scripts" here: the tree owns whatever the other drives do not claim,
  // whether it exists or not.
  EXPECT_EQ(System::FindDrive("/scripts/main.lua"), tree);
  EXPECT_STREQ(tree->GetTypeName(), "nonBlock async drive");
  EXPECT_STREQ(host()->GetTypeName(), "Removeable Disk");
}

TEST_F(DriveSystemTest, NoPathLeavesTheRoot) {
  TempDir outside;
  outside.write("secret.txt", "secret");
  ASSERT_EQ(symlink((outside / "secret.txt").c_str(), at("link.txt").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), at("linkdir").c_str()), 0);
  // Leaves the root by name instead of by link. With both folders in one parent, say /t/A and
  // /t/B, it spells /t/A/../B/secret.txt, which names the real file, so a refusal cannot be put
  // down to a missing one.
  std::string climb = root.path() + "/../" + std::filesystem::path(outside.path()).filename().string() + "/secret.txt";

  EXPECT_EQ(System::OpenFile(at("link.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST), nullptr);
  EXPECT_EQ(System::OpenFile(at("linkdir/secret.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST),
            nullptr);
  EXPECT_EQ(System::OpenFile(climb.c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST), nullptr);
  // Only the refusal matters for links, so no particular code is fixed here.
  EXPECT_NE(host()->IsFileExist(at("link.txt").c_str()), 0);
  EXPECT_NE(host()->IsFileExist(at("linkdir/secret.txt").c_str()), 0);
  // Normalising removes the ".." first, and the result no longer lies below the root, hence a path
  // error and not the access error of the walker.
  EXPECT_EQ(host()->IsFileExist(climb.c_str()), fs::FS_ERROR_PATH_NOT_FOUND);
  // Below the root the walk itself refuses to climb.
  std::filesystem::create_directory(at("sub"));
  // Called directly because a drive would fold the ".." away beforehand. "sub/../../x" goes down
  // one level and up two, so the second ".." is the step that must fail.
  fs::detail::RootWalker walker(root.path().c_str(), false);
  fs::detail::Entry entry;
  EXPECT_EQ(walker.resolve("sub/../../x", &entry), fs::FS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(System::LoadFile(at("link.txt").c_str(), nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(System::FindFirst(at("linkdir/*").c_str()), nullptr);
  EXPECT_NE(System::DelFile(at("linkdir/secret.txt").c_str()), 0);
  EXPECT_NE(System::MakeDir(at("linkdir/new").c_str()), 0);
  // A non-zero code alone would not prove that nothing happened, so the outside folder is
  // inspected as well.
  EXPECT_TRUE(outside.exists("secret.txt"));
  EXPECT_FALSE(outside.exists("new"));
}

TEST_F(DriveSystemTest, NamesAreFoundWithoutRegardToCase) {
  root.write("Data/Menu.TXT", "menu");
  fs::FILE_STREAM* s = System::OpenFile(at("data/menu.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(s, nullptr);
  // Zeroed and longer than the four bytes read, so that the text ends in a terminator.
  char text[8] = {};
  EXPECT_EQ(s->Read(text, 4), 4u);
  EXPECT_STREQ(text, "menu");
  s->Close();
  std::uint64_t size = 0;
  EXPECT_EQ(System::GetFileSize(at("DATA/menu.txt").c_str(), &size), 0);
  EXPECT_EQ(size, 4u);

  // Swaps in a system that compares case exactly; the file written above is still there.
  mount(true);
  EXPECT_EQ(System::OpenFile(at("data/menu.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST), nullptr);
  // The folder is spelled right and only the file name differs, so every part of the path has to
  // match.
  EXPECT_EQ(host()->IsFileExist(at("Data/menu.txt").c_str()), fs::FS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(host()->IsFileExist(at("Data/Menu.TXT").c_str()), 0);
}

TEST_F(DriveSystemTest, FilesOpenWithTheirFlagsAndAreCounted) {
  root.write("log.txt", "ab");
  fs::FILE_STREAM* s = System::OpenFile(at("log.txt").c_str(), fs::OPEN_FILE_WRITE, 0, fs::OPEN_FILE_APPEND);
  ASSERT_NE(s, nullptr);
  // The count covers streams between open and Close; a stream that is never closed would keep it
  // above 0.
  EXPECT_EQ(System::GetSystem()->openFileCount(), 1);
  EXPECT_EQ(s->Write("cd", 2), 2u);
  s->Close();
  EXPECT_EQ(System::GetSystem()->openFileCount(), 0);
  EXPECT_EQ(root.read("log.txt"), "abcd");

  // The file exists, so it is the access value 4 that is refused.
  EXPECT_EQ(System::OpenFile(at("log.txt").c_str(), 4, 0, 0), nullptr);
  // A query neither creates nor truncates.
  s = System::OpenFile(at("new.txt").c_str(), fs::OPEN_FILE_QUERY, 0, 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(root.exists("new.txt"));
  s = System::OpenFile(at("log.txt").c_str(), fs::OPEN_FILE_QUERY, 0, 0);
  ASSERT_NE(s, nullptr);
  s->Close();
  EXPECT_EQ(root.read("log.txt"), "abcd");

  // With the same zero flags a write creates the missing file, where the query above did not.
  s = System::OpenFile(at("made.txt").c_str(), fs::OPEN_FILE_WRITE, 0, 0);
  ASSERT_NE(s, nullptr);
  s->Close();
  EXPECT_TRUE(root.exists("made.txt"));
}

TEST_F(DriveSystemTest, FoldersAreMadeRenamedAndRemoved) {
  EXPECT_EQ(System::MakeDir(at("a").c_str()), 0);
  root.write("a/one.txt", "1");
  EXPECT_EQ(System::RenameFile(at("a/one.txt").c_str(), at("a/two.txt").c_str()), 0);
  EXPECT_EQ(root.read("a/two.txt"), "1");
  // The file has to go before its folder, since a folder that still holds an entry is refused. The
  // changed case of both parts is ignored as well.
  EXPECT_EQ(System::DelFile(at("A/TWO.txt").c_str()), 0);
  EXPECT_EQ(System::DeleteDir(at("a").c_str()), 0);
  EXPECT_FALSE(root.exists("a"));
}

TEST_F(DriveSystemTest, AttributesAndTimes) {
  root.write(".hidden", "x");
  root.write("plain.txt", "x");
  std::filesystem::create_directory(at("dir"));
  std::uint32_t attributes = 0;
  // The leading dot of the name is what makes an entry hidden.
  EXPECT_EQ(System::GetFileAttributes(at(".hidden").c_str(), &attributes), 0);
  EXPECT_EQ(attributes, fs::FILE_ATTR_HIDDEN);
  EXPECT_EQ(System::GetFileAttributes(at("dir").c_str(), &attributes), 0);
  EXPECT_EQ(attributes, fs::FILE_ATTR_DIRECTORY);
  EXPECT_EQ(System::SetFileAttributes(at("plain.txt").c_str(), fs::FILE_ATTR_READONLY), 0);
  EXPECT_EQ(System::GetFileAttributes(at("plain.txt").c_str(), &attributes), 0);
  EXPECT_EQ(attributes, fs::FILE_ATTR_READONLY);
  // Writing 0 takes the read-only mark away again, so attributes are replaced and not added to.
  EXPECT_EQ(System::SetFileAttributes(at("plain.txt").c_str(), 0), 0);
  EXPECT_EQ(System::GetFileAttributes(at("plain.txt").c_str(), &attributes), 0);
  EXPECT_EQ(attributes, 0u);

  struct timespec when{};
  when.tv_sec = 1700000000;  // 2023-11-14 22:13:20 UTC
  when.tv_nsec = 345000000;
  // utimensat takes the access time first and the write time second; equal values let both getters
  // be held against one number.
  struct timespec both[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, at("plain.txt").c_str(), both, 0), 0);
  // The year takes the upper two bytes, then month, day, hour, minute, second and milliseconds
  // take one each: 07E7 0B 0E 16 0D 14 reads 2023-11-14 22:13:20.
  std::uint64_t packed = 0;
  EXPECT_EQ(host()->GetFileTime(at("plain.txt").c_str(), &packed), 0);
  EXPECT_EQ(packed, fs::packTime(when));
  EXPECT_EQ(packed, 0x07E70B0E160D1459ull);  // 345 ms keeps its low 8 bits: 0x59
  EXPECT_EQ(host()->GetFileAccessTime(at("plain.txt").c_str(), &packed), 0);
  EXPECT_EQ(packed, 0x07E70B0E160D1459ull);
  // Larger units sit in higher bits, so packed times compare as plain integers: one second later
  // ends in 1500, which is above 1459 despite its smaller milliseconds.
  EXPECT_GT(fs::packTime(timespec{1700000001, 0}), fs::packTime(when));
}

TEST_F(DriveSystemTest, SearchesListMatchingEntries) {
  root.write("sub/Alpha.TXT", "12345");
  root.write("sub/beta.dat", "1");
  // A search without a match is null, not an empty search object.
  EXPECT_EQ(System::FindFirst(at("sub/*.none").c_str()), nullptr);
  fs::FIND_FILE* find = System::FindFirst(at("sub/alpha.*").c_str());
  ASSERT_NE(find, nullptr);
  // The lower-case pattern finds the entry, but the name comes back as it is stored.
  EXPECT_STREQ(find->GetName(), "Alpha.TXT");
  EXPECT_EQ(find->GetSize(), 5u);
  EXPECT_EQ(find->GetAttributes(), 0u);
  std::uint64_t written = 0;
  EXPECT_TRUE(find->GetWriteTime(&written));
  EXPECT_NE(written, 0u);
  EXPECT_FALSE(find->FindNext());
  delete find;

  find = System::FindFirst(at("sub/*").c_str());
  ASSERT_NE(find, nullptr);
  // FindFirst already stands on the first match, so its name must be taken before FindNext moves
  // on.
  std::vector<std::string> names{find->GetName()};
  while (find->FindNext()) names.push_back(find->GetName());
  delete find;
  // The host lists a folder in no fixed order, so the names are sorted before the compare. The
  // exact list also shows that "." and ".." are left out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.TXT", "beta.dat"}));
}

// "\\server\share\rest": this computer's shares serve their folders, below
// which nothing climbs out; other computers and unknown shares serve nothing.
TEST_F(DriveSystemTest, UniversalNamesReachThisComputersShares) {
  // Ownership is decided by form alone, as no share has been added yet. A path needs two leading
  // backslashes, a server, a share and something behind it; a hyphen in the server name rules it
  // out, and a share name may have 63 characters but not 64.
  struct {
    std::string path;
    bool owned;
  } owns[] = {
      {"\\\\srv\\pub\\a.txt", true},
      {"\\srv\\pub\\a.txt", false},
      {"\\\\s-rv\\pub\\a.txt", false},
      {"\\\\srv\\pub", false},
      {"\\\\srv\\" + std::string(63, 'p') + "\\a", true},
      {"\\\\srv\\" + std::string(64, 'p') + "\\a", false},
  };
  for (const auto& c : owns) EXPECT_EQ(unc()->IsOwnPath(c.path.c_str()), c.owned) << c.path;
  EXPECT_STREQ(unc()->GetTypeName(), "UNC Disk");
  std::uint32_t caps = 0, second = 0;
  ASSERT_TRUE(unc()->GetInfo(&caps, &second));
  // The same capability word that the network kind reports in DriveKindTest.
  EXPECT_EQ(caps, 0x4eabbu);
  EXPECT_EQ(second, 0xfe3u);

  root.write("pub/levels/a.txt", "abc");
  root.write("secret.txt", "s");
  const std::string me = sys::getComputerName();
  // The host's own name has to pass as a server name, or no path could reach its shares; "my-pc"
  // fails on the hyphen. The checks above have already run by then and still count.
  if (me.size() >= 64 || me.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                             std::string::npos)
    GTEST_SKIP() << "this computer's name \"" << me << "\" cannot be a server name";
  const std::string share = "\\\\" + me + "\\pub";
  EXPECT_NE(System::IsFileExist((share + "\\levels\\a.txt").c_str()), 0);  // not shared yet
  // Shared as "Pub" but asked for as "pub" and "PUB": share names match without regard to case.
  fs::addShare(at("pub").c_str(), "Pub");

  std::uint64_t size = 0;
  // A null buffer makes LoadFile allocate the block, which then belongs to the caller and goes
  // back through freeBlockAligned.
  void* block = System::LoadFile((share + "\\levels\\a.txt").c_str(), nullptr, 0, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(block), size), "abc");
  datacompile::freeBlockAligned(block);
  // Forward slashes work too, and a ".." is accepted as long as it stays inside the share.
  EXPECT_EQ(System::IsFileExist(("//" + me + "/PUB/levels/../levels/a.txt").c_str()), 0);

  fs::FILE_STREAM* out = System::OpenFile((share + "\\new.txt").c_str(), fs::OPEN_FILE_WRITE, 0, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Write("xy", 2), 2u);
  out->Close();
  EXPECT_TRUE(std::filesystem::exists(at("pub/new.txt")));

  fs::FIND_FILE* find = System::FindFirst((share + "\\levels\\*.txt").c_str());
  ASSERT_NE(find, nullptr);
  EXPECT_STREQ(find->GetName(), "a.txt");
  delete find;

  // Each row breaks one thing: the first climbs to a file that does exist beside the share, the
  // second names an unknown share, the third another computer.
  const std::string refused[] = {
      share + "\\..\\secret.txt",
      "\\\\" + me + "\\other\\levels\\a.txt",
      "\\\\elsewhere\\pub\\levels\\a.txt",
  };
  for (const std::string& path : refused) EXPECT_NE(System::IsFileExist(path.c_str()), 0) << path;
  // LoadFile opens a stream of its own, so 0 also shows that it closed it.
  EXPECT_EQ(System::GetSystem()->openFileCount(), 0);
}

TEST_F(DriveSystemTest, LoadsReadWholeFilesOrTheBufferFull) {
  root.write("hundred.bin", std::string(100, 'z'));
  char buffer[10];
  std::uint64_t size = 0;
  // The host drive fills a buffer that is too short and reports what it stored, 10 of 100 bytes.
  // The tree's drive refuses such a buffer instead.
  EXPECT_EQ(System::LoadFile(at("hundred.bin").c_str(), buffer, sizeof buffer, &size), buffer);
  EXPECT_EQ(size, 10u);
  void* block = System::LoadFile(at("hundred.bin").c_str(), nullptr, 0, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(std::string(static_cast<char*>(block), 100), std::string(100, 'z'));
  datacompile::freeBlockAligned(block);
  EXPECT_EQ(System::GetSystem()->openFileCount(), 0);

  fs::FILE_STREAM* s = System::OpenFileReadMem(at("hundred.bin").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetFileSize(), 100u);
  s->Close();
  EXPECT_EQ(System::OpenFileReadMem(at("none.bin").c_str()), nullptr);
}

TEST_F(DriveSystemTest, AMemoryFileAnswersUntilItIsWritten) {
  root.write("m.txt", "disk");
  EXPECT_TRUE(System::AddMemoryFile(at("m.txt").c_str()));
  // The same file in other case counts as already held, so the answer is true again.
  EXPECT_TRUE(System::AddMemoryFile(at("M.TXT").c_str()));
  root.write("other.txt", "o");
  // Only one memory file is held at a time: a different one is refused until the first is gone.
  EXPECT_FALSE(System::AddMemoryFile(at("other.txt").c_str()));
  // Changing the disk copy afterwards tells the two apart: the 4 bytes of "disk" come from memory,
  // where the disk would give the 7 of "changed".
  root.write("m.txt", "changed");
  char buffer[16] = {};
  std::uint64_t size = 0;
  EXPECT_EQ(System::LoadFile(at("m.txt").c_str(), buffer, sizeof buffer, &size), buffer);
  EXPECT_EQ(std::string(buffer, size), "disk");
  fs::FILE_STREAM* s = System::OpenFile(at("m.txt").c_str(), fs::OPEN_FILE_READ, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetFileSize(), 4u);
  s->Close();
  // Opening for writing is enough to drop the memory copy, though nothing is written, so the
  // removal below finds nothing and the place is free for another file.
  s = System::OpenFile(at("m.txt").c_str(), fs::OPEN_FILE_WRITE, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(s, nullptr);
  s->Close();
  EXPECT_FALSE(System::RemoveMemoryFile(at("m.txt").c_str()));
  EXPECT_TRUE(System::AddMemoryFile(at("other.txt").c_str()));
  EXPECT_TRUE(System::RemoveMemoryFile(at("other.txt").c_str()));
}

TEST_F(DriveSystemTest, TheTreeAnswersWhatNoHostDriveHas) {
  // The table outlives this scope: the driver keeps no log.
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("tree", nullptr));
  // The driver is asked for what follows its mount prefix, so the key is "main.lua" and not the
  // full path.
  driver->files["main.lua"] = "print(1)";
  ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/scripts/"));
  EXPECT_EQ(System::IsFileExist("/scripts/main.lua"), 0);
  EXPECT_EQ(System::IsFileExist("/scripts/none.lua"), fs::FS_ERROR_FUNCTION);
  std::uint64_t size = 0;
  EXPECT_EQ(System::GetFileSize("/scripts/main.lua", &size), 0);
  EXPECT_EQ(size, 8u);
  void* block = System::LoadFile("/scripts/main.lua", nullptr, 0, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(block), size), "print(1)");
  datacompile::freeBlockAligned(block);
  // Four bytes for a file of eight: here the load fails outright, with no partial result.
  char small[4];
  EXPECT_EQ(System::LoadFile("/scripts/main.lua", small, sizeof small, &size), nullptr);
  // A failed read is no empty file.
  driver->failReads = true;
  EXPECT_EQ(System::LoadFile("/scripts/main.lua", nullptr, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // The tree's drive only reads.
  EXPECT_EQ(System::OpenFile("/scripts/main.lua", fs::OPEN_FILE_READ, 0, 0), nullptr);
  // The tree rounds a size up, 17 to 32, while the host drive leaves it alone, so the size to use
  // depends on the drive.
  EXPECT_EQ(tree()->GetAlignedSize(17), 32u);
  EXPECT_EQ(host()->GetAlignedSize(17), 17u);
  // "/scripts/" is a mount inside the tree and not a drive of its own, so there is nothing to
  // unmount under that name.
  EXPECT_FALSE(System::GetSystem()->UnmountDrive("/scripts/"));
}

TEST_F(DriveSystemTest, TheDriveTakesPathsInAnyForm) {
  root.write("sub/f.txt", "x");
  // Handed straight to the drive, which shows that it normalises paths itself and does not count
  // on System having done so.
  std::string back = root.path() + "\\sub\\.\\f.txt";
  EXPECT_EQ(host()->IsFileExist(back.c_str()), 0);
  EXPECT_EQ(host()->IsFileExist(("host0:" + at("sub/f.txt")).c_str()), 0);
}

TEST_F(DriveSystemTest, TheCurrentFolder) {
  // The current folder is shared by the whole process and is moved into a folder that disappears
  // after the test, so the old one is kept to return to.
  std::string before = cwd();
  // Two bytes hold "/" and its terminator, so any deeper folder does not fit.
  char small[2];
  EXPECT_EQ(System::GetSystem()->GetCurrentDirectory(small, sizeof small), fs::FS_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(System::GetSystem()->SetCurrentDirectory(at("none").c_str()), fs::FS_ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(System::GetSystem()->SetCurrentDirectory(root.path().c_str()), 0);
  char here[PATH_MAX];
  EXPECT_EQ(System::GetSystem()->GetCurrentDirectory(here, sizeof here), 0);
  root.write("rel.txt", "x");
  // A relative path is completed with the current folder, which is what brings it below the
  // mounted root.
  EXPECT_EQ(System::IsFileExist("rel.txt"), 0);
  EXPECT_EQ(System::GetSystem()->SetCurrentDirectory(before.c_str()), 0);
  // getcwd reports the path with links resolved, so the root is resolved the same way before the
  // compare.
  EXPECT_EQ(std::string(here), std::filesystem::canonical(root.path()).string());
}

TEST_F(DriveSystemTest, DiskSpaceAndCommands) {
  std::uint32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(System::GetTotalDiskSpace(root.path().c_str(), &a, &b, &c), 0);
  // The first factor is widened so that the whole product is 64 bits wide; 4096 * 1 * 2^28 is 2^40
  // and would wrap to 0 in 32 bits.
  EXPECT_GT(std::uint64_t(a) * b * c, 0u);
  EXPECT_EQ(System::GetFreeDiskSpace(root.path().c_str(), &a, &b, &c), 0);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(host()->SendCommand(fs::DRIVE_ACTION_READY), 0);
  EXPECT_EQ(host()->SendCommand(fs::DRIVE_ACTION_EJECT), fs::FS_ERROR_GENERAL);
  EXPECT_EQ(tree()->SendCommand(fs::DRIVE_ACTION_READY), fs::FS_ERROR_UNSUPPORTED);
  EXPECT_EQ(unc()->SendCommand(fs::DRIVE_ACTION_READY), fs::FS_ERROR_GENERAL);
}

// Several numbers may share a code, and ELOOP and EINVAL end in the general one. The host reports
// ENOENT for a missing folder on the way as well, so telling a missing path from a missing file
// takes more than this map.
TEST(ErrnoMapTest, EveryNumberHasItsCode) {
  struct Case {
    int error;
    int code;
  } cases[] = {
      {0, fs::FS_ERROR_NONE},           {ENOENT, fs::FS_ERROR_FILE_NOT_FOUND},   {ENOTDIR, fs::FS_ERROR_PATH_NOT_FOUND},
      {EMFILE, fs::FS_ERROR_TOO_MANY_FILES}, {ENFILE, fs::FS_ERROR_TOO_MANY_FILES}, {EACCES, fs::FS_ERROR_ACCESS_DENIED},
      {EPERM, fs::FS_ERROR_ACCESS_DENIED}, {EBADF, fs::FS_ERROR_INVALID_HANDLE}, {ENOMEM, fs::FS_ERROR_MEMORY},
      {EROFS, fs::FS_ERROR_WRITE_PROTECT}, {EIO, fs::FS_ERROR_DEVICE_FAIL},     {ENOSPC, fs::FS_ERROR_NO_FREE_SPACE},
      {EEXIST, fs::FS_ERROR_FILE_EXIST}, {EISDIR, fs::FS_ERROR_DIRECTORY},      {ENOTEMPTY, fs::FS_ERROR_DIR_NOT_EMPTY},
      {ENOTSUP, fs::FS_ERROR_UNSUPPORTED}, {ELOOP, fs::FS_ERROR_GENERAL},       {EINVAL, fs::FS_ERROR_GENERAL},
  };
  for (const Case& c : cases) EXPECT_EQ(fs::mapErrno(c.error), c.code) << c.error;
}

TEST(DriveKindTest, KindsFollowTheHostFileSystem) {
  struct Case {
    std::uint64_t type;
    fs::HostDriveKind kind;
  } cases[] = {
      {0x6969, fs::HostDriveKind::kNetwork},      {0xFF534D42, fs::HostDriveKind::kNetwork},
      {0xFE534D42, fs::HostDriveKind::kNetwork},  {0x9660, fs::HostDriveKind::kCdrom},
      {0x15013346, fs::HostDriveKind::kCdrom},    {0x01021994, fs::HostDriveKind::kFixed},  // tmpfs
      {0xEF53, fs::HostDriveKind::kFixed},
  };
  for (const Case& c : cases) EXPECT_EQ(fs::hostDriveKind(c.type), c.kind) << std::hex << c.type;

  TempDir dir;
  // The drives are all WIN32_DRIVE_COMMON and differ only in the kind they are given, so the
  // differences below come from the kind and not from a subclass.
  struct Drive {
    fs::WIN32_DRIVE_COMMON drive;
    bool described;
    std::uint32_t capabilities;
  } drives[] = {
      {{fs::WIN32_DRIVE_RAM::kKind, dir.path().c_str(), false}, false, 0},
      {{fs::WIN32_DRIVE_CDROM::kKind, dir.path().c_str(), false}, true, 0x70bb9},
      {{fs::WIN32_DRIVE_NETWORK::kKind, dir.path().c_str(), false}, true, 0x4eabb},
      {{fs::WIN32_DRIVE_REMOVEABLE::kKind, dir.path().c_str(), false}, true, 0x7e8bb},
  };
  for (Drive& d : drives) {
    // Reset for each drive, because a kind without a description must leave it at 0. The second
    // output may be null.
    std::uint32_t caps = 0;
    EXPECT_EQ(d.drive.GetInfo(&caps, nullptr), d.described) << d.drive.GetTypeName();
    EXPECT_EQ(caps, d.capabilities) << d.drive.GetTypeName();
    EXPECT_EQ(d.drive.SendCommand(fs::DRIVE_ACTION_READY), fs::FS_ERROR_GENERAL);
  }
  // Without capabilities nothing that needs one runs.
  EXPECT_EQ(drives[0].drive.MakeDir((dir / "x").c_str()), fs::FS_ERROR_GENERAL);
  // A kind that is described but lacks the capability answers FS_ERROR_UNSUPPORTED; the RAM kind,
  // with no description at all, answers FS_ERROR_GENERAL.
  EXPECT_EQ(drives[1].drive.MakeDir((dir / "x").c_str()), fs::FS_ERROR_UNSUPPORTED);
  EXPECT_EQ(drives[2].drive.GetTotalDiskSpace(nullptr, nullptr, nullptr), fs::FS_ERROR_UNSUPPORTED);
}

TEST(ShortNameTest, EightThreeNames) {
  char out[PATH_MAX];
  ASSERT_TRUE(System::MakeShortName(out, "C:\\data\\Very Long Name.text"));
  std::string name = out;
  EXPECT_EQ(name.substr(0, 13), "C:\\DATA\\VERY_");
  // 8 characters for "C:\DATA\", 5 for "VERY_", 3 filled in and 4 for ".TEX": the base name comes
  // to exactly eight and the extension is cut to three.
  EXPECT_EQ(name.size(), 20u);
  EXPECT_EQ(name.substr(16), ".TEX");
  EXPECT_NE(name.substr(13, 3).find_first_not_of("0123456789ABCDEF"), 0u);
  ASSERT_TRUE(System::MakeShortName(out, "dir/a.b.c"));
  // Only the last dot separates the extension; the earlier one becomes "_", and the slash becomes
  // a backslash.
  EXPECT_STREQ(out, "DIR\\A_B.C");
  EXPECT_FALSE(System::MakeShortName(nullptr, "x"));

  // A short name has one dot at most and up to eight characters before it: "ABCDEFGHI" has nine.
  // An underscore is accepted, a hyphen is not.
  EXPECT_TRUE(System::IsShortName("ABC_1.TXT"));
  EXPECT_FALSE(System::IsShortName("A.B.C"));
  EXPECT_FALSE(System::IsShortName("ABCDEFGHI.X"));
  EXPECT_FALSE(System::IsShortName("AB-C.TXT"));

  // The pattern comes second. Without a star it needs to match only the beginning of the name,
  // ignoring case and the kind of slash, so a name shorter than its pattern fails.
  EXPECT_TRUE(System::WildcardMatch("ABCDEF", "abc"));
  EXPECT_TRUE(System::WildcardMatch("A\\B", "a/b"));
  EXPECT_FALSE(System::WildcardMatch("ABC", "ABCD"));
  EXPECT_TRUE(System::WildcardMatch("level01.sbf", "*.SBF"));
  // After the star the rest of the pattern must be there in full; the missing "f" is enough to
  // fail.
  EXPECT_FALSE(System::WildcardMatch("level01.sb", "*.sbf"));
}

}  // namespace
