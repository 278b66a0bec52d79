/*
 * Reads and writes a curve as nested tagged chunks: a version, a name, then a curve chunk holding
 * the settings and a chunk of keys. Reading looks at each header, goes back when a typed read
 * needs that header itself, and then jumps to the element's end, so unknown elements are passed
 * over. The settings collected in fields_ decide how the keys are read, which is why they have to
 * come before the keys in the file. Saving to a path goes through a part file.
 */
#include <cstring>
#include <string>

#include "fs/drives/system.h"
#include "fs/streams/file_stream.h"
#include "fs/streams/file_tio_chunk_reader.h"
#include "fs/streams/file_tio_chunk_writer.h"
#include "fs/streams/open_flags.h"
#include "setup/spline/part_file.h"
#include "setup/spline/spline_files.h"

namespace wcc {
namespace {

constexpr std::uint16_t kVersionTag = 0x3801;
constexpr std::uint16_t kVersionFloatTag = 0x5801;
constexpr std::uint16_t kNameTag = 0x4802;
constexpr std::uint16_t kCurveTag = 0x9200;
constexpr std::uint16_t kKindTag = 0x305E;
constexpr std::uint16_t kPreTag = 0x3058;
constexpr std::uint16_t kPostTag = 0x3059;
constexpr std::uint16_t kKeySizeTag = 0x305D;
constexpr std::uint16_t kIgnoredTag = 0x305C;
constexpr std::uint16_t kKeysTag = 0x865D;
constexpr std::uint16_t kKeyTag = 0x805B;
// The typed read and write calls take a tag's low twelve bits: 0x305E is passed as 0x05E.
constexpr std::uint16_t kIdMask = 0x0FFF;

// What the curve chunk has told so far; kind 0 means that no kind has been read.
struct Fields {
  std::uint32_t kind = 0;
  std::int32_t pre = 0;
  std::int32_t post = 0;
  std::uint32_t keySize = 0;
};

class ChunkedReader {
 public:
  explicit ChunkedReader(fs::FILE_TIO_CHUNK_READER* r) : r_(r) {}
  // Frees a curve left by a failed read; read clears curve_ when it hands the curve out.
  ~ChunkedReader() { curve::destroy(curve_); }

  curve::Curve* read() {
    if (!readHead() || !skipFileHeads()) return nullptr;
    fs::TIO_HEADER h;
    if (!r_->ReadHeader(&h) || h.tag != kCurveTag || h.value != kSplineChunkValue) return nullptr;
    if (!readCurveChunk(h.end)) return nullptr;
    curve::Curve* c = curve_;
    curve_ = nullptr;
    return c;
  }

 private:
  bool seek(std::uint64_t position) {
    return r_->Seek(static_cast<std::int64_t>(position), fs::FS_SEEK_SET) == position;
  }

  bool readHead() {
    std::uint64_t start = r_->Tell();
    fs::TIO_HEADER h;
    // Goes back to the start, because ReadDWordValue and ReadFloatValue read the header again.
    if (!r_->ReadHeader(&h) || !seek(start)) return false;
    std::uint32_t version = 0;
    float floatVersion = 0.0f;
    bool read = h.tag == kVersionTag        ? r_->ReadDWordValue(kVersionTag & kIdMask, &version)
                : h.tag == kVersionFloatTag ? r_->ReadFloatValue(kVersionFloatTag & kIdMask, &floatVersion)
                                            : false;
    char name[kSplineNameCapacity];
    return read && seek(h.end) && r_->ReadStringValue(kNameTag & kIdMask, name, sizeof name);
  }

  // Further file heads up to the first element that is not one.
  bool skipFileHeads() {
    for (;;) {
      std::uint64_t start = r_->Tell();
      fs::TIO_HEADER h;
      if (!r_->ReadHeader(&h)) return false;
      if (!(h.tag & fs::tio::kFileHead)) return seek(start);
      if (!seek(h.end)) return false;
    }
  }

  // Element by element up to the chunk's end; every element must end inside it.
  bool readCurveChunk(std::uint64_t end) {
    while (r_->Tell() < end) {
      std::uint64_t start = r_->Tell();
      fs::TIO_HEADER h;
      if (!r_->ReadHeader(&h) || h.end > end) return false;
      bool ok = true;
      switch (h.tag) {
        case kKindTag: ok = readDWord(start, h.tag, &fields_.kind); break;
        // The signed fields are read as the same 32 bits that writeCurve casts to unsigned, so
        // negative values survive.
        case kPreTag: ok = readDWord(start, h.tag, reinterpret_cast<std::uint32_t*>(&fields_.pre)); break;
        case kPostTag: ok = readDWord(start, h.tag, reinterpret_cast<std::uint32_t*>(&fields_.post)); break;
        case kKeySizeTag: ok = readDWord(start, h.tag, &fields_.keySize); break;
        case kIgnoredTag: {
          std::uint32_t ignored;
          ok = readDWord(start, h.tag, &ignored);
          break;
        }
        case kKeysTag: ok = readKeys(h); break;
        default: break;
      }
      // Jumping to the end given in the header keeps the loop in step whatever the case above
      // consumed.
      if (!ok || !seek(h.end)) return false;
    }
    return curve_ != nullptr;
  }

