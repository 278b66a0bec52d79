/*
 * Serves a stream from memory in one of two modes that share position_ and size_. Read mode walks
 * one contiguous block through data_; write mode fills a chain of blocks laid end to end in stream
 * offsets. Write finds or appends the block for the position and raises size_, and the save and
 * fill calls walk the chain from first_ up to size_. InitRead or InitWrite has to come first,
 * since in mode none reads and writes move nothing.
 */
#include "fs/streams/file_stream_mem.h"

#include <cstring>
#include <new>

#include "datacompile/block/block.h"
#include "fs/streams/file_stream_posix.h"
#include "fs/streams/open_flags.h"

namespace fs {

namespace {

// One read moves less than 2 GiB.
constexpr std::uint64_t kMaxRead = 0x80000000u;
// Positions stay within what a signed seek offset can name, so that a position
// plus a write's size never wraps.
constexpr std::uint64_t kMaxPosition = INT64_MAX;

std::uint64_t minU64(std::uint64_t a, std::uint64_t b) { return a < b ? a : b; }
std::uint64_t maxU64(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }

// Target of a Seek; a negative target becomes 0, one past kMaxPosition becomes
// kMaxPosition, other origins keep the position.
std::uint64_t seekTarget(std::uint64_t position, std::uint64_t size, std::int64_t offset, int origin) {
  // A 128-bit target keeps the sum exact until it is clamped; near INT64_MAX a 64-bit addition
  // would overflow.
  __int128 target;
  switch (origin) {
    case FS_SEEK_SET: target = offset; break;
    case FS_SEEK_CUR: target = static_cast<__int128>(position) + offset; break;
    // Counts back from the end: size 100 and offset 10 give 90.
    case FS_SEEK_END: target = static_cast<__int128>(size) - offset; break;
    default: return position;
  }
  if (target < 0) return 0;
  if (target > static_cast<__int128>(kMaxPosition)) return kMaxPosition;
  return static_cast<std::uint64_t>(target);
}

}  // namespace

struct FILE_STREAM_MEM::Block {
  std::uint8_t* data;
  std::uint64_t capacity;
  // Stream offset of data[0]; it equals the previous block's end(), so the chain has no holes.
  std::uint64_t start;
  Block* next;

