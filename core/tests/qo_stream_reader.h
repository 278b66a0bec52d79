/*
 * Collects a profiling stream in memory and decodes it into a header and records. MemoryPipe
 * appends what the transport writes to a static byte vector, and StreamReader parses such a vector
 * in its constructor. The header's first format byte selects one of two record header forms, and
 * both turn thread references and tick differences into full ids and ticks. Parsing stops at the
 * first error or at the two closing zeros, so a test should check `error` before relying on
 * `records`.
 */
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/qo/transport/pipe.h"

// Reads a profiling stream back, so that tests check it byte for byte.
namespace testing_qo {

using Bytes = std::vector<std::uint8_t>;

// A pipe that keeps what it is given, built in storage of its own: the
// transport ends it in place.
class MemoryPipe final : public qo::transport::Pipe {
 public:
  // The one static storage holds a single pipe, so an earlier one must have been ended before the
  // next call. Bytes and flush count are static too and start afresh here.
  static MemoryPipe* make() {
    bytes().clear();
    flushes() = 0;
    return new (storage_) MemoryPipe;
  }
  // Kept outside the object so that a test can read the bytes after the transport has ended the
  // pipe. The mutex covers writing only, so read once writing has stopped.
  static Bytes& bytes() {
    static Bytes b;
    return b;
  }
  static int& flushes() {
    static int n = 0;
    return n;
  }

  void write(const void* data, std::size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes().insert(bytes().end(), p, p + size);
  }
  void flush() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++flushes();
  }

 private:
  MemoryPipe() = default;
  std::mutex mutex_;
  // The class is still incomplete here and its own size can't be asked for, so the mutex plus 64
  // bytes for the rest is checked against the storage.
  static_assert(sizeof(std::mutex) + 64 <= 256);
  alignas(std::max_align_t) static inline unsigned char storage_[256];
};

struct StreamHeader {
  std::string platform, computer, user;
  std::uint8_t codeBytes = 0, blockBytes = 0;
  std::uint64_t tickRate = 0, startTick = 0;
  std::uint8_t format[2] = {};
};

struct Record {
  std::uint8_t type;
  std::uint32_t thread;
  std::uint64_t tick;
  std::uint32_t stream;  // the writing thread's number; 0 in the thread reference form
  std::uint8_t threadByte;  // 0 when the record introduces its thread id; else the reference (1 in the stream number form)
  Bytes payload;
};

// Parses the whole stream; `error` says where it went wrong, empty when the
// stream ended with its two zero bytes and nothing after them.
class StreamReader {
 public:
  // The results are copies, so the bytes need to live only until the constructor returns.
  explicit StreamReader(const Bytes& bytes) : b_(bytes) { read(); }

  StreamHeader header;
  std::vector<Record> records;
  std::string error;

  std::vector<Record> ofType(std::uint8_t type) const {
    std::vector<Record> out;
    for (const Record& r : records)
      if (r.type == type) out.push_back(r);
    return out;
  }

