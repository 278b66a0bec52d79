// A 512 x 512 picture with its full mip chain through the texture tool's
// convert, beside the same chain made straight with stb_image_resize and
// libsquish (the same cluster fit), and with stb_image_resize and stb_dxt, for
// DXT1 (of the picture made opaque, as DXT1 textures are), DXT5 and A8R8G8B8.
// The counter "rms" is the first level's error against the picture, so a
// faster compressor's quality shows beside its time. libsquish may spread a
// level over threads: times are wall-clock.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/texconv/texconv.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_dxt.h>
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

namespace gpu = platform::gpu;
using tools::texconv::Picture;

constexpr std::uint32_t kEdge = 512;

// Smooth gradients with a little noise and hard edges, so neither compressor
// sees flat blocks only.
Picture makePicture(bool opaque) {
  Picture made;
  made.width = made.height = kEdge;
  made.rgba.resize(std::size_t{kEdge} * kEdge * 4);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < kEdge; ++y)
    for (std::uint32_t x = 0; x < kEdge; ++x) {
      noise = noise * 214013 + 2531011;
      const auto grain = static_cast<int>((noise >> 16) & 15);
      std::uint8_t* px = &made.rgba[(std::size_t{y} * kEdge + x) * 4];
      px[0] = static_cast<std::uint8_t>(x / 2 + grain);
      px[1] = static_cast<std::uint8_t>(y / 2 + grain);
      px[2] = static_cast<std::uint8_t>(((x / 32 + y / 32) % 2) ? 200 : 40);
      px[3] = opaque ? 255 : static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.04));
    }
  return made;
}

// DXT1's one bit of alpha would blacken half the translucent picture.
const Picture& picture(gpu::Format format) {
  static const Picture translucent = makePicture(false), opaque = makePicture(true);
  return format == gpu::FMT_DXT1 ? opaque : translucent;
}

gpu::Format formatOf(std::int64_t arg) {
  return arg == 1 ? gpu::FMT_DXT1 : arg == 5 ? gpu::FMT_DXT5 : gpu::FMT_A8R8G8B8;
}

void nameFormat(benchmark::State& state) {
  const std::int64_t arg = state.range(0);
  state.SetLabel(arg == 1 ? "dxt1" : arg == 5 ? "dxt5" : "argb");
}

Picture halve(const Picture& from) {
  Picture to;
  to.width = from.width > 1 ? from.width / 2 : 1;
  to.height = from.height > 1 ? from.height / 2 : 1;
  to.rgba.resize(std::size_t{to.width} * to.height * 4);
  stbir_resize_uint8(from.rgba.data(), static_cast<int>(from.width), static_cast<int>(from.height), 0, to.rgba.data(),
                     static_cast<int>(to.width), static_cast<int>(to.height), 0, 4);
  return to;
}

// The first level decoded back to RGBA, whatever encoded it, so both errors
// are measured alike.
double rmsOfFirstLevel(const std::vector<std::uint8_t>& pixels, gpu::Format format) {
  const Picture& p = picture(format);
  std::vector<std::uint8_t> decoded(p.rgba.size());
  if (format == gpu::FMT_A8R8G8B8) {
    for (std::size_t i = 0; i < decoded.size(); i += 4) {
      decoded[i] = pixels[i + 2];
      decoded[i + 1] = pixels[i + 1];
      decoded[i + 2] = pixels[i];
      decoded[i + 3] = pixels[i + 3];
    }
  } else {
    squish::DecompressImage(decoded.data(), kEdge, kEdge, pixels.data(),
                            format == gpu::FMT_DXT1 ? squish::kDxt1 : squish::kDxt5);
  }
  double sum = 0;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const double d = static_cast<double>(decoded[i]) - static_cast<double>(p.rgba[i]);
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(decoded.size()));
}

void report(benchmark::State& state, const std::vector<std::uint8_t>& pixels, gpu::Format format) {
  nameFormat(state);
  state.counters["rms"] = rmsOfFirstLevel(pixels, format);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * picture(format).rgba.size()),
                                              benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}

