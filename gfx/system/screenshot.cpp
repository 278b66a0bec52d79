/*
 * Saves the back buffer as a BMP or JPEG file. saveScreenshot() settles the path, takes a
 * ScreenGrab and passes it to one of two writers, which drain it row by row. The BMP writer passes
 * rows on unchanged, whereas the JPEG one gathers the whole picture in memory before encoding.
 */
#include "gfx/system/screenshot.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "app/game/gprj/path_prefix.h"
#include "core/vel/path.h"
#include "fs/stream/crt_file_stream.h"
#include "gfx/system/bmp_writer.h"
#include "gfx/system/screen_grab.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace gfx::system {

namespace {

constexpr int kJpegQuality = 90;

bool writeBmp(const char* path, ScreenGrab& grab, const ImageDescription& d) {
  BmpWriter writer;
  writer.open(path, d.width, d.height, d.pitch, d.bitsPerPixel, d.redMask, d.greenMask, d.blueMask);
  if (!writer.isOpen()) return false;
  // readRow() copies a full pitch, which may exceed the pixels' width, so the buffer is sized by
  // pitch.
  std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[d.pitch]);
  if (!row) return false;
  while (grab.hasMoreRows()) {
    grab.readRow(row.get());
    writer.writeRow(row.get());
  }
  return writer.close();
}

// stb wants the whole image, red first.
bool writeJpeg(const char* path, ScreenGrab& grab, const ImageDescription& d) {
  // A failed capture leaves the description all zero and ends here, before a file is opened.
  if (!d.width || !d.height) return false;
  std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[d.pitch]);
  std::vector<std::uint8_t> rgb;
  try {
    // The cast comes first so that the product is formed in size_t rather than in 32 bits.
    rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!row) return false;
  std::uint8_t* out = rgb.data();
  while (grab.hasMoreRows()) {
    grab.readRow(row.get());
    // Only width pixels are taken, so padding at the row's end is skipped; bytes 10, 20, 30, 255
    // become 30, 20, 10.
    for (std::uint32_t x = 0; x < d.width; ++x, out += 3) {
      out[0] = row[x * 4 + 2];
      out[1] = row[x * 4 + 1];
      out[2] = row[x * 4 + 0];
    }
  }
  std::unique_ptr<fs::stream::Stream> file(gprj::openPrefixedFile(path, fs::stream::CrtFileStream::kModeWrite));
  if (!file) return false;
  struct Sink {
    fs::stream::Stream* file;
    bool failed = false;
  } sink{file.get()};
  // The encoder's callback returns nothing, so a short write is remembered in the sink and tested
  // after encoding.
  auto write = [](void* context, void* data, int size) {
    auto* s = static_cast<Sink*>(context);
    if (size > 0 && s->file->write(data, static_cast<std::uint64_t>(size)) != static_cast<std::uint64_t>(size))
      s->failed = true;
  };
  bool encoded = stbi_write_jpg_to_func(write, &sink, static_cast<int>(d.width), static_cast<int>(d.height), 3,
                                        rgb.data(), kJpegQuality) != 0;
  return encoded && !sink.failed && file->flush();
}

}  // namespace

void screenshotName(const std::tm& t, char* out, std::size_t capacity) {
  // tm_mon counts from 0 and tm_year from 1900. The result is 26 characters for a four-digit year,
  // well within the 64 bytes saveScreenshot() gives it.
  std::snprintf(out, capacity, "screenshot_%02d%02d%04d_%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                t.tm_hour, t.tm_min, t.tm_sec);
}

bool saveScreenshot(const char* name, int kind) {
  if (kind != kScreenshotBmp && kind != kScreenshotJpeg) return false;
  char made[64];
  if (!name) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return false;
    screenshotName(local, made, sizeof made);
    name = made;
  }
  // "HOST:" is the working folder.
  char path[vel::path::kMaxPath];
  if (!vel::path::combine(path, "HOST:", name)) return false;
  if (!vel::path::changeExtension(path, kind == kScreenshotBmp ? "bmp" : "jpg")) return false;
  ImageDescription description;
  // The constructor fills the description, and readRow() reads its pitch and height again, so the
  // description must outlive the grab and stay unchanged.
  ScreenGrab grab(&description);
  return kind == kScreenshotBmp ? writeBmp(path, grab, description) : writeJpeg(path, grab, description);
}

}  // namespace gfx::system
