#pragma once

#include <atomic>
#include <cstdint>

#include "core/cstl/ref_object.h"
#include "fs/archive/game_archive_base_driver.h"

namespace fs::async::gamearchive {

// Serves reads of any offset and size, one block at a time: each block that
// covers a missing part of the request is read, filtered and decoded, lowest
// first, and the last decoded block stays for the next request. A block
// stored as it is that lies whole in a missing part, padding included, is read
// straight into the request's buffer and filtered there, together with the
// such blocks that follow it in the archive, in one read; it leaves the cached
// block as it was. While a block is decoded, the block the request wants next
// is read into the second read buffer; only blocks the request needs are read
// ahead, and none is left in flight once it ends. Progress counts only the
// unbroken part from the request's start; a failed or malformed block fails
// the request, and the next one is served.
class GameArchiveRandomAccessDriver : public GameArchiveBaseDriver {
 public:
  GameArchiveRandomAccessDriver(std::uint32_t slotCount, const char* archivePath, bool caseSensitive);
  ~GameArchiveRandomAccessDriver() override;

  bool acceptBlockRead(GameArchiveFile*, std::uint32_t, std::uint32_t, void*) override { return true; }

  // Blocks decoded since construction.
  std::uint64_t blocksDecoded() const { return blocksDecoded_.load(std::memory_order_relaxed); }

 protected:
  bool step() override;

 private:
  static constexpr std::uint32_t kMaxMissing = 5;
  static constexpr std::uint32_t kNothing = 0xFFFFFFFFu;

  struct Range {
    std::uint32_t start;
    std::uint32_t end;
  };
  struct Missing {
    Range ranges[kMaxMissing];
    std::uint32_t count;
  };

  void begin(Request* request);
  void serveFromCache();
  void fillMissing(Missing& missing, std::uint32_t start, std::uint32_t length, const std::uint8_t* bytes) const;
  void reportProgress();
  std::uint32_t directRun(const Entry& file, std::uint32_t first, const Missing& missing) const;
  std::uint32_t blockWanted(const Entry& file, const Missing& missing) const;
  void finishArrivedBlock();
  void readAhead(const Entry& file, std::uint32_t block);
  void dropReadAhead();
  void readNextBlock();
  void fail(const char* why);
  void finish(bool completed);
  GameArchiveFile* currentFile() const;

  std::uint8_t* decodeBuffer_ = nullptr;
  Request* current_ = nullptr;
  const Entry* cachedFile_ = nullptr;
  std::uint32_t cachedStart_ = kNothing;
  std::uint32_t cachedLength_ = kNothing;
  std::uint32_t readingBlock_ = kNothing;
  std::uint32_t readingDirect_ = 0;  // blocks read straight into the request's buffer
  std::uint32_t reading_ = 0;        // the block read serving the request now
  std::uint32_t aheadBlock_ = kNothing;  // read by the other block read, for the current request
  Missing missing_ = {{}, 1};
  std::atomic<std::uint64_t> blocksDecoded_{0};
};

// The driver exists also when the archive is missing or malformed; it then
// finds no file. Null only when memory runs out.
cstl::RefPtr<GameArchiveRandomAccessDriver> createRandomAccessDriver(std::uint32_t slotCount,
                                                                     const char* archivePath, bool caseSensitive);

}  // namespace fs::async::gamearchive
