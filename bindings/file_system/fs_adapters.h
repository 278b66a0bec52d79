#pragma once

#include <cstdint>

#include <lua.hpp>

#include "fs/drives/drive.h"
#include "fs/drives/errors.h"
#include "fs/drives/non_block.h"
#include "fs/drives/system.h"
#include "fs/streams/file_bin_reader.h"
#include "fs/streams/file_stream.h"
#include "fs/streams/file_stream_mem.h"

// The adapters of the fs namespace: streams, drives, non-blocking transfers
// and the file system's own operations. 64-bit quantities cross as script
// numbers (single precision); raw pointers are checked against the
// registered blocks, and disk changes are kept below the configuration folder.
namespace bindings::files {

// A 64-bit quantity as a script number, its signed value rounded.
inline float number(std::uint64_t value) { return static_cast<float>(static_cast<std::int64_t>(value)); }

// The memory stream scripts make. Reading a registered block pins it: when
// the block goes first, the stream is left reading nothing.
class ScriptMemoryStream : public fs::FILE_STREAM_MEM {
 public:
  ScriptMemoryStream() = default;
  ~ScriptMemoryStream() override;

  void readBlock(const void* data, std::uint64_t size, const void* blockEnd);
  // The block being read, null when none.
  const std::uint8_t* block() const { return block_; }
  std::uint64_t blockSize() const { return blockSize_; }

 private:
  static void forgetBlock(void* owner);

  const std::uint8_t* block_ = nullptr;
  std::uint64_t blockSize_ = 0;
};

// The shared stream methods; self is the receiver at 1.
int closeStream(lua_State* L, fs::FILE_STREAM* self);
int seek(lua_State* L, fs::FILE_STREAM* self);
int readByte(lua_State* L, fs::FILE_STREAM* self);
int readWord(lua_State* L, fs::FILE_STREAM* self);
int readFloat(lua_State* L, fs::FILE_STREAM* self);
int readDWord(lua_State* L, fs::FILE_STREAM* self);
int read(lua_State* L, fs::FILE_STREAM* self);
// A script text cannot take bytes: fs.readString with a StringBuffer does.
int readStringIntoText(lua_State* L, fs::FILE_STREAM* self);
int write(lua_State* L, fs::FILE_STREAM* self);

// The memory stream's own.
int fillMemoryPtr(lua_State* L, ScriptMemoryStream* self);
int initRead(lua_State* L, ScriptMemoryStream* self);
int initWrite(lua_State* L, ScriptMemoryStream* self);

// fs.readString(stream, buffer, n, flag): into the StringBuffer, bounded by its size.
int readString(lua_State* L);
// fs.FILE_STREAM_getCurrentPointer(stream, offset): base + position + offset
// of a script memory stream's block when that lies inside it; else nil.
int currentPointer(lua_State* L);

// fs.NON_BLOCK.
int closeNonBlock(lua_State* L, fs::NON_BLOCK* self);
int loadFileNonBlock(lua_State* L, fs::NON_BLOCK* self);
int saveFileNonBlock(lua_State* L, fs::NON_BLOCK* self);
int isNonBlockComplete(lua_State* L, fs::NON_BLOCK* self);

// fs.DRIVE.
int getAlignedSize(lua_State* L, fs::DRIVE* self);
int getTotalDiskSpace(lua_State* L, fs::DRIVE* self);
int getFreeDiskSpace(lua_State* L, fs::DRIVE* self);

// fs.System.
int getFileSize(lua_State* L);
int openFile(lua_State* L);
// No script formats a drive.
inline int refuseFormat() { return fs::FS_ERROR_ACCESS_DENIED; }
int delFile(const char* path);
int makeDir(const char* path);
int deleteDir(const char* path);

}  // namespace bindings::files