  bool readDWord(std::uint64_t start, std::uint16_t tag, std::uint32_t* out) {
    return seek(start) && r_->ReadDWordValue(tag & kIdMask, out);
  }

  // The count is held against the chunk before any key is allocated, and the
  // chunk must hold that many keys whole.
  bool readKeys(const fs::TIO_HEADER& keys) {
    // Keys that come before the kind are passed over; a second keys chunk after a curve was made
    // fails the load.
    if (fields_.kind == 0) return true;
    if (curve_) return false;
    curve_ = curve::create(fields_.kind, fields_.pre, fields_.post);
    if (!curve_) return false;
    std::uint32_t size = curve_->keySize;
    // When the stored key size differs from the one this kind uses, the keys are skipped and the
    // load still succeeds with the curve as created.
    if (size < 1 || size % 4 != 0 || size != fields_.keySize) return true;
    std::uint64_t room = keys.end - r_->Tell();
    // The product is formed in 64 bits, so a huge count cannot wrap round and pass; 3 keys of 12
    // bytes need 36 bytes plus three headers.
    if (static_cast<std::uint64_t>(keys.value) * (fs::tio::kHeaderSize + size) > room) return false;
    if (!curve::resizeKeys(curve_, keys.value)) return false;
    for (std::uint32_t i = 0; i < keys.value; ++i) {
      fs::TIO_HEADER key;
      if (!r_->ReadHeader(&key) || key.tag != kKeyTag || key.end > keys.end) return false;
      // A key chunk may be longer than the key, and the seek then skips the rest, but it may not
      // be shorter.
      if (key.end - r_->Tell() < size) return false;
      if (r_->Read(curve::keyAt(curve_, i), size) != size || !seek(key.end)) return false;
    }
    return true;
  }

  fs::FILE_TIO_CHUNK_READER* r_;
  Fields fields_;
  curve::Curve* curve_ = nullptr;
};

// Kind, pre, post and key size go out before the keys, as readKeys needs them. The first failure
// stops the chain, and inner chunks are ended before outer ones.
bool writeCurve(fs::FILE_TIO_CHUNK_WRITER* w, const curve::Curve* c) {
  fs::TIO_CHUNK chunk, keys, key;
  bool ok = w->WriteDWordValue(kVersionTag & kIdMask, kSplineVersion) && w->WriteStringValue(kNameTag & kIdMask, "Spline") &&
            w->BeginChunk(kCurveTag, &chunk, kSplineChunkValue) && w->WriteDWordValue(kKindTag & kIdMask, c->kind) &&
            w->WriteDWordValue(kPreTag & kIdMask, static_cast<std::uint32_t>(c->pre)) &&
            w->WriteDWordValue(kPostTag & kIdMask, static_cast<std::uint32_t>(c->post)) &&
            w->WriteDWordValue(kKeySizeTag & kIdMask, c->keySize) && w->BeginChunk(kKeysTag, &keys, c->keyCount);
  for (std::uint32_t i = 0; ok && i < c->keyCount; ++i)
    ok = w->BeginChunk(kKeyTag, &key, 0) && w->Write(curve::keyAt(c, i), c->keySize) == c->keySize &&
         w->EndChunk(&key);
  return ok && w->EndChunk(&keys) && w->EndChunk(&chunk);
}

}  // namespace

curve::Curve* ReadSplineChunked(fs::FILE_STREAM* stream) {
  if (!stream) return nullptr;
  fs::FILE_TIO_CHUNK_READER* r = fs::FILE_TIO_CHUNK_READER::Create(stream);
  if (!r) {
    stream->Close();
    return nullptr;
  }
  curve::Curve* c = ChunkedReader(r).read();
  r->Close();
  return c;
}

curve::Curve* LoadSplineChunked(const char* path) {
  if (!path) return nullptr;
  return ReadSplineChunked(
      fs::System::OpenFile(path, fs::OPEN_FILE_READ, fs::OPEN_FILE_SHARE_READ, fs::OPEN_FILE_OPENEXIST));
}

bool WriteSplineChunked(const curve::Curve* c, fs::FILE_STREAM* stream) {
  if (!stream) return false;
  bool ok = c && c->keyCount != 0 && c->keySize % 4 == 0;
  fs::FILE_TIO_CHUNK_WRITER* w = ok ? fs::FILE_TIO_CHUNK_WRITER::Create(stream) : nullptr;
  ok = w && writeCurve(w, c);
  // Once a writer exists it is finished in place of the stream it was made on; without one, the
  // stream itself is closed and the result is false.
  return detail::FinishStream(w ? static_cast<fs::FILE_STREAM*>(w) : stream, ok);
}

bool SaveSplineChunked(const curve::Curve* c, const char* path) {
  // The same checks as in WriteSplineChunked, made early so that a bad curve creates no part file.
  if (!c || !path || c->keyCount == 0 || c->keySize % 4 != 0) return false;
  std::string part;
  fs::FILE_STREAM* stream = detail::OpenPartFile(path, &part);
  if (!stream) return false;
  return detail::CommitPartFile(part, path, WriteSplineChunked(c, stream));
}

}  // namespace wcc
