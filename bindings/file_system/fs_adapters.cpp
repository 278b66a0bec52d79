/*
 * Carries Lua calls to file streams, drives and non-blocking transfers. The adapters read their
 * arguments by negative stack index, call the fs object, push the results and return how many
 * there are. Script memory passes through checkedRange, and a block still needed after the call is
 * pinned with a callback that detaches its user. Opens that change the disk, saves, deletions and
 * new directories must first pass mayChangeDisk, or they end in FS_ERROR_ACCESS_DENIED.
 */
#include "bindings/file_system/fs_adapters.h"

#include <algorithm>
#include <type_traits>

#include "bindings/file_system/disk_changes.h"
#include "bindings/file_system/raw_memory.h"
#include "bindings/file_system/string_buffer.h"
#include "bindings/gen/fs.h"
#include "bindings/gen/string_buffer.h"
#include "bindings/scheme/scheme.h"
#include "script/lua/wrap/object_handle.h"

namespace bindings::files {

namespace {

// A 64-bit argument, negative values refused where only sizes make sense.
std::uint64_t sizeArgument(lua_State* L, int index, const char* binding) {
  std::int64_t size = scheme::toInt64(L, index);
  // Without this stop, -1 would turn into 18446744073709551615 in the cast below.
  if (size < 0) luaL_error(L, "%s: a negative size", binding);
  return static_cast<std::uint64_t>(size);
}

// The value passes through a float, so 16777217 arrives as 16777216, and a result with all 64 bits
// set arrives as -1.
void pushNumber(lua_State* L, std::uint64_t value) { scheme::pushFloat(L, number(value)); }

// The object behind the receiver is gone once Close ran: the handle forgets it.
void forgetReceiver(lua_State* L) {
  static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L, 1))->object = nullptr;
}

// The typed reads: the variable starts as the script's value, so a failed
// read hands that back.
template <typename Value, typename Read>
int readValue(lua_State* L, fs::FILE_STREAM* self, Read read) {
  Value value;
  if constexpr (std::is_same_v<Value, float>)
    value = scheme::toFloat(L, -1);
  else
    value = scheme::toInteger<Value>(L, -1);
  // The script gets the read's own result first and the value second. The argument had to be
  // fetched before this push, which shifts what -1 refers to.
  pushNumber(L, (self->*read)(&value));
  if constexpr (std::is_same_v<Value, float>)
    scheme::pushFloat(L, value);
  else
    scheme::pushUnsigned(L, value);
  return 2;
}

// The pin's callback for a transfer: cancelling keeps it from going on with a block that is being
// given up.
void forgetTransfer(void* owner) { static_cast<fs::NON_BLOCK*>(owner)->CancelNonBlock(); }

int transfer(lua_State* L, fs::NON_BLOCK* self, bool save) {
  const char* binding = save ? "fs.NON_BLOCK:SaveFileNonBlock" : "fs.NON_BLOCK:LoadFileNonBlock";
  const char* path = scheme::toString(L, -3);
  auto size = scheme::toInteger<std::uint32_t>(L, -1);
  const void* blockEnd = nullptr;
  void* buffer = checkedRange(L, -2, size, binding, &blockEnd);
  // Refused before the transfer object is touched, so a transfer already running and its pin stay
  // as they are. Loads skip the path test.
  if (save && !mayChangeDisk(path)) {
    scheme::pushSigned(L, fs::FS_ERROR_ACCESS_DENIED);
    return 1;
  }
  int result = save ? self->SaveFileNonBlock(path, buffer, size) : self->LoadFileNonBlock(path, buffer, size);
  // A running transfer keeps the block; a refused one leaves the earlier pin alone.
  if (result == fs::FS_ERROR_IN_PROGRESS || result == fs::FS_ERROR_NONE) pinBlock(self, blockEnd, forgetTransfer);
  scheme::pushSigned(L, result);
  return 1;
}

// Shared by the total and free queries through a member pointer. The three arguments seed a, b and
// c, so a value the query does not write returns to the script unchanged, after the status code.
template <typename Query>
int diskSpace(lua_State* L, fs::DRIVE* self, Query query) {
  auto a = scheme::toInteger<std::uint32_t>(L, -3);
  auto b = scheme::toInteger<std::uint32_t>(L, -2);
  auto c = scheme::toInteger<std::uint32_t>(L, -1);
  scheme::pushSigned(L, (self->*query)(&a, &b, &c));
  scheme::pushUnsigned(L, a);
  scheme::pushUnsigned(L, b);
  scheme::pushUnsigned(L, c);
  return 4;
}

}  // namespace

// Unpinning here keeps a later release of the block from calling forgetBlock on a destroyed
// stream.
ScriptMemoryStream::~ScriptMemoryStream() { unpinBlock(this); }