void BM_Texconv(benchmark::State& state) {
  tools::texconv::Options options;
  options.format = formatOf(state.range(0));
  tools::texconv::Converted converted;
  std::string error;
  for (auto _ : state) {
    if (!tools::texconv::convert({picture(options.format)}, options, &converted, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(converted.pixels.data());
  }
  report(state, converted.pixels, options.format);
}
BENCHMARK(BM_Texconv)->Arg(1)->Arg(5)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// One level in the target format, with a level's encoder of the caller's.
template <typename EncodeBlocks>
void encode(const Picture& level, gpu::Format format, std::vector<std::uint8_t>* out, EncodeBlocks blocks) {
  const std::size_t n = std::size_t{level.width} * level.height;
  if (format != gpu::FMT_A8R8G8B8) return blocks(level, out);
  const std::size_t at = out->size();
  out->resize(at + n * 4);
  std::uint8_t* to = out->data() + at;
  const std::uint8_t* from = level.rgba.data();
  for (std::size_t i = 0; i < n; ++i, to += 4, from += 4) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    to[3] = from[3];
  }
}

template <typename EncodeBlocks>
void chain(gpu::Format format, std::vector<std::uint8_t>* out, EncodeBlocks blocks) {
  out->clear();
  Picture level = picture(format);
  for (;;) {
    encode(level, format, out, blocks);
    if ((level.width | level.height) == 1) break;
    level = halve(level);
  }
}

// The peer with libsquish: its CompressImage with the tool's flags.
void squishChain(gpu::Format format, std::vector<std::uint8_t>* pixels) {
  const int flags = (format == gpu::FMT_DXT1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourClusterFit;
  chain(format, pixels, [flags](const Picture& level, std::vector<std::uint8_t>* out) {
    const int w = static_cast<int>(level.width), h = static_cast<int>(level.height);
    const std::size_t at = out->size();
    out->resize(at + static_cast<std::size_t>(squish::GetStorageRequirements(w, h, flags)));
    squish::CompressImage(level.rgba.data(), w, h, out->data() + at, flags);
  });
}

void BM_StbirSquish(benchmark::State& state) {
  const gpu::Format format = formatOf(state.range(0));
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) {
    squishChain(format, &pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  report(state, pixels, format);
}
BENCHMARK(BM_StbirSquish)->Arg(1)->Arg(5)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The tool and the libsquish chain in every round, in alternating order, on
// the wall clock: the median of the rounds' ratios holds while the machine's
// load drifts between one benchmark and the next.
void BM_TexconvBesideSquishRounds(benchmark::State& state) {
  tools::texconv::Options options;
  options.format = formatOf(state.range(0));
  tools::texconv::Converted converted;
  std::vector<std::uint8_t> pixels;
  std::string error;
  std::vector<double> tool, peer, ratios;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    double ms[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const bool ours = (k == 0) == (tool.size() % 2 == 0);
      const auto start = Clock::now();
      if (!ours)
        squishChain(options.format, &pixels);
      else if (!tools::texconv::convert({picture(options.format)}, options, &converted, &error))
        return state.SkipWithError(error.c_str());
      ms[ours ? 0 : 1] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    tool.push_back(ms[0]);
    peer.push_back(ms[1]);
    ratios.push_back(ms[1] / ms[0]);
  }
  nameFormat(state);
  state.counters["texconv_ms"] = median(tool);
  state.counters["squish_ms"] = median(peer);
  state.counters["speed_ratio"] = median(ratios);  // above 1: the tool is faster
}
BENCHMARK(BM_TexconvBesideSquishRounds)->Arg(1)->Arg(5)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// The peer with stb_dxt in its high-quality mode, block by block; the edge
// blocks of the small levels repeat their last row and column.
void stbLevel(const Picture& level, bool alpha, std::vector<std::uint8_t>* out) {
  const std::uint32_t bw = (level.width + 3) / 4, bh = (level.height + 3) / 4;
  const std::size_t blockBytes = alpha ? 16 : 8;
  const std::size_t at = out->size();
  out->resize(at + std::size_t{bw} * bh * blockBytes);
  std::uint8_t* to = out->data() + at;
  std::uint8_t block[64];
  for (std::uint32_t by = 0; by < bh; ++by)
    for (std::uint32_t bx = 0; bx < bw; ++bx, to += blockBytes) {
      for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
          const std::uint32_t sx = std::min(bx * 4 + x, level.width - 1), sy = std::min(by * 4 + y, level.height - 1);
          const std::uint8_t* px = &level.rgba[(std::size_t{sy} * level.width + sx) * 4];
          std::copy(px, px + 4, block + (y * 4 + x) * 4);
        }
      stb_compress_dxt_block(to, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
    }
}

void BM_StbirStbDxt(benchmark::State& state) {
  const gpu::Format format = formatOf(state.range(0));
  const bool alpha = format == gpu::FMT_DXT5;
  auto stbBlocks = [alpha](const Picture& level, std::vector<std::uint8_t>* out) { stbLevel(level, alpha, out); };
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) {
    chain(format, &pixels, stbBlocks);
    benchmark::DoNotOptimize(pixels.data());
  }
  report(state, pixels, format);
}
BENCHMARK(BM_StbirStbDxt)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