 private:
  bool need(std::size_t n) {
    if (at_ + n <= b_.size()) return true;
    // The first shortage is kept, as later reads after it would report a less useful position.
    if (error.empty()) error = "truncated at " + std::to_string(at_);
    return false;
  }
  std::uint64_t fixed(int n) {
    if (!need(n)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{b_[at_++]} << (8 * i);
    return v;
  }
  // Seven bits a byte, lowest first: AC 02 gives 0x2C + (2 << 7) = 300. Bits past the 64th are
  // dropped, but their bytes are still consumed.
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; need(1); shift += 7) {
      std::uint8_t byte = b_[at_++];
      if (shift < 64) v |= std::uint64_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80)) break;
    }
    return v;
  }
  std::string string() {
    std::uint64_t n = varint();
    if (!need(n)) return {};
    std::string s(b_.begin() + at_, b_.begin() + at_ + n);
    at_ += n;
    return s;
  }

  void read() {
    static const std::uint8_t kMagic[8] = {'j', 'k', 'Q', 'O', 'R', 'A', 'W', 6};
    // A stream too short for the magic also ends as "bad magic": fixed then returns 0, which no
    // magic byte equals.
    for (std::uint8_t m : kMagic)
      if (fixed(1) != m) {
        error = "bad magic";
        return;
      }
    header.platform = string();
    header.computer = string();
    header.user = string();
    header.codeBytes = static_cast<std::uint8_t>(fixed(1));
    header.blockBytes = static_cast<std::uint8_t>(fixed(1));
    header.tickRate = fixed(8);
    header.startTick = fixed(8);
    header.format[0] = static_cast<std::uint8_t>(fixed(1));
    header.format[1] = static_cast<std::uint8_t>(fixed(1));
    bool streamNumbers = header.format[0] == 2;
    while (error.empty() && need(1)) {
      Record r{static_cast<std::uint8_t>(fixed(1)), 0, 0, 0, 0, {}};
      if (r.type == 0) {
        // When the second zero is missing, fixed returns 0 and has already set the truncation
        // error, so neither branch replaces it.
        if (fixed(1) != 0) error = "no second closing zero";
        else if (at_ != b_.size()) error = "bytes after the end";
        return;
      }
      if (streamNumbers ? !streamNumberHeader(r) : !threadReferenceHeader(r)) return;
      // The length alone bounds a payload, so records of unknown type are kept as well.
      std::uint64_t length = varint();
      if (!need(length)) return;
      r.payload.assign(b_.begin() + at_, b_.begin() + at_ + length);
      at_ += length;
      records.push_back(r);
    }
    if (error.empty()) error = "no end of stream";
  }

  bool streamNumberHeader(Record& r) {
    std::uint32_t introduced = 0;
    // Only looked at, not consumed: a nonzero byte is already the first of the stream number. An
    // introduction is a zero byte and a four-byte thread id ahead of that number.
    bool hasId = need(1) && b_[at_] == 0;
    r.threadByte = hasId ? 0 : 1;
    if (hasId) {
      ++at_;
      introduced = static_cast<std::uint32_t>(fixed(4));
    }
    r.stream = static_cast<std::uint32_t>(varint());
    auto found = streams_.find(r.stream);
    // Must come before the lookup with [], which would create the missing stream.
    if (!hasId && found == streams_.end()) {
      error = "stream " + std::to_string(r.stream) + " without an introduction";
      return false;
    }
    Stream& s = streams_[r.stream];
    if (hasId) s.thread = introduced;
    // Ticks add up per stream: differences of 100 and 20 in one stream give 100 and 120, whatever
    // the others hold.
    s.tick += varint();
    r.thread = s.thread;
    r.tick = s.tick;
    return error.empty();
  }

  bool threadReferenceHeader(Record& r) {
    if (!need(1)) return false;
    r.threadByte = b_[at_++];
    if (r.threadByte == 0) {
      r.thread = static_cast<std::uint32_t>(fixed(4));
      introduced_.push_back(r.thread);
    } else if (r.threadByte <= introduced_.size()) {
      // References count back from the newest introduction: after threads 11, 22 and 33, byte 1
      // means 33 and byte 3 means 11.
      r.thread = introduced_[introduced_.size() - r.threadByte];
    } else {
      error = "thread reference past the introductions";
      return false;
    }
    // Unlike the stream number form, one running tick serves all threads here.
    tick_ += varint();
    r.tick = tick_;
    return error.empty();
  }

  struct Stream {
    std::uint32_t thread = 0;
    std::uint64_t tick = 0;
  };

  const Bytes& b_;
  std::size_t at_ = 0;
  std::map<std::uint32_t, Stream> streams_;
  std::vector<std::uint32_t> introduced_;
  std::uint64_t tick_ = 0;
};

}  // namespace testing_qo