// Keeps its own copy of the start and size for currentPointer, and registers the stream as the
// pin's owner so that forgetBlock can find it.
void ScriptMemoryStream::readBlock(const void* data, std::uint64_t size, const void* blockEnd) {
  InitRead(data, size);
  block_ = static_cast<const std::uint8_t*>(data);
  blockSize_ = size;
  pinBlock(this, blockEnd, forgetBlock);
}

// Leaves the stream on an empty range and block() null, after which currentPointer answers nil.
void ScriptMemoryStream::forgetBlock(void* owner) {
  auto* self = static_cast<ScriptMemoryStream*>(owner);
  self->InitRead(nullptr, 0);
  self->block_ = nullptr;
  self->blockSize_ = 0;
}

int closeStream(lua_State* L, fs::FILE_STREAM* self) {
  // The result is saved first, because self must not be used once Close has run.
  bool closed = self->Close();
  forgetReceiver(L);
  scheme::pushBool(L, closed);
  return 1;
}

int seek(lua_State* L, fs::FILE_STREAM* self) {
  // The offset stays signed, so a seek can go backwards.
  std::int64_t offset = scheme::toInt64(L, -2);
  int origin = scheme::toInteger<int>(L, -1);
  pushNumber(L, self->Seek(offset, origin));
  return 1;
}

int readByte(lua_State* L, fs::FILE_STREAM* self) {
  return readValue<std::uint8_t>(L, self, &fs::FILE_STREAM::ReadByte);
}
int readWord(lua_State* L, fs::FILE_STREAM* self) {
  return readValue<std::uint16_t>(L, self, &fs::FILE_STREAM::ReadWord);
}
int readFloat(lua_State* L, fs::FILE_STREAM* self) { return readValue<float>(L, self, &fs::FILE_STREAM::ReadFloat); }
int readDWord(lua_State* L, fs::FILE_STREAM* self) {
  return readValue<std::uint32_t>(L, self, &fs::FILE_STREAM::ReadDWord);
}

int read(lua_State* L, fs::FILE_STREAM* self) {
  std::uint64_t size = sizeArgument(L, -1, "fs.FILE_STREAM:Read");
  // The range is checked for the full requested size, even if the stream has fewer bytes left.
  void* buffer = checkedRange(L, -2, size, "fs.FILE_STREAM:Read");
  pushNumber(L, self->Read(buffer, size));
  return 1;
}

int readStringIntoText(lua_State* L, fs::FILE_STREAM*) {
  return luaL_error(L, "fs.FILE_STREAM:ReadString: a script text cannot receive bytes; read into a StringBuffer "
                       "with fs.readString");
}

int write(lua_State* L, fs::FILE_STREAM* self) {
  std::uint64_t size = sizeArgument(L, -1, "fs.FILE_STREAM:Write");
  const void* buffer = checkedRange(L, -2, size, "fs.FILE_STREAM:Write");
  pushNumber(L, self->Write(buffer, size));
  return 1;
}

int fillMemoryPtr(lua_State* L, ScriptMemoryStream* self) {
  std::uint64_t size = sizeArgument(L, -1, "fs.FILE_STREAM_MEM:FillMemoryPtr");
  // What the stream copies: all of it for size 0, and only in write mode.
  std::uint64_t stored = self->mode() == fs::FILE_STREAM_MEM::kModeWrite ? self->GetFileSize() : 0;
  // With 100 bytes stored in write mode, size 0 checks 100 bytes, size 40 checks 40 and size 300
  // checks 100. In another mode nothing is copied, so 0 bytes are checked.
  std::uint64_t copied = size == 0 ? stored : std::min(size, stored);
  void* destination = checkedRange(L, -2, copied, "fs.FILE_STREAM_MEM:FillMemoryPtr");
  scheme::pushBool(L, self->FillMemoryPtr(destination, size));
  return 1;
}

int initRead(lua_State* L, ScriptMemoryStream* self) {
  std::uint64_t size = sizeArgument(L, -1, "fs.FILE_STREAM_MEM:InitRead");
  const void* blockEnd = nullptr;
  const void* data = checkedRange(L, -2, size, "fs.FILE_STREAM_MEM:InitRead", &blockEnd);
  self->readBlock(data, size, blockEnd);
  scheme::pushBool(L, true);
  return 1;
}

int initWrite(lua_State* L, ScriptMemoryStream* self) {
  std::uint64_t capacity = sizeArgument(L, -1, "fs.FILE_STREAM_MEM:InitWrite");
  scheme::pushBool(L, self->InitWrite(capacity));
  return 1;
}

int readString(lua_State* L) {
  fs::FILE_STREAM* stream = gen::fs_FILE_STREAM::toObject(L, -4, "fs.readString", false);
  StringBuffer* buffer = gen::StringBuffer::toObject(L, -3, "fs.readString", false);
  // For a 64-byte buffer, a request of 100 becomes 64 and one of -5 becomes 0, which returns below
  // without reading the stream.
  std::int64_t n = std::clamp<std::int64_t>(scheme::toInt64(L, -2), 0, buffer->size());
  char terminator = static_cast<char>(scheme::toInteger<std::uint8_t>(L, -1));
  if (n == 0) {
    scheme::pushSigned(L, 0);
    return 1;
  }
  scheme::pushSigned(L, stream->ReadString(reinterpret_cast<char*>(buffer->data()), static_cast<int>(n), terminator));
  return 1;
}