  std::uint64_t end() const { return start + capacity; }
};

FILE_STREAM_MEM::~FILE_STREAM_MEM() { releaseBlocks(); }

bool FILE_STREAM_MEM::Close() {
  destroySelf();
  return true;
}

void FILE_STREAM_MEM::releaseBlocks() {
  for (Block* b = first_; b;) {
    Block* next = b->next;
    datacompile::freeBlock(b->data);
    delete b;
    b = next;
  }
  first_ = current_ = nullptr;
}

// A new block starts where the chain ends and holds zeros until written.
FILE_STREAM_MEM::Block* FILE_STREAM_MEM::appendBlock(std::uint64_t capacity) {
  auto* data = static_cast<std::uint8_t*>(datacompile::allocBlock(capacity));
  if (!data) return nullptr;
  auto* b = new (std::nothrow) Block{data, capacity, allocated_, nullptr};
  if (!b) {
    datacompile::freeBlock(data);
    return nullptr;
  }
  std::memset(data, 0, capacity);
  if (!first_) {
    first_ = b;
  } else {
    Block* last = first_;
    while (last->next) last = last->next;
    last->next = b;
  }
  allocated_ += capacity;
  return b;
}

// The block holding target, or the last block when target lies past the chain.
FILE_STREAM_MEM::Block* FILE_STREAM_MEM::findBlock(std::uint64_t target) const {
  // Starting at current_ spares sequential writes a walk over the chain; a target before it
  // restarts at first_. With blocks 0-15 and 16-31, target 20 gives the second block, and so does
  // 32, which is why Write checks end() again.
  Block* b = (current_ && current_->start <= target) ? current_ : first_;
  while (b && b->end() <= target && b->next) b = b->next;
  return b;
}

std::uint64_t FILE_STREAM_MEM::Tell() { return mode_ == kModeNone ? 0 : position_; }

std::uint64_t FILE_STREAM_MEM::Seek(std::int64_t offset, int origin) {
  if (mode_ == kModeNone) return 0;
  position_ = seekTarget(position_, size_, offset, origin);
  // Moving past the end leaves size_ alone; it grows when a Write lands there.
  if (mode_ == kModeWrite) current_ = findBlock(position_);
  return position_;
}

bool FILE_STREAM_MEM::IsEOF() { return mode_ == kModeNone || position_ >= size_; }

std::uint64_t FILE_STREAM_MEM::GetFileSize() { return mode_ == kModeNone ? 0 : size_; }

std::uint64_t FILE_STREAM_MEM::Read(void* buffer, std::uint64_t size) {
  if (mode_ != kModeRead || !buffer || position_ >= size_) return 0;
  std::uint64_t n = minU64(size, size_ - position_);
  // The limit is tested on the clipped count: a huge size on a short stream still reads, while a
  // clipped count of 2 GiB or more gives 0 and no move.
  if (n == 0 || n >= kMaxRead) return 0;
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

int FILE_STREAM_MEM::ReadString(char* buffer, int size, char terminator) {
  if (mode_ != kModeRead || !buffer || size < 1) return 0;
  // One byte is kept back for the zero: size 4 on "abcdef" copies "abc", returns 3 and leaves the
  // position at 'd'.
  std::uint64_t limit = static_cast<std::uint64_t>(size - 1);
  limit = position_ >= size_ ? 0 : minU64(limit, size_ - position_);
  int count = 0;
  while (static_cast<std::uint64_t>(count) < limit) {
    char c = static_cast<char>(data_[position_ + count]);
    buffer[count++] = c;
    if (c == terminator) break;
  }
  buffer[count] = '\0';
  position_ += count;
  return count;
}

std::uint64_t FILE_STREAM_MEM::Write(const void* buffer, std::uint64_t size) {
  if (mode_ != kModeWrite || !buffer || size == 0) return 0;
  if (position_ > kMaxPosition || size > kMaxPosition - position_) return 0;
  auto* src = static_cast<const std::uint8_t*>(buffer);
  std::uint64_t written = 0;
  while (written < size) {
    std::uint64_t remaining = size - written;
    Block* b = current_ ? findBlock(position_) : nullptr;
    if (!b || position_ >= b->end()) {
      // After a Seek past the chain the new block must cover the gap too. With 16 bytes allocated,
      // position 40 and 4 bytes to write, the gap is 24, so at least 28 bytes are added from
      // offset 16 and the data goes in at 24 within them.
      std::uint64_t gap = position_ > allocated_ ? position_ - allocated_ : 0;
      b = appendBlock(maxU64(gap + remaining, blockSize_));
      if (!b) break;
    }
    current_ = b;
    std::uint64_t off = position_ - b->start;
    std::uint64_t k = minU64(remaining, b->capacity - off);
    std::memcpy(b->data + off, src + written, k);
    written += k;
    position_ += k;
    size_ = maxU64(size_, position_);
  }
  return written;
}

std::uint64_t FILE_STREAM_MEM::SaveToStream(FILE_STREAM* destination) {
  if (mode_ != kModeWrite || !destination) return 0;
  std::uint64_t total = 0;
  // The last block is cut at size_: two blocks of 16 with size_ 20 give 16 and then 4 bytes.
  for (Block* b = first_; b && b->start < size_; b = b->next)
    total += destination->Write(b->data, minU64(b->capacity, size_ - b->start));
  return total;
}

std::uint64_t FILE_STREAM_MEM::SaveToFile(const char* path) {
  if (mode_ != kModeWrite || !path) return 0;
  FILE_STREAM* file = FILE_STREAM_WIN32::Open(path, OPEN_FILE_WRITE, OPEN_FILE_SHARE_READ, OPEN_FILE_CREATEALWAYS);
  if (!file) return 0;
  std::uint64_t n = SaveToStream(file);
  file->Close();
  return n;
}

bool FILE_STREAM_MEM::FillMemoryPtr(void* destination, std::uint64_t size) {
  if (mode_ != kModeWrite) return false;
  if (!destination && size > 0) return false;
  // A size beyond the content is cut and the answer is still true: 50 asked of 20 copies 20.
  std::uint64_t total = size == 0 ? size_ : minU64(size, size_);
  auto* dst = static_cast<std::uint8_t*>(destination);
  for (Block* b = first_; b && b->start < total; b = b->next)
    std::memcpy(dst + b->start, b->data, minU64(b->capacity, total - b->start));
  return true;
}

bool FILE_STREAM_MEM::InitRead(const void* data, std::uint64_t size) {
  releaseBlocks();
  mode_ = kModeRead;
  size_ = allocated_ = size;
  position_ = 0;
  data_ = static_cast<const std::uint8_t*>(data);
  if (!data_) size_ = allocated_ = 0;
  return true;
}

bool FILE_STREAM_MEM::InitWrite(std::uint64_t blockSize) {
  if (mode_ != kModeNone || blockSize < 1) return false;
  mode_ = kModeWrite;
  size_ = allocated_ = position_ = 0;
  blockSize_ = blockSize;
  data_ = nullptr;
  return true;
}

namespace {

std::uint64_t constSize(const void* data, std::uint64_t size) {
  // Size 0 means a string: "abc" gives 4 with its zero. A null pointer must not reach strlen.
  if (size != 0 || !data) return size;
  return std::strlen(static_cast<const char*>(data)) + 1;
}

}  // namespace

FILE_STREAM_MEM_CONST::FILE_STREAM_MEM_CONST(const void* data, std::uint64_t size) {
  InitRead(data, constSize(data, size));
}

FILE_STREAM_MEM_DELETE::FILE_STREAM_MEM_DELETE(char* data, std::uint64_t size) : owned_(data) {
  InitRead(data, constSize(data, size));
}

// Frees the block given to the constructor even if InitRead has since pointed the stream
// elsewhere; the base class does not free data_.
FILE_STREAM_MEM_DELETE::~FILE_STREAM_MEM_DELETE() { delete[] owned_; }

// False when blockSize is 0, the one case InitWrite refuses on a fresh stream.
FILE_STREAM_MEM_WRITE::FILE_STREAM_MEM_WRITE(std::uint64_t blockSize) : initialised_(InitWrite(blockSize)) {}

}  // namespace fs
