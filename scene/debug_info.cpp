/*
 * Parses a tagged debug chunk into an object that holds string pointers and a name. The reader
 * goes over the sub-chunks twice: the first pass validates and counts, the second fills an array
 * sized from that count. Sizes and tags come through the stream, while the texts are addressed
 * through base, so both must describe the same bytes. Objects read this way point into those
 * bytes, which must outlive them; only the two-text constructor allocates text of its own.
 */
#include "scene/debug_info.h"

#include <cstring>
#include <new>

#include "core/vel/concat.h"
#include "fs/streams/file_bin_reader.h"
#include "fs/streams/file_stream.h"

namespace sbf2 {

DEBUG_INFO::DEBUG_INFO(std::uint32_t creationValue) : creationValue_(creationValue) {}

DEBUG_INFO::DEBUG_INFO(std::uint32_t creationValue, const char* text1, const char* text2)
    : creationValue_(creationValue) {
  // The extra 2 covers the colon and the terminator: "ab" and "cd" need 2 + 2 + 2 = 6 bytes. A
  // null text counts as empty.
  std::size_t capacity = (text1 ? std::strlen(text1) : 0) + (text2 ? std::strlen(text2) : 0) + 2;
  char* joined = new (std::nothrow) char[capacity];
  strings_ = new (std::nothrow) const char*[1];
  // Either allocation may have failed, so both are released and count_ stays 0, which makes
  // getString answer null.
  if (!joined || !strings_) {
    delete[] joined;
    delete[] strings_;
    strings_ = nullptr;
    return;
  }
  vel::concatStrings(joined, capacity, text1 ? text1 : "", ":", text2 ? text2 : "");
  strings_[0] = joined;
  count_ = 1;
  ownsStrings_ = true;
}

DEBUG_INFO::DEBUG_INFO(std::uint32_t creationValue, std::int32_t count) : creationValue_(creationValue) {
  // At least one slot is allocated even for count 0, which a chunk with only a name produces.
  strings_ = new (std::nothrow) const char*[count > 0 ? count : 1]();
  count_ = strings_ ? count : 0;
}

DEBUG_INFO::~DEBUG_INFO() {
  if (ownsStrings_)
    for (std::int32_t i = 0; i < count_; ++i) delete[] strings_[i];
  delete[] strings_;
}

const char* DEBUG_INFO::getString(std::int32_t index) const {
  return valid_ && strings_ && index >= 0 && index < count_ ? strings_[index] : nullptr;
}

namespace {

constexpr std::uint64_t kHeaderSize = 8;

bool readHeader(fs::FILE_STREAM* stream, fs::CHUNK_HEADER* header) {
  return stream->ReadDWord(&header->tag) == 4 && stream->ReadDWord(&header->size) == 4;
}

// Walks the sub-chunks of [from, end), checking each lies inside and that its
// text ends inside it; calls visit(tag, payload position). False for a bad chunk.
template <typename Visit>
bool walk(fs::FILE_STREAM* stream, const char* base, std::uint64_t from, std::uint64_t end, Visit visit) {
  for (std::uint64_t at = from; at < end;) {
    fs::CHUNK_HEADER h{};
    // The remaining length is tested before the header size is subtracted from it, so the unsigned
    // arithmetic cannot wrap.
    if (end - at < kHeaderSize || stream->Seek(static_cast<std::int64_t>(at), fs::FS_SEEK_SET) != at ||
        !readHeader(stream, &h) || h.size > end - at - kHeaderSize)
      return false;
    std::uint64_t payload = at + kHeaderSize;
    // A string or name of size 0 fails too, since no terminator can be found in it.
    if ((h.tag == kDebugStringTag || h.tag == kDebugNameTag) && !std::memchr(base + payload, 0, h.size)) return false;
    visit(h.tag, payload);
    // Sub-chunks follow each other without padding: one at 100 with size 5 has its payload at 108
    // and the next header at 113.
    at = payload + h.size;
  }
  return true;
}

}  // namespace

DEBUG_INFO* readDebugInfo(std::uint32_t creationValue, fs::FILE_STREAM* stream, std::uint64_t position,
                          const char* base) {
  if (!stream || !base) return nullptr;
  std::uint64_t saved = stream->Tell();
  std::uint64_t size = stream->GetFileSize();
  fs::CHUNK_HEADER h{};
  bool chunk = position <= size && size - position >= kHeaderSize &&
               stream->Seek(static_cast<std::int64_t>(position), fs::FS_SEEK_SET) == position &&
               readHeader(stream, &h) && h.tag == kDebugInfoTag && h.size <= size - position - kHeaderSize;
  std::uint64_t from = position + kHeaderSize, end = from + h.size;
  std::int32_t strings = 0;
  bool named = false;
  if (!chunk || !walk(stream, base, from, end, [&](std::uint32_t tag, std::uint64_t) {
        strings += tag == kDebugStringTag;
        named |= tag == kDebugNameTag;
      }) ||
      (strings == 0 && !named)) {
    stream->Seek(static_cast<std::int64_t>(saved), fs::FS_SEEK_SET);
    return nullptr;
  }
  DEBUG_INFO* info = new (std::nothrow) DEBUG_INFO(creationValue, strings);
  if (!info) return nullptr;
  std::int32_t next = 0;
  walk(stream, base, from, end, [&](std::uint32_t tag, std::uint64_t payload) {
    // The bound also covers a failed array allocation, where count_ is 0 and nothing is stored.
    if (tag == kDebugStringTag && next < info->count_) info->strings_[next++] = base + payload;
    // With several name sub-chunks the last one wins.
    if (tag == kDebugNameTag) info->name_ = base + payload;
  });
  stream->Seek(static_cast<std::int64_t>(end), fs::FS_SEEK_SET);
  return info;
}

}  // namespace sbf2