int currentPointer(lua_State* L) {
  fs::FILE_STREAM* stream = gen::fs_FILE_STREAM::toObject(L, -2, "fs.FILE_STREAM_getCurrentPointer", false);
  auto* handle = static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L, lua_gettop(L) - 1));
  std::int64_t offset = scheme::toInt64(L, -1);
  // Only this exact class may be cast to ScriptMemoryStream below; other streams have no block to
  // point into.
  if (handle->classId != gen::fs_FILE_STREAM_MEM::kClassId) {
    lua_pushnil(L);
    return 1;
  }
  auto* memory = static_cast<ScriptMemoryStream*>(handle->object);
  // Only the low 32 bits of the position count. Position 10 with offset -4 gives 6.
  std::int64_t at = static_cast<std::int64_t>(stream->Tell() & 0xFFFFFFFFu) + offset;
  // The end is excluded: in a 16-byte block, 15 gives a pointer and 16 gives nil. The negative
  // test comes before the unsigned cast, which would turn -1 into a huge number.
  if (!memory->block() || at < 0 || static_cast<std::uint64_t>(at) >= memory->blockSize()) {
    lua_pushnil(L);
    return 1;
  }
  scheme::pushPointer(L, memory->block() + at);
  return 1;
}

int closeNonBlock(lua_State* L, fs::NON_BLOCK* self) {
  // Unpinned before Close, so that the block's callback cannot cancel a transfer object that is
  // already closed.
  unpinBlock(self);
  self->Close();
  forgetReceiver(L);
  return 0;
}

int loadFileNonBlock(lua_State* L, fs::NON_BLOCK* self) { return transfer(L, self, false); }
int saveFileNonBlock(lua_State* L, fs::NON_BLOCK* self) { return transfer(L, self, true); }

int isNonBlockComplete(lua_State* L, fs::NON_BLOCK* self) {
  // Seeded with the script's value, which comes back as the second result if the query leaves it
  // unwritten.
  auto done = scheme::toInteger<std::uint32_t>(L, -1);
  scheme::pushSigned(L, self->IsNonBlockComplete(&done));
  scheme::pushUnsigned(L, done);
  return 2;
}

int getAlignedSize(lua_State* L, fs::DRIVE* self) {
  pushNumber(L, self->GetAlignedSize(static_cast<std::uint64_t>(scheme::toInt64(L, -1))));
  return 1;
}

int getTotalDiskSpace(lua_State* L, fs::DRIVE* self) { return diskSpace(L, self, &fs::DRIVE::GetTotalDiskSpace); }
int getFreeDiskSpace(lua_State* L, fs::DRIVE* self) { return diskSpace(L, self, &fs::DRIVE::GetFreeDiskSpace); }

int getFileSize(lua_State* L) {
  const char* path = scheme::toString(L, -2);
  auto size = static_cast<std::uint64_t>(scheme::toInt64(L, -1));
  // The status comes first, then the size, which is still the script's own number if the call did
  // not write it.
  scheme::pushSigned(L, fs::System::GetFileSize(path, &size));
  pushNumber(L, size);
  return 2;
}

int openFile(lua_State* L) {
  const char* path = scheme::toString(L, -4);
  auto access = scheme::toInteger<std::uint32_t>(L, -3);
  auto share = scheme::toInteger<std::uint32_t>(L, -2);
  auto flags = scheme::toInteger<std::uint32_t>(L, -1);
  fs::FILE_STREAM* stream = nullptr;
  // Plain reads of existing files skip the path test. A refused open leaves stream null and
  // records the reason as the last error, since the result itself carries no code.
  if (!openChangesDisk(access, flags) || mayChangeDisk(path))
    stream = fs::System::OpenFile(path, access, share, flags);
  else
    fs::setLastError(fs::FS_ERROR_ACCESS_DENIED);
  gen::fs_FILE_STREAM::pushObject(L, stream, lua::wrap::ObjectHandle::kProgram);
  return 1;
}

// These three hand back a refusal as an ordinary error code, so a script handles it like a failure
// of the file system.
int delFile(const char* path) { return mayChangeDisk(path) ? fs::System::DelFile(path) : fs::FS_ERROR_ACCESS_DENIED; }
int makeDir(const char* path) { return mayChangeDisk(path) ? fs::System::MakeDir(path) : fs::FS_ERROR_ACCESS_DENIED; }
int deleteDir(const char* path) {
  return mayChangeDisk(path) ? fs::System::DeleteDir(path) : fs::FS_ERROR_ACCESS_DENIED;
}

}  // namespace bindings::files
