/*
 * Runs Lua snippets against the file system bindings and compares their results as text. The work
 * happens in two folders mounted by the fixture, PROG and CFG, of which scripts may change just
 * the second. The tests look at which memory a pointer argument may name, which paths may be
 * changed, and how streams, drives and non-blocking transfers report and end. Script globals set
 * by one run() call stay for the later calls of the same test, so the order of the steps matters.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include "bindings/tests/file_system_fixture.h"

namespace {

class FileSystemBindingTest : public bindingtest::FileSystemTest {
 protected:
  // Polls the script's non-blocking transfer nb until it has ended; its last result.
  std::string waitForTransfer() {
    // Sleeps 1 ms between polls, so a transfer that hangs fails the test after some five seconds
    // or more instead of blocking it. 16 is the in-progress answer; another result, success or
    // error, ends the loop.
    for (int i = 0; i < 5000; ++i) {
      std::string result = eval("nb:IsNonBlockComplete(0)");
      if (result != "16") return result;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "still running";
  }
};

// Every binding that takes a pointer, as function(p, n): n bytes at p. B is a
// buffer of 16 bytes; the streams and transfers are closed whatever happens.
TEST_F(FileSystemBindingTest, RawPointersMustLieInsideOneRegisteredBlock) {
  // SRC holds 31 letters and the closing zero, 32 bytes in all. closing() runs the call under
  // pcall and closes the stream before it raises the error again; level 0 keeps error() from
  // adding a position to the message.
  ASSERT_TRUE(run("B = StringBuffer.new_local(16) SRC = StringBuffer.new_local(32) SRC:initStr(string.rep('s', 31)) "
                  "function closing(s, f, ...) local ok, e = pcall(f, s, ...) s:Close() if not ok then error(e, 0) end end"));
  struct Case {
    const char* binding;
    const char* call;
  };
  // Each call is Lua source for a function, compiled into the global f by the loop below. The
  // FillMemoryPtr row first writes 32 bytes, so the stream has more than the 16 that the largest
  // accepted call asks for.
  const Case cases[] = {
      {"initPtr", "function(p, n) StringBuffer.new_local(n):initPtr(p) end"},
      {"asLengthString", "function(p, n) asLengthString(p, n) end"},
      {"Read", "function(p, n) local s = fs.System.OpenFile(PROG .. '/data.bin', 1, 0, 2) closing(s, s.Read, p, n) end"},
      {"Write",
       "function(p, n) local m = fs.FILE_STREAM_MEM.new_local() m:InitWrite(64) m:Write(p, n) end"},
      {"FillMemoryPtr",
       "function(p, n) local m = fs.FILE_STREAM_MEM.new_local() m:InitWrite(64) m:Write(SRC.data, 32) "
       "m:FillMemoryPtr(p, n) end"},
      {"InitRead", "function(p, n) fs.FILE_STREAM_MEM.new_local():InitRead(p, n) end"},
      {"LoadFileNonBlock",
       "function(p, n) local nb = fs.System.FindDrive(PROG):AllocNonBlock(fs.DEFAULT_NON_BLOCK_SIZE) "
       "closing(nb, nb.LoadFileNonBlock, PROG .. '/data.bin', p, n) end"},
      {"SaveFileNonBlock",
       "function(p, n) local nb = fs.System.FindDrive(CFG):AllocNonBlock(fs.DEFAULT_NON_BLOCK_SIZE) "
       "closing(nb, nb.SaveFileNonBlock, CFG .. '/save.bin', p, n) end"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(run(std::string("f = ") + c.call)) << c.binding;
    // OUTSIDE points to real memory of 64 bytes, so the refusal has to come from the block lookup
    // and not from a bad address. A Vector2 is a script object, yet its memory is no registered
    // block either.
    EXPECT_NE(failure("f(OUTSIDE, 4)").find("lies in no block"), std::string::npos) << c.binding;
    EXPECT_NE(failure("f(math.Vector2.new_local(), 4)").find("lies in no block"), std::string::npos) << c.binding;
    EXPECT_NE(failure("f(B.data, 17)").find("pass the end of its block"), std::string::npos) << c.binding;
    // The range is measured from the block's start: 8 + 9 = 17 passes the end of 16 bytes, while 8
    // + 8 = 16 below just fits.
    EXPECT_NE(failure("f(B:offsetPtr(8), 9)").find("pass the end of its block"), std::string::npos) << c.binding;
    EXPECT_EQ(failure("f(B.data, 16)"), "") << c.binding;
    EXPECT_EQ(failure("f(B:offsetPtr(8), 8)"), "") << c.binding;
  }
}

TEST_F(FileSystemBindingTest, ConstantsAreTheScriptsOwnNumbers) {
  struct Case {
    const char* name;
    const char* value;
  };
  // The seek modes are numbered from 1, not from 0 as in C, so C's own SEEK values can't be passed
  // in their place. 131072 is 128 * 1024.
  const Case cases[] = {
      {"FS_SEEK_SET", "1"},          {"FS_SEEK_END", "3"},          {"OPEN_FILE_SHARE_NONE", "0"},
      {"OPEN_FILE_SHARE_READWRITE", "3"}, {"DEFAULT_NON_BLOCK_SIZE", "131072"}, {"FS_ERROR_ACCESS_DENIED", "4"},
      {"FS_ERROR_GENERAL", "28"},    {"OPEN_FILE_TRUNC", "128"},    {"OPEN_FILE_OPENALWAYS", "8"},
      {"DRIVE_ACTION_MOUNT", "4"},   {"DISK_EXIST_FAIL", "16"},     {"FILEHWINFO_FILESIZE", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(std::string("fs.") + c.name), c.value) << c.name;
  // The constants come from the lookup behind the table; a raw read of the fs table does not find
  // them.
  EXPECT_EQ(eval("rawget(fs, 'FS_SEEK_SET')"), "nil");
  EXPECT_EQ(eval("type(fs.readString) .. type(fs.FILE_STREAM_getCurrentPointer)"), "functionfunction");
}

TEST_F(FileSystemBindingTest, DisksChangeOnlyBelowTheConfigurationFolder) {
  for (const std::string& root : {program, config}) {
    // dir.write wants a path relative to dir, so the leading part and its slash are cut off: with
    // dir at /t, "/t/prog" becomes "prog".
    dir.write(root.substr(dir.path().size() + 1) + "/victim.txt", "keep");
    std::filesystem::create_directories(root + "/olddir");
  }
  // One operation that changes the disk, run once in each folder. call is a function body
  // returning 0 on success or 4 when denied.
  struct Case {
    const char* what;
    const char* call;  // of a folder R
    const char* changed;  // what exists after a change, relative to R
    bool existsAfter;
  };
  // OpenFile gives no stream when refused, so its row returns the code itself. The
  // SaveFileNonBlock row waits in a loop before closing, because the file must be complete when
  // the disk is checked; a refused start has a nonzero r and skips the loop.
  const Case cases[] = {
      {"DelFile", "return fs.System.DelFile(R .. '/victim.txt')", "victim.txt", false},
      {"MakeDir", "return fs.System.MakeDir(R .. '/newdir')", "newdir", true},
      {"DeleteDir", "return fs.System.DeleteDir(R .. '/olddir')", "olddir", false},
      {"OpenFile", "local s = fs.System.OpenFile(R .. '/made.txt', fs.OPEN_FILE_WRITE, 0, fs.OPEN_FILE_CREATEALWAYS) "
                   "if not s then return fs.FS_ERROR_ACCESS_DENIED end s:Close() return 0", "made.txt", true},
      {"SaveFileNonBlock",
       "local b = StringBuffer.new_local(4) local nb = fs.System.FindDrive(R):AllocNonBlock(16) "
       "local r = nb:SaveFileNonBlock(R .. '/saved.bin', b.data, 4) "
       "while r == 0 and nb:IsNonBlockComplete(0) == fs.FS_ERROR_IN_PROGRESS do end nb:Close() return r",
       "saved.bin", true},
  };
  for (const Case& c : cases) {
    for (const std::string& root : {program, config}) {
      bool allowed = root == config;
      ASSERT_TRUE(run("R = '" + root + "'"));
      EXPECT_EQ(eval(std::string("(function() ") + c.call + " end)()"), allowed ? "0" : "4") << c.what << " " << root;
      std::string path = root + "/" + c.changed;
      // In the program folder the outcome is turned round: for DelFile existsAfter is false, so
      // the denied call must leave victim.txt in place, and for MakeDir no newdir may appear.
      EXPECT_EQ(std::filesystem::exists(path), allowed ? c.existsAfter : !c.existsAfter) << c.what << " " << root;
    }
  }
  // A way out of the folder, the folder itself and the file tree are no place to change.
  EXPECT_EQ(eval("fs.System.DelFile(CFG .. '/../prog/data.bin')"), "4");
  EXPECT_EQ(eval("fs.System.DeleteDir(CFG)"), "4");
  EXPECT_EQ(eval("fs.System.MakeDir('/scripts/new')"), "4");
  EXPECT_TRUE(std::filesystem::exists(program + "/data.bin"));
  // Reads stay open everywhere.
  EXPECT_EQ(eval("fs.System.OpenFile(PROG .. '/data.bin', fs.OPEN_FILE_READ, 0, fs.OPEN_FILE_OPENEXIST):Close()"),
            "true");
  // The answer is a code and not a boolean: 0 means the file is there. Lua treats 0 as true, so a
  // script has to compare it.
  EXPECT_EQ(eval("fs.System.IsFileExist(PROG .. '/data.bin')"), "0");
}

TEST_F(FileSystemBindingTest, NoScriptFormatsADrive) {
  // Formatting is denied even for CFG, where the other changes are allowed, both through the
  // system and through the drive's own handle.
  EXPECT_EQ(eval("fs.System.FormatDrive(CFG)"), "4");
  EXPECT_EQ(eval("fs.System.FindDrive(CFG):FormatDrive()"), "4");
  EXPECT_TRUE(std::filesystem::exists(config + "/.keep"));
}

TEST_F(FileSystemBindingTest, AFileWrittenReadsBackByteEqual) {
  ASSERT_TRUE(run("b = StringBuffer.new_local(16) b:initStr('sixteen bytes!!') "
                  "local s = fs.System.OpenFile(CFG .. '/out.bin', fs.OPEN_FILE_WRITE, 0, fs.OPEN_FILE_CREATEALWAYS) "
                  "s:WriteDWord(0x01020304) s:WriteByte(7) s:WriteFloat(1.5) s:WriteWord(0xBEEF) s:Write(b.data, 16) "
                  "s:Close()"));
  // Numbers are stored low byte first: 0x01020304 as 04 03 02 01, then 07, 1.5 (0x3FC00000) as 00
  // 00 C0 3F, and 0xBEEF as EF BE, 11 bytes together. The lengths are spelled out because the data
  // contains zeros, where a plain string constructor would stop.
  EXPECT_EQ(dir.read("cfg/out.bin"), std::string("\x04\x03\x02\x01\x07\x00\x00\xC0\x3F\xEF\xBE", 11) +
                                         std::string("sixteen bytes!!\0", 16));
  ASSERT_TRUE(run("s = fs.System.OpenFile(CFG .. '/out.bin', fs.OPEN_FILE_READ, 0, fs.OPEN_FILE_OPENEXIST) "
                  "c = StringBuffer.new_local(16)"));
  // The read functions give the number of bytes and then the value; 16909060 is 0x01020304 in
  // decimal. The argument is the value handed back when nothing can be read.
  EXPECT_EQ(eval("table.concat({s:ReadDWord(0)}, ' ')"), "4 16909060");
  EXPECT_EQ(eval("table.concat({s:ReadByte(0)}, ' ')"), "1 7");
  EXPECT_EQ(eval("table.concat({s:ReadFloat(0)}, ' ')"), "4 1.5");
  EXPECT_EQ(eval("table.concat({s:ReadWord(0)}, ' ')"), "2 48879");
  EXPECT_EQ(eval("s:Read(c.data, 16)"), "16");
  EXPECT_EQ(eval("c:asString()"), "sixteen bytes!!");
  EXPECT_EQ(eval("s:IsEOF()"), "true");
  // At the end the script's own value comes back.
  EXPECT_EQ(eval("table.concat({s:ReadByte(7)}, ' ')"), "0 7");
  // 11 bytes of numbers and 16 of text make 27. Offset 4 lies behind the double word, so the next
  // byte read is the 7.
  EXPECT_EQ(eval("s:Seek(4, fs.FS_SEEK_SET) .. ' ' .. s:Tell() .. ' ' .. s:GetFileSize()"), "4 4 27");
  EXPECT_EQ(eval("select(2, s:ReadByte(0))"), "7");
  // 27 - 16 = 11, the start of the text.
  EXPECT_EQ(eval("s:Seek(-16, fs.FS_SEEK_END)"), "11");
  // A limit of 4 counts the closing zero, which leaves three characters.
  EXPECT_EQ(eval("fs.readString(s, c, 4, 0)"), "3");
  EXPECT_EQ(eval("c:asString()"), "six");
  EXPECT_EQ(eval("s:Close()"), "true");
}

TEST_F(FileSystemBindingTest, AClosedStreamIsGoneFromItsHandle) {
  ASSERT_TRUE(run("s = fs.System.OpenFile(PROG .. '/data.bin', 1, 0, 2) s:Close() "
                  "m = fs.FILE_STREAM_MEM.new_local() m:InitWrite(16) m:Close()"));
  // Close deletes the object, so later calls through the handle must end in a script error, even a
  // second Close.
  EXPECT_NE(failure("s:Tell()").find("deleted"), std::string::npos);
  EXPECT_NE(failure("m:Close()").find("deleted"), std::string::npos);
  // Dropping the handles and collecting runs their cleanup, which must not release the closed
  // streams a second time.
  ASSERT_TRUE(run("m = nil s = nil"));
  collect();
}

TEST_F(FileSystemBindingTest, ReadStringTakesBytesOnlyIntoAStringBuffer) {
  ASSERT_TRUE(run("s = fs.System.OpenFile(PROG .. '/data.bin', 1, 0, 2) b = StringBuffer.new_local(5)"));
  // The method refuses a plain Lua string as its target, and the message names the function to use
  // instead.
  EXPECT_NE(failure("s:ReadString('text', 4, 0)").find("fs.readString"), std::string::npos);
  // Bounded by the buffer: four bytes and the zero.
  EXPECT_EQ(eval("fs.readString(s, b, 100, 0)"), "4");
  EXPECT_EQ(eval("b:asString()"), "prog");
  // Reading goes on where the last call stopped: "prog" is consumed, and the next four bytes are
  // "ram " with the space.
  EXPECT_EQ(eval("fs.readString(s, b, 5, 32)"), "4");
  EXPECT_EQ(eval("b:asString()"), "ram ");
  EXPECT_EQ(eval("fs.readString(s, b, 0, 0)"), "0");
  ASSERT_TRUE(run("s:Close()"));
}

TEST_F(FileSystemBindingTest, MemoryStreamsReadAndFillRegisteredBlocks) {
  ASSERT_TRUE(run("src = StringBuffer.new_local(8) src:initStr('abcdefg') m = fs.FILE_STREAM_MEM.new_local() "
                  "m:InitRead(src.data, 8) out = StringBuffer.new_local(8)"));
  EXPECT_EQ(eval("m:Read(out.data, 3)"), "3");
  EXPECT_EQ(eval("out:asString()"), "abc");
  auto* base = static_cast<char*>(pointer("src.data"));
  // Three bytes have been read, so an offset of 1 gives base + 4. An offset of 5 would be 3 + 5 =
  // 8, the end of the block, and -4 would be -1, before it; both give nil.
  EXPECT_EQ(pointer("fs.FILE_STREAM_getCurrentPointer(m, 1)"), base + 4);
  EXPECT_EQ(eval("fs.FILE_STREAM_getCurrentPointer(m, 5)"), "nil");
  EXPECT_EQ(eval("fs.FILE_STREAM_getCurrentPointer(m, -4)"), "nil");
  // Six bytes go into a stream set up with 4, so it has to grow. new(), unlike new_local(), is
  // paired with an explicit delete() at the end.
  ASSERT_TRUE(run("w = fs.FILE_STREAM_MEM.new() w:InitWrite(4) w:Write(src.data, 6)"));
  EXPECT_EQ(eval("w:GetFileSize()"), "6");
  // With a size of 0 the whole content is still copied, six bytes here.
  EXPECT_EQ(eval("w:FillMemoryPtr(out.data, 0)"), "true");
  EXPECT_EQ(eval("out:asString()"), "abcdef");
  // A stream writing into its own blocks gives no pointer; nor does a file stream.
  EXPECT_EQ(eval("fs.FILE_STREAM_getCurrentPointer(w, 0)"), "nil");
  ASSERT_TRUE(run("f = fs.System.OpenFileReadMem(PROG .. '/data.bin')"));
  EXPECT_EQ(eval("fs.FILE_STREAM_getCurrentPointer(f, 0)"), "nil");
  ASSERT_TRUE(run("f:Close() w:delete()"));
}

TEST_F(FileSystemBindingTest, AStreamLetsGoOfABufferThatIsCollected) {
  // The block ends the life of b, leaving the stream's read range as the one use of its bytes.
  ASSERT_TRUE(run("m = fs.FILE_STREAM_MEM.new_local() do local b = StringBuffer.new_local(4) b:initStr('abc') "
                  "m:InitRead(b.data, 4) end"));
  collect();
  // The stream must not keep an address into the collected buffer: it turns empty, gives no
  // pointer and reads 0 bytes.
  EXPECT_EQ(eval("m:GetFileSize()"), "0");
  EXPECT_EQ(eval("fs.FILE_STREAM_getCurrentPointer(m, 0)"), "nil");
  ASSERT_TRUE(run("out = StringBuffer.new_local(4)"));
  EXPECT_EQ(eval("m:Read(out.data, 4)"), "0");
}

TEST_F(FileSystemBindingTest, ANonBlockingLoadFillsAStringBuffer) {
  ASSERT_TRUE(run("b = StringBuffer.new_local(32) d = fs.System.FindDrive(PROG) "
                  "nb = d:AllocNonBlock(fs.DEFAULT_NON_BLOCK_SIZE) r = nb:LoadFileNonBlock(PROG .. '/data.bin', b.data, 32)"));
  // A small load may be done before the call returns, so both codes are accepted.
  EXPECT_EQ(eval("r == fs.FS_ERROR_IN_PROGRESS or r == fs.FS_ERROR_NONE"), "true");
  EXPECT_EQ(waitForTransfer(), "0");
  // The second result is the number of bytes moved: 12, the length of "program data", not the 32
  // that were asked for.
  EXPECT_EQ(eval("select(2, nb:IsNonBlockComplete(0))"), "12");
  EXPECT_EQ(eval("b:asString()"), "program data");
  ASSERT_TRUE(run("nb:Close()"));
  EXPECT_NE(failure("nb:CancelNonBlock()").find("deleted"), std::string::npos);
}

TEST_F(FileSystemBindingTest, ACollectedBufferEndsTheTransferIntoIt) {
  // 1 << 20 is 1048576, the size used in the script. That is eight times the transfer's block
  // size, which makes it likelier that the buffer is collected while the load still runs.
  std::string big(1 << 20, 'x');
  dir.write("prog/big.bin", big);
  ASSERT_TRUE(run("nb = fs.System.FindDrive(PROG):AllocNonBlock(fs.DEFAULT_NON_BLOCK_SIZE) "
                  "do local b = StringBuffer.new_local(1048576) nb:LoadFileNonBlock(PROG .. '/big.bin', b.data, 1048576) end"));
  collect();
  // The result is left open, since the load may have finished before the collection; what counts
  // is that it ends.
  EXPECT_NE(waitForTransfer(), "still running");
  ASSERT_TRUE(run("nb:Close()"));
}

TEST_F(FileSystemBindingTest, DrivesAnswerForTheirPaths) {
  ASSERT_TRUE(run("d = fs.System.FindDrive(PROG)"));
  EXPECT_EQ(eval("d:GetMaxPathLength()"), "260");
  EXPECT_EQ(eval("d:GetAlignedSize(100)"), "100");
  EXPECT_EQ(eval("d:IsFileExist(PROG .. '/data.bin')"), "0");
  EXPECT_EQ(eval("select('#', d:GetFreeDiskSpace(1, 2, 3))"), "4");
  EXPECT_EQ(eval("table.concat({fs.System.GetFileSize(PROG .. '/data.bin', 0)}, ' ')"), "0 12");
  // For a missing file the script's own second argument comes back unchanged, so 5 here is not a
  // size.
  EXPECT_EQ(eval("select(2, fs.System.GetFileSize(PROG .. '/none.bin', 5))"), "5");
}

}  // namespace
