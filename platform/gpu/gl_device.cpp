/*
 * Implements a drawing device with settable render states on an OpenGL 3.3 core context. Setters
 * check and store values, then mark dirty bits in a record kept for each of two contexts. A draw
 * runs prepareDraw, which sends the dirty state to the driver, then checks its vertices and
 * indices against what the bound buffers hold and issues the call. Resources live in handle
 * tables; the kept copies of managed ones and the shader sources rebuild them after a context
 * loss. Operations that touch the driver take one lock and pick the calling thread's record, so
 * two threads can share the tables.
 */
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/log/log_sink.h"
#include "platform/gpu/device.h"
#include "platform/gpu/gl_context.h"
#include "platform/gpu/gl_table.h"
#include "platform/gpu/handle_table.h"
#include "platform/gpu/prelude.h"
#include "platform/gpu/thread_contexts.h"
#include "platform/window/window.h"

namespace platform::gpu {

namespace {

// Vertex samplers follow the pixel samplers in one run of texture units: 16 and 4 make 20, which
// still fits the 32-bit masks used for dirty samplers and shadow units.
constexpr std::uint32_t kUnits = kPixelSamplers + kVertexSamplers;
// The device's own context, and the second one a drawing thread may take.
constexpr int kContexts = 2;
// Both numbers index contexts_, stale_ and the per-context arrays in Ring and RegisterFile, so
// they have to stay below kContexts.
constexpr int kMainContext = 0;
constexpr int kSharedContext = 1;
// One past the last unit a draw reads, so binding a texture here for an upload leaves the bindings
// recorded in boundTextures true.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + kUnits;  // resource uploads, never sampled
constexpr std::uint32_t kStreams = 16;
constexpr std::uint32_t kMaxElements = 64;
// The size of each context's uniform ring, 1 MiB. A register file has to fit in it whole, because
// uploadFile maps a file as one stretch.
constexpr GLsizeiptr kRingBytes = 1 << 20;
// 1 GiB. createBuffer refuses anything longer before it allocates memory or calls the driver.
constexpr std::uint32_t kMaxBufferBytes = 1u << 30;

[[gnu::format(printf, 1, 2)]] void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vel::logSinkv(vel::MSG_ERROR, "gpu", format, args);
  va_end(args);
}

// Creation checks glGetError; errors of earlier calls must not count against it.
void clearErrors() {
  // GL hands back one recorded error at a time, so this reads until none is left.
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Resource memory comes from the global allocator, whose failure is an exception; here it is a result.
template <typename V>
bool tryResize(V& v, std::size_t n) {
  try {
    v.resize(n);
    return true;
  } catch (const std::bad_alloc&) {
    // A failed resize leaves a byte vector as it was, so the caller can return an out-of-memory
    // result and its object is still usable.
    return false;
  }
}

// Float-valued states such as the depth bias travel as raw bits in integer slots. Copying the
// bytes reads them back without breaking the aliasing rules: 0x3F800000 gives 1.0.
float floatOf(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Alpha sits in the top byte but goes last in GL's order. 0xFF8000FF gives red 128 / 255 = 0.502,
// green 0, blue 1 and alpha 1.
void argbToFloats(std::uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Counts the halvings of the larger side down to 1, the full size included. 256 by 64 gives 9
// levels; halving rounds down, so 5 goes 5, 2, 1 and gives 3.
std::uint32_t fullChain(std::uint32_t w, std::uint32_t h) {
  std::uint32_t levels = 1;
  for (std::uint32_t m = std::max(w, h); m > 1; m >>= 1) ++levels;
  return levels;
}

// The smaller side reaches 1 before the larger one and stays there: 64 at level 7 shifts to 0 and
// is raised to 1.
std::uint32_t levelSize(std::uint32_t size, std::uint32_t level) { return std::max<std::uint32_t>(1, size >> level); }

// Bytes of one row and the row count of a level, in the format's own units.
void levelLayout(const gl::Format& f, std::uint32_t w, std::uint32_t h, std::uint32_t* rowBytes,
                 std::uint32_t* rows) {
  // Block formats store 4 by 4 texels at a time, so sizes round up to whole blocks. A 10 by 6
  // level has 3 blocks in a row and 2 rows; at 8 bytes a block a row takes 24 bytes.
  if (f.block) {
    *rowBytes = (w + 3) / 4 * f.unitBytes;
    *rows = (h + 3) / 4;
  } else {
    *rowBytes = w * f.unitBytes;
    *rows = h;
  }
}

// The unit a sampler number feeds: 0..15 pixel, 257..260 vertex; -1 otherwise.
int unitOf(std::uint32_t sampler) {
  if (sampler < kPixelSamplers) return static_cast<int>(sampler);
  // Sampler 258 becomes unit 16 + 258 - 257 = 17. A number between the two ranges, such as 256,
  // matches neither, and callers answer the -1 with ERR_INVALIDCALL.
  if (sampler >= kVertexSamplerBase && sampler < kVertexSamplerBase + kVertexSamplers)
    return static_cast<int>(kPixelSamplers + sampler - kVertexSamplerBase);
  return -1;
}

// A name of 0 means that no driver object exists, as after a context loss until allocate runs
// again. The count covers the creator and addRef calls; a surface made from a level does not hold
// its texture.
struct Texture {
  GLuint name = 0;
  std::uint32_t refs = 1;
  bool cube = false;
  std::uint32_t width = 0, height = 0, levels = 0, usage = 0;
  Format format = FMT_UNKNOWN;
  Pool pool = POOL_DEFAULT;
  // Managed textures keep every loaded level, face by face, to rebuild after a
  // lost context: a copy, or the caller's rows when they are shared.
  struct KeptLevel {
    std::vector<std::uint8_t> own;
    // Points into the caller's memory. For a managed texture that memory has to stay valid until
    // the level is loaded again or the texture goes, because remakeContext reads it long after the
    // load returned.
    const std::uint8_t* shared = nullptr;
    // Null for a level that was never loaded, which remakeContext takes to mean that there is
    // nothing to upload.
    const std::uint8_t* bytes() const { return shared ? shared : own.empty() ? nullptr : own.data(); }
  };
  // Indexed by face * levels + level, and empty outside the managed pool. With 3 levels, level 1
  // of face 2 sits at 7.
  std::vector<KeptLevel> kept;
  // Indexed like kept. The entries hold no reference; the surface's last release sets its entry
  // back to 0.
  std::vector<std::uint32_t> views;  // surface handle per face and level, 0 when none
};

// One of three things by kind: a renderbuffer it owns, a view of one texture level, or plain
// memory for lockRect. A view stores the texture's handle instead of a GL name, so it can be
// looked up again after the texture was remade, and found missing after it was released.
struct Surface {
  enum Kind { Renderbuffer, TextureLevel, SystemMemory } kind = Renderbuffer;
  std::uint32_t refs = 1;
  GLuint renderbuffer = 0;
  TextureHandle texture;
  std::uint32_t face = 0, level = 0;
  SurfaceDesc desc{};
  std::vector<std::uint8_t> memory;
  std::uint32_t pitch = 0;
};

// Keeps a full copy beside the driver's store. A lock hands out the copy and unlock sends it on,
// so no GL buffer is mapped for a lock, and the index checks can read indices without asking the
// driver.
struct Buffer {
  GLuint name = 0;
  bool index = false;
  std::uint32_t length = 0, usage = 0;
  Format format = FMT_UNKNOWN;
  Pool pool = POOL_DEFAULT;
  std::vector<std::uint8_t> data;  // what the driver holds; a managed buffer is rebuilt from it
  // Whether the driver holds the buffer's store yet: a dynamic write-only one
  // gets it, and its copy here, at its first lock, or at a draw before that.
  bool stored = false;
  // Set between lock and unlock. A second lock in between is refused, as only one stretch is
  // remembered.
  bool locked = false;
  std::uint32_t lockOffset = 0, lockSize = 0, lockFlags = 0;
  // The smallest and largest index an index buffer holds, found at its first draw after a write.
  bool rangeKnown = false;
  std::uint32_t minIndex = 0, maxIndex = 0;
};

// Made at first use: a dynamic write-only buffer is written through a lock
// before it is drawn, and many are made for effects that a level never shows.
bool madeAtFirstUse(const Buffer& b) {
  // The pool matters because remakeContext rebuilds managed buffers from data, which a buffer of
  // this kind does not have before its first lock.
  return (b.usage & USAGE_DYNAMIC) && (b.usage & USAGE_WRITEONLY) && b.pool == POOL_DEFAULT;
}

// The indices of a stretch of an index buffer's kept copy; a buffer never
// locked holds zeros.
void indexRange(const Buffer& b, std::uint32_t first, std::uint32_t count, std::uint32_t* low, std::uint32_t* high) {
  // Each index then counts as 0, so a draw needs just the one vertex that the base vertex selects.
  if (b.data.empty()) {
    *low = *high = 0;
    return;
  }
  *low = 0xFFFFFFFF;
  *high = 0;
  // The stretch must lie inside the kept copy: drawIndexedPrimitive checks that before it asks,
  // and the scan of a whole buffer passes the length divided by the index size.
  for (std::uint32_t i = first; i < first + count; ++i) {
    std::uint32_t v;
    if (b.format == FMT_INDEX32) {
      std::memcpy(&v, &b.data[i * 4], 4);
    } else {
      std::uint16_t u;
      std::memcpy(&u, &b.data[i * 2], 2);
      v = u;
    }
    *low = std::min(*low, v);
    *high = std::max(*high, v);
  }
}

// How many vertices a stream holds for one element: 0 when not even one.
std::uint32_t verticesIn(std::uint64_t length, std::uint64_t start, std::uint32_t size, std::uint32_t stride) {
  // Counts the positions at which an element still lies wholly inside. Length 100, start 4, size
  // 12 and stride 32 give 84 / 32 + 1 = 3: elements at 4, 36 and 68, the last ending at 80. This
  // first test also keeps the unsigned subtraction below from wrapping.
  if (start + size > length) return 0;
  if (stride == 0) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>((length - start - size) / stride + 1, 0xFFFFFFFF));
}

// Holds the elements without the end mark, in the caller's order. The order counts, because
// applyInput lets the first element of a meaning win.
struct Declaration {
  std::vector<VertexElement> elements;
};

// The source is kept so that remakeContext can compile it again; the name is 0 while no compiled
// object exists.
struct Shader {
  ShaderStage stage = ShaderStage::Vertex;
  std::string source;
  GLuint name = 0;
};

// A vertex ring: its store is made on first use in each context.
struct Ring {
  // Each context has its own store and write position, so neither has to wait for the other's
  // draws before it writes. The size is common to both.
  GLuint name[kContexts] = {};
  std::uint32_t bytes = 0;
  std::uint32_t head[kContexts] = {};
};

// The two flags are never both set: a begin clears ended and an end clears begun. getQueryData
// answers only once ended is set, and a context loss resets the entry, so an unread result is
// gone.
struct Query {
  GLuint name = 0;
  bool begun = false;
  bool ended = false;
};

// A linked pair of a vertex and a pixel shader. An entry whose name is 0 records a pair that
// failed, so that a draw does not try to link it again each time.
struct Program {
  GLuint name = 0;
  std::uint32_t shadowUnits = 0;  // units read through sampler2DShadow
  // A plain uniform of each program: a change of it costs the driver less than a block's.
  GLint alphaLocation = -1;
  // The values last sent to this program. They start as zeros, the test being off, and are sent
  // once at the link, so applyProgram can skip the call while they are equal.
  GLint alphaTest[4] = {};
  int alphaContext = -1;  // the context that set it last: the other may not see it
};

// All sampler states of a unit, and whether the program compares depth there. Units with equal
// keys share one GL sampler object.
struct SamplerKey {
  std::uint32_t states[kSamplerStateSlots];
  bool shadow;
  bool operator==(const SamplerKey& o) const {
    return shadow == o.shadow && std::memcmp(states, o.states, sizeof states) == 0;
  }
};

struct SamplerKeyHash {
  std::size_t operator()(const SamplerKey& k) const {
    std::size_t h = k.shadow;
    // The product is formed before the next state is mixed in, so the order of the values counts
    // as well as the values themselves.
    for (std::uint32_t s : k.states) h = h * 1000003u ^ s;
    return h;
  }
};

// The frequency is the raw setting: applyInput takes the instance-data flag and the divisor from
// it, instanceCount the indexed-data flag and the number of instances.
struct Stream {
  BufferHandle buffer;
  std::uint32_t offset = 0, stride = 0, frequency = 1;
};

// One bit for each group of GL state that is sent together. kDirtyAll covers 11 bits, so a further
// group needs its shift raised as well, or a new context would never send that group.
enum Dirty : std::uint32_t {
  kDirtyBlend = 1 << 0,
  kDirtyDepth = 1 << 1,
  kDirtyStencil = 1 << 2,
  kDirtyRaster = 1 << 3,
  kDirtyAlphaTest = 1 << 4,
  kDirtyColorMask = 1 << 5,
  kDirtyScissor = 1 << 6,
  kDirtyViewport = 1 << 7,
  kDirtyTargets = 1 << 8,
  kDirtyProgram = 1 << 9,
  kDirtyInput = 1 << 10,
  kDirtyAll = (1 << 11) - 1
};

// Sorts render states by the group that sends them. A state that maps to 0 is only stored, and
// getRenderState still returns it.
std::uint32_t dirtyOf(std::uint32_t state) {
  switch (state) {
    case RS_ZENABLE:
    case RS_ZWRITEENABLE:
    case RS_ZFUNC: return kDirtyDepth;
    case RS_FILLMODE:
    case RS_CULLMODE:
    case RS_DEPTHBIAS:
    case RS_SLOPESCALEDEPTHBIAS: return kDirtyRaster;
    case RS_ALPHATESTENABLE:
    case RS_ALPHAREF:
    case RS_ALPHAFUNC: return kDirtyAlphaTest;
    case RS_ALPHABLENDENABLE:
    case RS_SRCBLEND:
    case RS_DESTBLEND:
    case RS_BLENDOP:
    case RS_BLENDFACTOR:
    case RS_SEPARATEALPHABLENDENABLE:
    case RS_SRCBLENDALPHA:
    case RS_DESTBLENDALPHA:
    case RS_BLENDOPALPHA: return kDirtyBlend;
    case RS_COLORWRITEENABLE: return kDirtyColorMask;
    case RS_SCISSORTESTENABLE: return kDirtyScissor;
    default: {
      // The stencil states fill two runs of numbers, so they are tested as ranges; any number
      // between the ends of a run counts as stencil.
      bool stencil = (state >= RS_STENCILENABLE && state <= RS_STENCILWRITEMASK) ||
                     (state >= RS_TWOSIDEDSTENCILMODE && state <= RS_CCW_STENCILFUNC);
      return stencil ? std::uint32_t{kDirtyStencil} : 0;
    }
  }
}

// A register file shadowed in memory; a draw after a change uploads it whole
// into a fresh stretch of its context's uniform ring.
template <typename T>
struct RegisterFile {
  // Holds perRegister values for each register: 4 in the float and integer files, 1 in the bool
  // files.
  std::vector<T> values;
  std::uint32_t perRegister;
  // An empty range has low at the register count and high at 0, so the first min and max in set
  // replace both ends. Each context needs its own range because each uploads into its own ring.
  std::uint32_t dirtyLow[kContexts], dirtyHigh[kContexts];  // in registers

  RegisterFile(std::uint32_t registers, std::uint32_t per) : values(registers * per), perRegister(per) {
    // Dirty from the start, so that the first draw in a context uploads the zeros too and gives
    // each block a bound range.
    for (int c = 0; c < kContexts; ++c) markAll(c);
  }
  std::uint32_t registers() const { return static_cast<std::uint32_t>(values.size() / perRegister); }
  void markAll(int context) {
    dirtyLow[context] = 0;
    dirtyHigh[context] = registers();
  }
  bool dirty(int context) const { return dirtyLow[context] < dirtyHigh[context]; }
  void clean(int context) {
    dirtyLow[context] = registers();
    dirtyHigh[context] = 0;
  }
  bool set(std::uint32_t start, const T* data, std::uint32_t count) {
    // The start is tested first so that the subtraction cannot wrap, then the count is held
    // against what is left: of 256 registers, a start of 250 takes at most 6. Null data passes
    // only with a count of 0.
    if (start > registers() || count > registers() - start || (!data && count)) return false;
    if (!count) return true;
    std::memcpy(&values[start * perRegister], data, sizeof(T) * count * perRegister);
    for (int c = 0; c < kContexts; ++c) {
      dirtyLow[c] = std::min(dirtyLow[c], start);
      dirtyHigh[c] = std::max(dirtyHigh[c], start + count);
    }
    return true;
  }
};

// What belongs to one context: its containers and streaming buffers, and its
// record of what its driver state holds, so unchanged state is not sent again.
struct ContextState {
  // Tells dropContainers whether there is anything to delete in this context.
  bool made = false;
  // GL does not share vertex arrays and framebuffers between contexts, even within a share group,
  // so each context has to make its own.
  GLuint vao = 0, upBuffer = 0, drawFbo = 0, blitRead = 0, blitDraw = 0, ring = 0;
  GLintptr ringHead = 0;
  // What this context has yet to send. Setters mark the bits in both records, since each driver
  // state falls behind on its own.
  std::uint32_t dirty = kDirtyAll;
  std::uint32_t dirtySamplers = 0;
  // The shadow units of the program last applied here. They are part of the sampler key, so a
  // change of program can call for other sampler objects.
  std::uint32_t shadowUnits = 0;
  // This and inputReady hold the last verdict of applyTargets and applyInput, which is returned
  // again while their dirty bits are clear.
  bool targetsComplete = false;
  bool inputReady = false;
  // What the bound streams hold: vertices of the per-vertex streams, instances of the others.
  std::uint32_t vertexLimit = 0, instanceLimit = 0;
  // One bit for each attribute location enabled in vao, so that applyInput switches only those
  // that differ.
  std::uint32_t enabledAttributes = 0;
  // A unit has separate 2D and cube bindings, recorded here in that order; a texture of one kind
  // leaves the other at 0.
  GLuint boundTextures[kUnits][2] = {};
  GLuint boundSamplers[kUnits] = {};
  GLuint boundProgram = 0;
  // Open debug groups. endEvent pops only above 0, because popping an empty group stack is a GL
  // error.
  std::uint32_t eventDepth = 0;
};

// The context the calling thread draws through: its device's second one
// once the thread took it, else the device's own.
thread_local const void* tSharedDevice = nullptr;

// Helpers such as drawUploaded and loadLevelFrom take no lock themselves: they count on the Guard
// of the public method that called them, which has also pointed c_ at the right record.
class GlDevice final : public Device, public ThreadContexts {
 public:
  GlDevice(SDL_Window* window, const PresentParameters& parameters)
      : window_(window),
        parameters_(parameters),
        vsF_(kVertexFloatRegisters, 4),
        psF_(kPixelFloatRegisters, 4),
        vsI_(kIntRegisters, 4),
        psI_(kIntRegisters, 4),
        vsB_(kBoolRegisters, 1),
        psB_(kBoolRegisters, 1) {}

  // The order matters. The second context's own containers go first, with that context current,
  // then the shared objects with the main context current again, and the main context itself goes
  // last, as a member.
  ~GlDevice() override {
    if (!context_) return;
    if (shared_) {
      // Its containers go in it, here where no thread has it any more.
      if (shared_->makeCurrentWithoutWindow() || shared_->makeCurrent()) {
        // Moved along with the current context, so that contextIndex and the driver speak of the
        // same one.
        c_ = &contexts_[kSharedContext];
        dropContainers(kSharedContext);
      }
      // Destroying a GlContext leaves this thread with none current, so the main one must be made
      // current before the delete calls that follow.
      shared_.reset();
      context_->makeCurrent();
      c_ = &contexts_[kMainContext];
    }
    // GL ignores the name 0 in these calls, so entries without a driver object need no test.
    textures_.forEach([](std::uint32_t, Texture& t) { glDeleteTextures(1, &t.name); });
    surfaces_.forEach([](std::uint32_t, Surface& s) { glDeleteRenderbuffers(1, &s.renderbuffer); });
    buffers_.forEach([](std::uint32_t, Buffer& b) { glDeleteBuffers(1, &b.name); });
    queries_.forEach([](std::uint32_t, Query& q) { glDeleteQueries(1, &q.name); });
    // The second context's stores went with its containers above.
    rings_.forEach([](std::uint32_t, Ring& r) { glDeleteBuffers(1, &r.name[kMainContext]); });
    dropPrograms();
    shaders_.forEach([](std::uint32_t, Shader& s) { glDeleteShader(s.name); });
    dropContextObjects();
  }

  // Makes the context and the back buffer; the reason in *error on failure.
  bool open(const char** error) {
    // Each step needs the one before: makeContext fills caps_, makeBackBuffer holds the size
    // against it and needs the table entry, and resetStates sets that entry as the first target.
    if (!makeContext(error)) return false;
    Surface back;
    back.refs = 1;  // held by the device itself
    backBuffer_ = SurfaceHandle{surfaces_.add(back)};
    if (!makeBackBuffer()) {
      *error = "the back buffer could not be created";
      return false;
    }
    resetStates();
    return true;
  }

  const DeviceCaps& caps() const override { return caps_; }
  std::uint64_t callsIssued() const override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Counts what goes through issue, plus the buffer maps. Object creation and shader linking
    // call GL directly, outside the count.
    return calls_;
  }

  // ---- lost and reset ----

  Result testCooperativeLevel() override {
    // A reset found here drops the context and tries a new one at once, but lost_ stays set, so
    // the caller sees ERR_DEVICENOTRESET until it calls reset. ERR_DEVICELOST means that no new
    // context could be made; the next call tries again.
    Guard guard(this);
    if (!lost_ && context_ && context_->wasReset()) loseContext();
    if (!lost_) return OK;
    if (!context_) remakeContext();
    return context_ ? ERR_DEVICENOTRESET : ERR_DEVICELOST;
  }

  Result reset(const PresentParameters& parameters) override {
    Guard guard(this);
    // Live textures, buffers and render surfaces of the default pool block the reset, since
    // nothing here could refill them. The caller has to release them first and make them again
    // afterwards.
    if (liveDefaultResources() != 0) {
      report("reset refused: %u resources of the default pool still exist", liveDefaultResources());
      return ERR_INVALIDCALL;
    }
    if (!context_ && !remakeContext()) return ERR_DEVICELOST;
    // A reset that fails leaves the device lost until one succeeds.
    lost_ = true;
    parameters_ = parameters;
    if (!makeBackBuffer()) return ERR_OUTOFVIDEOMEMORY;
    // Textures, streams, shaders and targets are unset here as well as the plain states, so the
    // caller has to set everything again.
    resetStates();
    lost_ = false;
    return OK;
  }

  Result present() override {
    Guard guard(this);
    // Only the device's own thread takes the device through a loss.
    if (contextIndex() == kMainContext && !lost_ && (provoked_ || context_->wasReset())) loseContext();
    if (lost_) return ERR_DEVICELOST;
    if (contextIndex() == kSharedContext && sharedLost_) return ERR_DEVICELOST;
    // The swap needs the window, so it has to be current from here on; leaveWindow gives it up
    // again for the other context.
    if (!useWindow()) return ERR_DEVICELOST;
    // This entry lives as long as the device, since release keeps the device's own reference to
    // it, so the result is used untested.
    Surface* back = surfaces_.find(backBuffer_.value);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    auto w = static_cast<GLint>(back->desc.width), h = static_cast<GLint>(back->desc.height);
    // The picture is read through a framebuffer of its own, because drawFbo has its read buffer
    // set to none.
    issue(glBindFramebuffer, GL_READ_FRAMEBUFFER, c_->blitRead);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, back);
    issue(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, 0u);
    // A blit obeys the scissor test, which would cut the picture. The dirty bit set at the end
    // brings the test back.
    issue(glDisable, GL_SCISSOR_TEST);
    // The one flip of the frame: the back buffer holds its top row first.
    issue(glBlitFramebuffer, 0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
          static_cast<GLenum>(w == dw && h == dh ? GL_NEAREST : GL_LINEAR));
    // Detached at once, so that blitRead does not keep a released surface's memory alive in the
    // driver.
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    SDL_GL_SwapWindow(window_);
    leaveWindow();
    if (!stale_[contextIndex()].empty()) {
      glDeleteBuffers(static_cast<GLsizei>(stale_[contextIndex()].size()), stale_[contextIndex()].data());
      stale_[contextIndex()].clear();
    }
    issue(glBindFramebuffer, GL_FRAMEBUFFER, c_->drawFbo);
    // The blit changed the scissor test and the framebuffer bindings without the record knowing,
    // so the next draw has to send both anew.
    markDirty(kDirtyScissor | kDirtyTargets);
    return OK;
  }

  // Takes effect at the next present on the device's own thread, which treats the flag like a
  // reset reported by the driver.
  void provokeContextLoss() override { provoked_ = true; }

  bool makeCurrent() override {
    Guard guard(this);
    // Once two contexts draw without the window, neither may hold on to it, so the form without a
    // window is used then.
    return context_ && (surfaceless_ ? context_->makeCurrentWithoutWindow() : context_->makeCurrent());
  }
  void releaseCurrent() override {
    Guard guard(this);
    if (context_) context_->releaseCurrent();
  }

  bool prepareSharedContext() override {
    Guard guard(this);
    if (shared_) return true;
    if (!context_ || lost_) return false;
    const char* error = nullptr;
    // The new context joins the share group of the one current on this thread, so the main context
    // must be current when this is called.
    shared_ = GlContext::createShared(window_, context_->robust(), &error);
    if (!shared_) {
      report("no second context: %s", error);
      // Puts the main context back, whatever the attempt left current, for the calls that follow
      // on this thread.
      context_->makeCurrent();
      return false;
    }
    // Made current by its creation: its containers are made in it now.
    c_ = &contexts_[kSharedContext];
    makeContainers(kSharedContext);
    sharedLost_ = false;
    // Both contexts have to manage without the window, or neither does. When both do, the second
    // call leaves the main context current; otherwise the next line makes it current on the
    // window.
    surfaceless_ = shared_->makeCurrentWithoutWindow() && context_->makeCurrentWithoutWindow();
    if (!surfaceless_) context_->makeCurrent();
    c_ = &contexts_[kMainContext];
    return true;
  }

  bool makeSharedContextCurrent() override {
    Guard guard(this);
    if (!shared_) return false;
    if (!(surfaceless_ ? shared_->makeCurrentWithoutWindow() : shared_->makeCurrent())) return false;
    // Set only once the context is current: from now on Guard gives this thread the second record.
    tSharedDevice = this;
    return true;
  }

  void releaseSharedContext() override {
    Guard guard(this);
    // Only the thread that took the second context can let it go; on another thread the call does
    // nothing.
    if (tSharedDevice != this) return;
    shared_->releaseCurrent();
    tSharedDevice = nullptr;
  }

  // GL has no scene to open or close, so both calls only answer OK.
  Result beginScene() override { return OK; }
  Result endScene() override { return OK; }

  void beginEvent(const char* name) override {
    Guard guard(this);
    if (!debugGroups_ || lost_) return;
    // A length of -1 makes GL read the name up to its terminating zero; a null name becomes an
    // empty one.
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name ? name : "");
    ++c_->eventDepth;
  }

  void endEvent() override {
    Guard guard(this);
    if (!debugGroups_ || lost_ || c_->eventDepth == 0) return;
    glPopDebugGroup();
    --c_->eventDepth;
  }

  // ---- states ----

  Result setRenderState(RenderStateType state, std::uint32_t value) override {
    Guard guard(this);
    if (state >= kRenderStateSlots) return ERR_INVALIDCALL;
    // An unchanged value returns before anything is marked, so setting it again costs the next
    // draw nothing.
    if (rs_[state] == value) return OK;
    rs_[state] = value;
    markDirty(dirtyOf(state));
    return OK;
  }

  Result getRenderState(RenderStateType state, std::uint32_t* value) override {
    Guard guard(this);
    if (state >= kRenderStateSlots || !value) return ERR_INVALIDCALL;
    *value = rs_[state];
    return OK;
  }

  Result setSamplerState(std::uint32_t sampler, SamplerStateType type, std::uint32_t value) override {
    Guard guard(this);
    int unit = unitOf(sampler);
    if (unit < 0 || type >= kSamplerStateSlots) return ERR_INVALIDCALL;
    if (ss_[unit][type] != value) {
      ss_[unit][type] = value;
      markSamplersDirty(1u << unit);
    }
    return OK;
  }

  Result setTexture(std::uint32_t sampler, TextureHandle texture) override {
    Guard guard(this);
    int unit = unitOf(sampler);
    if (unit < 0) return ERR_INVALIDCALL;
    // The handle is stored without a check or a reference. applySamplers looks it up at the draw,
    // and a handle that finds no texture binds nothing.
    if (!(samplerTextures_[unit] == texture)) {
      samplerTextures_[unit] = texture;
      markSamplersDirty(1u << unit);
    }
    return OK;
  }

  Result setViewport(const Viewport& viewport) override {
    Guard guard(this);
    viewport_ = viewport;
    markDirty(kDirtyViewport);
    return OK;
  }

  Result getViewport(Viewport* viewport) override {
    Guard guard(this);
    if (!viewport) return ERR_INVALIDCALL;
    *viewport = viewport_;
    return OK;
  }

  Result setScissorRect(const Rect& rect) override {
    Guard guard(this);
    // An empty rectangle passes and an inverted one does not, because glScissor raises an error
    // for a negative width or height.
    if (rect.right < rect.left || rect.bottom < rect.top) return ERR_INVALIDCALL;
    scissor_ = rect;
    markDirty(kDirtyScissor);
    return OK;
  }

  // ---- constants ----

  Result setVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override {
    // The constant setters only write to the shadow copy; the driver gets the values from
    // uploadFile at the next draw. Counts are in registers, so 2 float registers read 8 floats,
    // while a bool register reads one integer.
    Guard guard(this);
    return vsF_.set(start, data, count) ? OK : ERR_INVALIDCALL;
  }
  Result setPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override {
    Guard guard(this);
    return psF_.set(start, data, count) ? OK : ERR_INVALIDCALL;
  }
  Result setVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    Guard guard(this);
    return vsI_.set(start, data, count) ? OK : ERR_INVALIDCALL;
  }
  Result setPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    Guard guard(this);
    return psI_.set(start, data, count) ? OK : ERR_INVALIDCALL;
  }
  Result setVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    Guard guard(this);
    return vsB_.set(start, data, count) ? OK : ERR_INVALIDCALL;
  }
  Result setPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    Guard guard(this);
    return psB_.set(start, data, count) ? OK : ERR_INVALIDCALL;
  }

  // ---- programs ----

  Result createVertexShader(const char* source, ShaderHandle* out) override {
    Guard guard(this);
    return createShader(ShaderStage::Vertex, source, out);
  }
  Result createPixelShader(const char* source, ShaderHandle* out) override {
    Guard guard(this);
    return createShader(ShaderStage::Pixel, source, out);
  }

  void release(ShaderHandle shader) override {
    Guard guard(this);
    Shader* s = shaders_.find(shader.value);
    if (!s) return;
    // Programs linked from this shader go with it, whichever half of the key names it: the upper
    // 32 bits are the vertex shader, the lower the pixel shader.
    for (auto it = programs_.begin(); it != programs_.end();) {
      if (static_cast<std::uint32_t>(it->first >> 32) == shader.value ||
          static_cast<std::uint32_t>(it->first) == shader.value) {
        if (context_) glDeleteProgram(it->second.name);
        it = programs_.erase(it);
      } else {
        ++it;
      }
    }
    if (context_) glDeleteShader(s->name);
    shaders_.remove(shader.value);
    // A later program may be given a deleted name, and a record still holding that number would
    // skip glUseProgram for it.
    for (ContextState& c : contexts_) c.boundProgram = 0;
    markDirty(kDirtyProgram);
  }

  Result setVertexShader(ShaderHandle shader) override {
    Guard guard(this);
    // Only the handle is kept. The next draw looks the pair up, and links it when it is new.
    vs_ = shader;
    markDirty(kDirtyProgram);
    return OK;
  }
  // The program made for the check goes again unless it was there before: the
  // driver keeps much for each linked program, and most pairs a shader set
  // builds are never drawn with in a level. A draw links its pair again.
  Result linkShaders(ShaderHandle vertex, ShaderHandle pixel) override {
    Guard guard(this);
    if (!context_) return vertex && pixel ? OK : ERR_INVALIDCALL;  // linked with the next context
    const std::uint64_t key = programKey(vertex, pixel);
    // Has to be asked first, because linkedProgram adds an entry even for a pair that fails.
    const bool known = programs_.count(key) != 0;
    Program* p = linkedProgram(vertex, pixel);
    if (!p) return ERR_INVALIDCALL;
    if (!known) {
      // GL only flags a program for deletion while it is in use, so it is unbound first.
      glUseProgram(0);
      glDeleteProgram(p->name);
      programs_.erase(key);
      c_->boundProgram = 0;
      markDirty(kDirtyProgram);
    }
    return OK;
  }
  const char* lastShaderLog() const override { return shaderLog_.c_str(); }

  Result setPixelShader(ShaderHandle shader) override {
    Guard guard(this);
    ps_ = shader;
    markDirty(kDirtyProgram);
    return OK;
  }

  // ---- geometry ----

  Result createVertexDeclaration(const VertexElement* elements, DeclarationHandle* out) override {
    Guard guard(this);
    if (!elements || !out) return ERR_INVALIDCALL;
    Declaration d;
    // Reads up to the end mark, stream 0xFF, which the caller must supply, and takes at most 64
    // elements. The type and the meaning are checked here so that applyInput can use the attribute
    // type and shift by the location without testing them again.
    for (std::uint32_t i = 0; elements[i].stream != 0xFF; ++i) {
      const VertexElement& e = elements[i];
      if (i == kMaxElements || e.stream >= kStreams || !gl::attributeType(e.type) ||
          attributeLocation(e.usage, e.usageIndex) < 0)
        return ERR_INVALIDCALL;
      d.elements.push_back(e);
    }
    *out = DeclarationHandle{declarations_.add(std::move(d))};
    return *out ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  void release(DeclarationHandle declaration) override { declarations_.remove(declaration.value); }

  Result setVertexDeclaration(DeclarationHandle declaration) override {
    Guard guard(this);
    declaration_ = declaration;
    markDirty(kDirtyInput);
    return OK;
  }

  Result createVertexBuffer(std::uint32_t length, std::uint32_t usage, Pool pool, BufferHandle* out) override {
    Guard guard(this);
    return createBuffer(false, length, usage, FMT_UNKNOWN, pool, out);
  }

  Result createIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                           BufferHandle* out) override {
    Guard guard(this);
    if (format != FMT_INDEX16 && format != FMT_INDEX32) return ERR_INVALIDCALL;
    return createBuffer(true, length, usage, format, pool, out);
  }

  void release(BufferHandle buffer) override {
    Guard guard(this);
    Buffer* b = buffers_.find(buffer.value);
    if (!b) return;
    if (context_) glDeleteBuffers(1, &b->name);
    buffers_.remove(buffer.value);
    // Streams or the index slot may still name the buffer. The next applyInput then finds no
    // entry, and a draw that needs it as a stream is left out.
    markDirty(kDirtyInput);
  }

  Result lock(BufferHandle buffer, std::uint32_t offset, std::uint32_t size, void** data,
              std::uint32_t flags) override {
    Guard guard(this);
    Buffer* b = buffers_.find(buffer.value);
    // The offset is checked first so that the subtractions below cannot wrap. In a buffer of 100
    // bytes, offset 40 with size 0 locks the remaining 60, and size 61 is refused.
    if (!b || !data || b->locked || offset > b->length) return ERR_INVALIDCALL;
    if (size == 0) size = b->length - offset;
    if (size > b->length - offset) return ERR_INVALIDCALL;
    // Only a buffer made at first use comes here without a copy; the resize fills it with zeros.
    if (b->data.empty() && !tryResize(b->data, b->length)) return ERR_OUTOFVIDEOMEMORY;
    b->locked = true;
    b->lockOffset = offset;
    b->lockSize = size;
    b->lockFlags = flags;
    *data = b->data.data() + offset;
    return OK;
  }

  Result unlock(BufferHandle buffer) override {
    Guard guard(this);
    Buffer* b = buffers_.find(buffer.value);
    if (!b || !b->locked) return ERR_INVALIDCALL;
    b->locked = false;
    // Nothing was written, so the known index range and the driver's store both stay as they are.
    if (b->lockFlags & LOCK_READONLY) return OK;
    b->rangeKnown = false;
    // Without a driver object the write stays in the kept copy, from which a managed buffer is
    // filled again with the next context.
    if (!b->name) return OK;
    // No draw reads this binding point, so writing through it leaves the index buffer of the
    // vertex array and GL_ARRAY_BUFFER alone.
    issue(glBindBuffer, GL_COPY_WRITE_BUFFER, b->name);
    // A fresh store, so the driver need not wait for draws still reading the
    // old one; the first store of a buffer made at first use.
    if ((b->lockFlags & LOCK_DISCARD) || !b->stored) {
      // Sends the whole copy and not just the locked stretch, because a new store has none of the
      // old bytes.
      issue(glBufferData, GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(b->length),
            static_cast<const void*>(b->data.data()), bufferUsage(*b));
      b->stored = true;
    } else {
      issue(glBufferSubData, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(b->lockOffset),
            static_cast<GLsizeiptr>(b->lockSize), static_cast<const void*>(b->data.data() + b->lockOffset));
    }
    publishBuffer();
    return OK;
  }

  Result setStreamSource(std::uint32_t stream, BufferHandle buffer, std::uint32_t offset,
                         std::uint32_t stride) override {
    Guard guard(this);
    if (stream >= kStreams) return ERR_INVALIDCALL;
    streams_[stream].buffer = buffer;
    streams_[stream].offset = offset;
    streams_[stream].stride = stride;
    markDirty(kDirtyInput);
    return OK;
  }

  Result setStreamSourceFreq(std::uint32_t stream, std::uint32_t setting) override {
    Guard guard(this);
    if (stream >= kStreams) return ERR_INVALIDCALL;
    streams_[stream].frequency = setting;
    markDirty(kDirtyInput);
    return OK;
  }

  Result setIndices(BufferHandle indices) override {
    Guard guard(this);
    indices_ = indices;
    markDirty(kDirtyInput);
    return OK;
  }

  Result drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) override {
    Guard guard(this);
    std::uint32_t count = gl::vertexCount(type, primitiveCount);
    // A draw of no primitives, or one that cannot be prepared, such as on a lost device, without a
    // linked program or with incomplete targets, is left out and still answers OK.
    if (!count || !prepareDraw()) return OK;
    // Added in 64 bits, so a start near the top of the range cannot wrap past the test. Three
    // vertices from 98 need 101 held; with 100 the draw is refused.
    if (static_cast<std::uint64_t>(startVertex) + count > c_->vertexLimit || c_->instanceLimit == 0)
      return refuse("vertices past their buffer");
    issue(glDrawArrays, gl::primitive(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return OK;
  }

  // The two unnamed arguments are ignored: indicesInRange finds the range of vertices in the kept
  // copy of the indices instead.
  Result drawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t, std::uint32_t,
                              std::uint32_t startIndex, std::uint32_t primitiveCount) override {
    Guard guard(this);
    std::uint32_t count = gl::vertexCount(type, primitiveCount);
    Buffer* ib = buffers_.find(indices_.value);
    if (!ib) return ERR_INVALIDCALL;
    if (!count || !prepareDraw()) return OK;
    std::uint32_t size = ib->format == FMT_INDEX32 ? 4 : 2;
    // Three 16-bit indices from index 6 need (6 + 3) * 2 = 18 bytes.
    if ((static_cast<std::uint64_t>(startIndex) + count) * size > ib->length) return refuse("indices past their buffer");
    if (!indicesInRange(*ib, baseVertex, startIndex, count)) return refuse("an index past the vertices");
    std::uint32_t instances = instanceCount();
    if (instances > c_->instanceLimit) return refuse("instances past their buffer");
    GLenum indexType = size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // With an index buffer bound GL takes this pointer as a byte offset: index 6 of 16 bits lies
    // at 12.
    auto* offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * size);
    if (instances > 1)
      issue(glDrawElementsInstancedBaseVertex, gl::primitive(type), static_cast<GLsizei>(count), indexType, offset,
            static_cast<GLsizei>(instances), baseVertex);
    else
      issue(glDrawElementsBaseVertex, gl::primitive(type), static_cast<GLsizei>(count), indexType, offset,
            baseVertex);
    return OK;
  }

  Result drawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                         std::uint32_t stride) override {
    Guard guard(this);
    std::uint32_t count = gl::vertexCount(type, primitiveCount);
    if (!vertices || !stride) return ERR_INVALIDCALL;
    // The call takes over stream 0, so what was set there is gone afterwards, even when nothing is
    // drawn.
    streams_[0] = Stream{};
    markDirty(kDirtyInput);
    if (!count || lost_) return OK;
    issue(glBindBuffer, GL_ARRAY_BUFFER, c_->upBuffer);
    upBytes_ = static_cast<std::uint64_t>(count) * stride;
    // Replaces the whole store, so the driver need not wait for an earlier draw that still reads
    // the old one.
    issue(glBufferData, GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upBytes_), vertices, GL_STREAM_DRAW);
    return drawUploaded(type, count, c_->upBuffer, 0, stride);
  }

  Result createVertexRing(std::uint32_t bytes, RingHandle* out) override {
    Guard guard(this);
    if (!out || bytes == 0) return ERR_INVALIDCALL;
    Ring ring;
    ring.bytes = bytes;
    std::uint32_t handle = rings_.add(ring);
    if (!handle) return ERR_OUTOFVIDEOMEMORY;
    *out = RingHandle{handle};
    return OK;
  }

  void release(RingHandle handle) override {
    Guard guard(this);
    Ring* ring = rings_.find(handle.value);
    if (!ring) return;
    // A name of another context goes when that context next presents.
    for (int c = 0; c < kContexts; ++c)
      if (context_ && ring->name[c]) {
        if (c == contextIndex())
          glDeleteBuffers(1, &ring->name[c]);
        else
          stale_[c].push_back(ring->name[c]);
      }
    rings_.remove(handle.value);
  }

  // The vertices go after the last draw's, unsynchronised: what the driver
  // may still read is never written over. A full ring is orphaned.
  Result drawPrimitiveRing(RingHandle handle, PrimitiveType type, std::uint32_t primitiveCount,
                           const void* vertices, std::uint32_t stride) override {
    Guard guard(this);
    Ring* ring = rings_.find(handle.value);
    if (!ring || !vertices || !stride) return ERR_INVALIDCALL;
    std::uint32_t count = gl::vertexCount(type, primitiveCount);
    std::uint64_t bytes = static_cast<std::uint64_t>(count) * stride;
    // More than the ring could ever hold goes through the one-off upload. That method takes the
    // lock again, which works because the mutex is recursive.
    if (bytes > ring->bytes) return drawPrimitiveUP(type, primitiveCount, vertices, stride);
    streams_[0] = Stream{};
    markDirty(kDirtyInput);
    if (!count || lost_) return OK;
    const int c = contextIndex();
    // This and head refer into the ring's entry, so what is assigned to them below lasts beyond
    // the call.
    GLuint& name = ring->name[c];
    std::uint32_t& head = ring->head[c];
    if (!name) {
      glGenBuffers(1, &name);
      issue(glBindBuffer, GL_ARRAY_BUFFER, name);
      issue(glBufferData, GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ring->bytes), static_cast<const void*>(nullptr),
            GL_STREAM_DRAW);
      head = 0;
    } else {
      issue(glBindBuffer, GL_ARRAY_BUFFER, name);
    }
    // With 65536 bytes in all, a head of 65000 and 1000 new bytes, 66000 does not fit: the store
    // is replaced and writing starts at 0, while queued draws keep the old memory.
    if (head + bytes > ring->bytes) {
      issue(glBufferData, GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ring->bytes), static_cast<const void*>(nullptr),
            GL_STREAM_DRAW);
      head = 0;
    }
    // Mapping without synchronising relies on the bytes from head on being unused since the store
    // was last replaced.
    void* p = glMapBufferRange(GL_ARRAY_BUFFER, head, static_cast<GLsizeiptr>(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    ++calls_;
    if (!p) return refuse("a vertex ring that cannot be mapped");
    std::memcpy(p, vertices, static_cast<std::size_t>(bytes));
    issue(glUnmapBuffer, GL_ARRAY_BUFFER);
    // Taken before the head moves on. From offset 0, 100 bytes move it to 115 / 16 * 16 = 112, and
    // it stops at the ring's size.
    std::uint32_t offset = head;
    // Attribute offsets stay aligned for every element type.
    head = static_cast<std::uint32_t>(std::min<std::uint64_t>(ring->bytes, (offset + bytes + 15) / 16 * 16));
    // Counted from the start of the buffer, as verticesIn measures it; the bytes of this draw
    // alone would give too low a limit at a later offset.
    upBytes_ = offset + bytes;
    return drawUploaded(type, count, name, offset, stride);
  }

  // Draws count vertices that lie at offset in buffer, through stream 0.
  Result drawUploaded(PrimitiveType type, std::uint32_t count, GLuint buffer, std::uint32_t offset,
                      std::uint32_t stride) {
    // A stride above 0 makes applyInput read stream 0 from these fields instead of streams_[0].
    // They hold for this one draw: the stride is cleared and the input marked again below, or the
    // next draw would keep using these vertices. Callers must have marked the input dirty before.
    upName_ = buffer;
    upOffset_ = offset;
    upStride_ = stride;
    Result r = OK;
    // The draw starts at vertex 0 because the offset is already part of the attribute pointers.
    if (prepareDraw()) {
      if (count > c_->vertexLimit || c_->instanceLimit == 0)
        r = refuse("an element past the vertex");
      else
        issue(glDrawArrays, gl::primitive(type), 0, static_cast<GLsizei>(count));
    }
    upStride_ = 0;
    markDirty(kDirtyInput);
    return r;
  }

  // ---- textures ----

  Result createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                       Format format, Pool pool, TextureHandle* out) override {
    Guard guard(this);
    return makeTexture(false, width, height, levels, usage, format, pool, out);
  }

  Result createCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                           TextureHandle* out) override {
    Guard guard(this);
    return makeTexture(true, edge, edge, levels, usage, format, pool, out);
  }

  void addRef(TextureHandle texture) override {
    Guard guard(this);
    if (Texture* t = textures_.find(texture.value)) ++t->refs;
  }

  void release(TextureHandle texture) override {
    Guard guard(this);
    Texture* t = textures_.find(texture.value);
    if (!t || --t->refs > 0) return;
    // Deleting unbinds it from every unit; a later texture may get the same name.
    for (ContextState& c : contexts_)
      for (auto& unit : c.boundTextures)
        for (GLuint& name : unit)
          if (name == t->name) name = 0;
    if (context_) glDeleteTextures(1, &t->name);
    textures_.remove(texture.value);
    // Any unit may still hold this handle, and one of its levels may be a bound target, so both
    // are looked up again at the next draw.
    markSamplersDirty((1u << kUnits) - 1);
    markDirty(kDirtyTargets);
  }

  std::uint32_t getLevelCount(TextureHandle texture) override {
    Guard guard(this);
    Texture* t = textures_.find(texture.value);
    return t ? t->levels : 0;
  }

  Result getLevelDesc(TextureHandle texture, std::uint32_t level, SurfaceDesc* desc) override {
    Guard guard(this);
    Texture* t = textures_.find(texture.value);
    if (!t || !desc || level >= t->levels) return ERR_INVALIDCALL;
    *desc = levelDesc(*t, level);
    return OK;
  }

  Result loadLevel(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                   std::uint32_t pitch) override {
    Guard guard(this);
    return loadLevelFrom(texture, face, level, data, pitch, false);
  }

  Result loadLevelShared(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                         std::uint32_t pitch) override {
    Guard guard(this);
    return loadLevelFrom(texture, face, level, data, pitch, true);
  }

  Result loadLevelFrom(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                       std::uint32_t pitch, bool shared) {
    Texture* t = textures_.find(texture.value);
    if (!t || !data || level >= t->levels || face >= (t->cube ? 6u : 1u)) return ERR_INVALIDCALL;
    const gl::Format& f = *gl::format(t->format);
    // Textures of a depth format are made only as depth-stencil targets, which take no data from
    // the caller.
    if (f.depth) return ERR_INVALIDCALL;
    std::uint32_t rowBytes, rows;
    levelLayout(f, levelSize(t->width, level), levelSize(t->height, level), &rowBytes, &rows);
    if (pitch < rowBytes) return ERR_INVALIDCALL;
    Texture::KeptLevel kept;
    // The caller's rows can be borrowed only when they lie without gaps, since upload tells GL of
    // no row length. With a wider pitch the level is packed into a copy, even when sharing was
    // asked for.
    if (shared && pitch == rowBytes) {
      kept.shared = static_cast<const std::uint8_t*>(data);
    } else {
      if (!tryResize(kept.own, static_cast<std::size_t>(rowBytes) * rows)) return ERR_OUTOFVIDEOMEMORY;
      // With rows of 40 bytes and a pitch of 64, row 2 is read at 128 and stored at 80.
      for (std::uint32_t r = 0; r < rows; ++r)
        std::memcpy(&kept.own[static_cast<std::size_t>(r) * rowBytes], static_cast<const std::uint8_t*>(data) +
                    static_cast<std::size_t>(r) * pitch, rowBytes);
    }
    if (t->name) {
      upload(*t, face, level, kept.bytes());
      publishTexture(t->name);
    }
    // Moved only after the upload has read it. A managed texture gets here without a driver object
    // too, and the level then goes up with the next context.
    if (t->pool == POOL_MANAGED) t->kept[face * t->levels + level] = std::move(kept);
    return OK;
  }

  // ---- surfaces ----

  Result createRenderTarget(std::uint32_t width, std::uint32_t height, Format format, MultisampleType multisample,
                            SurfaceHandle* out) override {
    Guard guard(this);
    const gl::Format* f = gl::format(format);
    if (!f || f->depth || f->block) return ERR_INVALIDCALL;
    return makeRenderbuffer(width, height, format, multisample, USAGE_RENDERTARGET, out);
  }

  Result createDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                   MultisampleType multisample, SurfaceHandle* out) override {
    Guard guard(this);
    const gl::Format* f = gl::format(format);
    if (!f || !f->depth) return ERR_INVALIDCALL;
    return makeRenderbuffer(width, height, format, multisample, USAGE_DEPTHSTENCIL, out);
  }

  Result createOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                     SurfaceHandle* out) override {
    Guard guard(this);
    const gl::Format* f = gl::format(format);
    if (!out || !f || f->block || f->depth || pool != POOL_SYSTEMMEM || !width || !height ||
        width > caps_.maxTextureSize || height > caps_.maxTextureSize)
      return ERR_INVALIDCALL;
    Surface s;
    s.kind = Surface::SystemMemory;
    s.desc = {format, RTYPE_SURFACE, 0, POOL_SYSTEMMEM, MULTISAMPLE_NONE, width, height};
    // Rows have no padding, which getRenderTargetData counts on when it packs with an alignment of
    // 1.
    s.pitch = width * f->unitBytes;
    if (!tryResize(s.memory, static_cast<std::size_t>(s.pitch) * height)) return ERR_OUTOFVIDEOMEMORY;
    *out = SurfaceHandle{surfaces_.add(std::move(s))};
    return *out ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  Result getSurfaceLevel(TextureHandle texture, CubeFace face, std::uint32_t level, SurfaceHandle* out) override {
    Guard guard(this);
    Texture* t = textures_.find(texture.value);
    if (!t || !out || level >= t->levels || face >= (t->cube ? 6u : 1u)) return ERR_INVALIDCALL;
    // A reference into the table, so that storing the new handle below makes the next call for
    // this level return the same surface with one more reference.
    std::uint32_t& view = t->views[face * t->levels + level];
    if (Surface* s = surfaces_.find(view)) {
      ++s->refs;
      *out = SurfaceHandle{view};
      return OK;
    }
    Surface s;
    s.kind = Surface::TextureLevel;
    s.texture = texture;
    s.face = face;
    s.level = level;
    s.desc = levelDesc(*t, level);
    view = surfaces_.add(std::move(s));
    *out = SurfaceHandle{view};
    return view ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  Result getBackBuffer(SurfaceHandle* out) override {
    Guard guard(this);
    if (!out) return ERR_INVALIDCALL;
    // The caller gets a reference of its own on top of the device's, and has to release it.
    ++surfaces_.find(backBuffer_.value)->refs;
    *out = backBuffer_;
    return OK;
  }

  void release(SurfaceHandle surface) override {
    Guard guard(this);
    Surface* s = surfaces_.find(surface.value);
    // A surplus release of the back buffer stops at the device's own reference. That test has to
    // come before the decrement.
    if (!s || (surface == backBuffer_ && s->refs == 1) || --s->refs > 0) return;
    if (s->kind == Surface::Renderbuffer && context_) glDeleteRenderbuffers(1, &s->renderbuffer);
    // The texture may be gone before its view, so it is looked up first.
    if (s->kind == Surface::TextureLevel)
      if (Texture* t = textures_.find(s->texture.value)) t->views[s->face * t->levels + s->level] = 0;
    surfaces_.remove(surface.value);
    markDirty(kDirtyTargets);
  }

  Result getSurfaceDesc(SurfaceHandle surface, SurfaceDesc* desc) override {
    Guard guard(this);
    Surface* s = surfaces_.find(surface.value);
    if (!s || !desc) return ERR_INVALIDCALL;
    *desc = s->desc;
    return OK;
  }

  Result lockRect(SurfaceHandle surface, LockedRect* locked, std::uint32_t) override {
    Guard guard(this);
    Surface* s = surfaces_.find(surface.value);
    // The pointer reaches straight into the surface's memory, so unlockRect has nothing to copy
    // back.
    if (!s || !locked || s->kind != Surface::SystemMemory) return ERR_INVALIDCALL;
    locked->pitch = static_cast<std::int32_t>(s->pitch);
    locked->bits = s->memory.data();
    return OK;
  }

  Result unlockRect(SurfaceHandle surface) override {
    Guard guard(this);
    Surface* s = surfaces_.find(surface.value);
    return s && s->kind == Surface::SystemMemory ? OK : ERR_INVALIDCALL;
  }

  Result getRenderTargetData(SurfaceHandle target, SurfaceHandle systemMemory) override {
    Guard guard(this);
    Surface* src = surfaces_.find(target.value);
    Surface* dst = surfaces_.find(systemMemory.value);
    // The pixels go straight into the target surface's memory, so size and format must match, and
    // GL cannot read pixels from a multisampled framebuffer.
    if (!src || !dst || dst->kind != Surface::SystemMemory || src->kind == Surface::SystemMemory ||
        src->desc.multisample != MULTISAMPLE_NONE || src->desc.width != dst->desc.width ||
        src->desc.height != dst->desc.height || src->desc.format != dst->desc.format)
      return ERR_INVALIDCALL;
    if (lost_) return ERR_DEVICELOST;
    const gl::Format& f = *gl::format(src->desc.format);
    if (f.depth) return ERR_INVALIDCALL;
    issue(glBindFramebuffer, GL_READ_FRAMEBUFFER, c_->blitRead);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src);
    issue(glReadBuffer, GL_COLOR_ATTACHMENT0);
    issue(glPixelStorei, GL_PACK_ALIGNMENT, 1);
    // The first row read is the top one, since drawing with an upper-left origin stores it first,
    // so no flip is needed.
    issue(glReadPixels, 0, 0, static_cast<GLsizei>(src->desc.width), static_cast<GLsizei>(src->desc.height),
          f.format, f.type, static_cast<void*>(dst->memory.data()));
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    issue(glBindFramebuffer, GL_FRAMEBUFFER, c_->drawFbo);
    return OK;
  }

  Result stretchRect(SurfaceHandle source, const Rect* sourceRect, SurfaceHandle dest, const Rect* destRect,
                     TextureFilter filter) override {
    Guard guard(this);
    Surface* src = surfaces_.find(source.value);
    Surface* dst = surfaces_.find(dest.value);
    if (!src || !dst || src->kind == Surface::SystemMemory || dst->kind == Surface::SystemMemory ||
        dst->desc.multisample != MULTISAMPLE_NONE)
      return ERR_INVALIDCALL;
    Rect s = sourceRect ? *sourceRect : wholeRect(*src);
    Rect d = destRect ? *destRect : wholeRect(*dst);
    if (!inside(s, *src) || !inside(d, *dst)) return ERR_INVALIDCALL;
    bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    // GL resolves a multisampled source only between rectangles of equal size.
    if (src->desc.multisample != MULTISAMPLE_NONE && !sameSize) return ERR_INVALIDCALL;
    const gl::Format& sf = *gl::format(src->desc.format);
    const gl::Format& df = *gl::format(dst->desc.format);
    if (sf.depth != df.depth) return ERR_INVALIDCALL;
    if (lost_) return ERR_DEVICELOST;
    GLenum attachment = sf.depth ? depthAttachment(sf) : GL_COLOR_ATTACHMENT0;
    issue(glBindFramebuffer, GL_READ_FRAMEBUFFER, c_->blitRead);
    attach(GL_READ_FRAMEBUFFER, attachment, src);
    issue(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, c_->blitDraw);
    attach(GL_DRAW_FRAMEBUFFER, attachment, dst);
    issue(glDisable, GL_SCISSOR_TEST);
    GLenum mask = sf.depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
    // GL takes only nearest filtering for depth, and without a change of size both filters give
    // the same picture.
    GLenum glFilter = filter == TEXF_LINEAR && !sf.depth && !sameSize ? GL_LINEAR : GL_NEAREST;
    issue(glBlitFramebuffer, s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, mask, glFilter);
    attach(GL_READ_FRAMEBUFFER, attachment, nullptr);
    attach(GL_DRAW_FRAMEBUFFER, attachment, nullptr);
    issue(glBindFramebuffer, GL_FRAMEBUFFER, c_->drawFbo);
    markDirty(kDirtyScissor);
    return OK;
  }

  Result setRenderTarget(std::uint32_t slot, SurfaceHandle surface) override {
    Guard guard(this);
    if (slot >= kMaxRenderTargets) return ERR_INVALIDCALL;
    Surface* s = surfaces_.find(surface.value);
    // A null handle empties the slot; any other has to name a surface made for rendering.
    if (surface && (!s || !(s->desc.usage & USAGE_RENDERTARGET))) return ERR_INVALIDCALL;
    // Kept without a reference. A target released while it is bound is found missing by
    // applyTargets, which then attaches nothing to the slot.
    targets_[slot] = surface;
    if (slot == 0 && s) {  // a new first target brings a viewport over all of it
      viewport_ = {0, 0, s->desc.width, s->desc.height, 0.0f, 1.0f};
      markDirty(kDirtyViewport);
    }
    markDirty(kDirtyTargets);
    return OK;
  }

  Result getRenderTarget(std::uint32_t slot, SurfaceHandle* out) override {
    Guard guard(this);
    if (slot >= kMaxRenderTargets || !out) return ERR_INVALIDCALL;
    Surface* s = surfaces_.find(targets_[slot].value);
    if (!s) return ERR_NOTAVAILABLE;
    // This reference is the caller's to release.
    ++s->refs;
    *out = targets_[slot];
    return OK;
  }

  Result setDepthStencilSurface(SurfaceHandle surface) override {
    Guard guard(this);
    Surface* s = surfaces_.find(surface.value);
    if (surface && (!s || !(s->desc.usage & USAGE_DEPTHSTENCIL))) return ERR_INVALIDCALL;
    depthStencil_ = surface;
    markDirty(kDirtyTargets | kDirtyRaster);  // the depth bias is scaled by the depth format
    return OK;
  }

  Result getDepthStencilSurface(SurfaceHandle* out) override {
    Guard guard(this);
    if (!out) return ERR_INVALIDCALL;
    Surface* s = surfaces_.find(depthStencil_.value);
    if (!s) return ERR_NOTAVAILABLE;
    ++s->refs;
    *out = depthStencil_;
    return OK;
  }

  Result clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override {
    Guard guard(this);
    if (lost_) return OK;
    // glClear works on the bound framebuffer, so the targets set last have to be attached first.
    if (!applyTargets()) return ERR_INVALIDCALL;
    applyViewport();
    // A clear covers the viewport, within the scissor rectangle when the test is on, whatever the write masks say.
    Rect r = {static_cast<std::int32_t>(viewport_.x), static_cast<std::int32_t>(viewport_.y),
              static_cast<std::int32_t>(viewport_.x + viewport_.width),
              static_cast<std::int32_t>(viewport_.y + viewport_.height)};
    // The overlap of the two: a viewport from 0 to 640 and a scissor rectangle from 600 to 700
    // leave 600 to 640.
    if (rs_[RS_SCISSORTESTENABLE])
      r = {std::max(r.left, scissor_.left), std::max(r.top, scissor_.top), std::min(r.right, scissor_.right),
           std::min(r.bottom, scissor_.bottom)};
    // Without an overlap there is nothing to clear, and a negative size would be an error in
    // glScissor.
    if (r.right <= r.left || r.bottom <= r.top) return OK;
    // glClear takes no notice of the viewport but obeys the scissor test, so the area is passed as
    // a scissor rectangle.
    issue(glEnable, GL_SCISSOR_TEST);
    issue(glScissor, r.left, r.top, r.right - r.left, r.bottom - r.top);
    GLbitfield bits = 0;
    if (flags & CLEAR_TARGET) {
      float c[4];
      argbToFloats(argb, c);
      // glClear obeys the write masks, so each is opened here before its buffer is cleared. The
      // bits marked at the end bring the masks that were set back with the next draw.
      issue(glColorMask, GLboolean{GL_TRUE}, GLboolean{GL_TRUE}, GLboolean{GL_TRUE}, GLboolean{GL_TRUE});
      issue(glClearColor, c[0], c[1], c[2], c[3]);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    const Surface* ds = surfaces_.find(depthStencil_.value);
    const gl::Format* df = ds ? gl::format(ds->desc.format) : nullptr;
    if (flags & CLEAR_ZBUFFER && df) {
      issue(glDepthMask, GLboolean{GL_TRUE});
      issue(glClearDepth, static_cast<double>(z));
      bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL && df && df->stencil) {
      issue(glStencilMask, 0xFFu);
      issue(glClearStencil, static_cast<GLint>(stencil & 0xFF));
      bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) issue(glClear, bits);
    markDirty(kDirtyScissor | kDirtyColorMask | kDirtyDepth | kDirtyStencil);
    return OK;
  }

  // ---- queries ----

  Result createQuery(QueryType type, QueryHandle* out) override {
    Guard guard(this);
    if (!out) return ERR_INVALIDCALL;
    if (type != QUERYTYPE_OCCLUSION) return ERR_NOTAVAILABLE;
    Query q;
    // Without a context the name stays 0, and remakeContext generates one later.
    if (context_) glGenQueries(1, &q.name);
    *out = QueryHandle{queries_.add(q)};
    return *out ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  void release(QueryHandle query) override {
    Guard guard(this);
    Query* q = queries_.find(query.value);
    if (!q) return;
    // Ends a running count first, so that GL_SAMPLES_PASSED is free for the next query.
    if (q->begun && context_) glEndQuery(GL_SAMPLES_PASSED);
    if (context_) glDeleteQueries(1, &q->name);
    queries_.remove(query.value);
  }

  Result issueQuery(QueryHandle query, std::uint32_t flags) override {
    Guard guard(this);
    Query* q = queries_.find(query.value);
    if (!q) return ERR_INVALIDCALL;
    // Accepted without effect while the device is lost; getQueryData answers ERR_DEVICELOST then.
    if (lost_ || !q->name) return OK;
    if (flags & ISSUE_BEGIN) {
      // A second begin drops the count so far. GL refuses a begin while a query of this target is
      // active, so the old one is ended first.
      if (q->begun) issue(glEndQuery, GL_SAMPLES_PASSED);
      issue(glBeginQuery, GL_SAMPLES_PASSED, q->name);
      q->begun = true;
      q->ended = false;
    }
    if (flags & ISSUE_END && q->begun) {
      issue(glEndQuery, GL_SAMPLES_PASSED);
      q->begun = false;
      q->ended = true;
    }
    return OK;
  }

  Result getQueryData(QueryHandle query, void* data, std::uint32_t size, std::uint32_t flags) override {
    Guard guard(this);
    Query* q = queries_.find(query.value);
    if (!q || (data && size < sizeof(std::uint32_t))) return ERR_INVALIDCALL;
    if (lost_ || !q->name) return ERR_DEVICELOST;
    if (!q->ended) return ERR_INVALIDCALL;
    GLuint available = 1;
    // With the wait flag availability is not asked, and reading the result below blocks until it
    // is there.
    if (!(flags & kGetDataWait)) issue(glGetQueryObjectuiv, q->name, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
      // Sends the queued commands off; otherwise a caller polling in a loop could wait for work
      // the driver has not started.
      if (flags & kGetDataFlush) issue(glFlush);
      return NOT_READY;
    }
    GLuint samples = 0;
    issue(glGetQueryObjectuiv, q->name, GL_QUERY_RESULT, &samples);
    // A caller may pass null just to learn whether the result is there.
    if (data) std::memcpy(data, &samples, sizeof samples);
    return OK;
  }

 private:
  // Every operation runs alone, on the context of the calling thread: a
  // drawing thread's draws and the device thread's uploads share the tables.
  struct Guard {
    explicit Guard(GlDevice* device) : lock(device->mutex_) {
      // Chosen anew at each entry, because the threads share c_ and the other one may have moved
      // it since. It means something only while the lock is held, which is why the lock is taken
      // first.
      device->c_ = &device->contexts_[tSharedDevice == device ? kSharedContext : kMainContext];
    }
    std::lock_guard<std::recursive_mutex> lock;
  };

  template <typename F, typename... A>
  void issue(F f, A... args) {
    // Callers hold the device's lock, so a plain counter is enough.
    ++calls_;
    f(args...);
  }

  // ---- context ----

  bool makeContext(const char** error) {
    // The new context is left current, as the queries below require. They run for each remade
    // context too, since its limits need not be those of the old one.
    context_ = GlContext::create(window_, error);
    if (!context_) return false;
    caps_.maxTextureSize = 0;
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    caps_.maxTextureSize = static_cast<std::uint32_t>(v);
    caps_.maxAnisotropy = 1;
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
      GLfloat a = 1;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
      caps_.maxAnisotropy = static_cast<std::uint32_t>(a);
    }
    caps_.blockCompression = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    caps_.mirrorOnce = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                       epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
    debugGroups_ = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug");
    c_->eventDepth = 0;
    maxSamples_ = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);

    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    // Offsets given to glBindBufferRange must be multiples of the driver's step; a step below 16
    // is raised to 16.
    ringAlign_ = std::max<GLint>(align, 16);
    makeContainers(kMainContext);
    return true;
  }

  // The context's own objects, in the context current on this thread, and a
  // record of its driver state that has nothing bound.
  void makeContainers(int index) {
    ContextState& c = contexts_[index];
    // A blank record has its state groups all dirty, so the first draw sends each of them.
    c = ContextState{};
    glGenVertexArrays(1, &c.vao);
    glBindVertexArray(c.vao);
    glGenBuffers(1, &c.upBuffer);
    glGenFramebuffers(1, &c.drawFbo);
    glGenFramebuffers(1, &c.blitRead);
    glGenFramebuffers(1, &c.blitDraw);
    glBindFramebuffer(GL_FRAMEBUFFER, c.drawFbo);
    // Nothing reads through the draw framebuffer, and without a read buffer
    // one with a depth attachment alone is complete.
    glReadBuffer(GL_NONE);
    glFrontFace(gl::frontFace());
    glGenBuffers(1, &c.ring);
    // This binding stays for the context's life: uploadFile maps GL_UNIFORM_BUFFER without binding
    // the ring again, so nothing else may be bound there.
    glBindBuffer(GL_UNIFORM_BUFFER, c.ring);
    glBufferData(GL_UNIFORM_BUFFER, kRingBytes, nullptr, GL_STREAM_DRAW);
    // No block has a range bound in a new context, so each file has to go up whatever was sent to
    // an earlier one.
    for (auto* file : {&vsF_, &psF_}) file->markAll(index);
    for (auto* file : {&vsI_, &psI_, &vsB_, &psB_}) file->markAll(index);
    c.dirtySamplers = (1u << kUnits) - 1;
    c.made = true;
  }

  // In the context current on this thread, which must be the one of index.
  void dropContainers(int index) {
    ContextState& c = contexts_[index];
    if (!c.made) return;
    // Vertex-ring stores of this context go too. Their names are cleared so that a later draw or
    // delete does not take them for live ones.
    rings_.forEach([index](std::uint32_t, Ring& r) {
      if (r.name[index]) glDeleteBuffers(1, &r.name[index]);
      r.name[index] = 0;
    });
    GLuint buffers[] = {c.ring, c.upBuffer};
    glDeleteBuffers(2, buffers);
    GLuint fbos[] = {c.drawFbo, c.blitRead, c.blitDraw};
    glDeleteFramebuffers(3, fbos);
    glDeleteVertexArrays(1, &c.vao);
    c = ContextState{};
  }

  void dropContextObjects() {
    for (auto& [key, sampler] : samplers_) glDeleteSamplers(1, &sampler);
    samplers_.clear();
    dropContainers(kMainContext);
  }

  // c_ points into contexts_, so the distance from its start is the index.
  int contextIndex() const { return static_cast<int>(c_ - contexts_); }

  // Another context sees what this one wrote into a shared object only after
  // this one flushed and the other bound the object again: the other
  // contexts' records forget it, so their next draw binds it anew.
  void publishTexture(GLuint name) {
    // With a single context nobody else needs to see the change, which spares the flush.
    if (!shared_ || !name) return;
    issue(glFlush);
    for (ContextState& c : contexts_) {
      if (&c == c_) continue;
      for (std::uint32_t unit = 0; unit < kUnits; ++unit)
        for (GLuint& bound : c.boundTextures[unit])
          if (bound == name) {
            // The other driver state still has the texture bound; recording 0 is what makes
            // applySamplers see a difference and bind it again.
            bound = 0;
            c.dirtySamplers |= 1u << unit;
          }
    }
  }
  void publishBuffer() {
    if (!shared_) return;
    issue(glFlush);
    // Vertex and index bindings are not recorded one by one, so the other context sets up its
    // whole input again.
    for (ContextState& c : contexts_)
      if (&c != c_) c.dirty |= kDirtyInput;
  }

  void markDirty(std::uint32_t bits) {
    for (ContextState& c : contexts_) c.dirty |= bits;
  }
  void markSamplersDirty(std::uint32_t units) {
    for (ContextState& c : contexts_) c.dirtySamplers |= units;
  }

  // The window is current with a context only around its present once two
  // contexts draw (a window surface takes one context at a time); where a
  // context cannot be current without one, both stay on the window.
  bool useWindow() {
    GlContext* gl = contextIndex() == kSharedContext ? shared_.get() : context_.get();
    return !surfaceless_ || gl->makeCurrent();
  }
  void leaveWindow() {
    GlContext* gl = contextIndex() == kSharedContext ? shared_.get() : context_.get();
    if (surfaceless_) gl->makeCurrentWithoutWindow();
  }

  void dropPrograms() {
    for (auto& [key, program] : programs_) glDeleteProgram(program.name);
    programs_.clear();
  }

  // The context is gone: every driver object with it. The managed pool,
  // programs, declarations and samplers come back with the next context; the
  // default pool waits for its owners to release and recreate it.
  void loseContext() {
    report("the OpenGL context was lost; making a new one");
    provoked_ = false;
    lost_ = true;
    // Cleared without a delete call: a number kept from the old context could name an unrelated
    // object in the next one.
    textures_.forEach([](std::uint32_t, Texture& t) { t.name = 0; });
    surfaces_.forEach([](std::uint32_t, Surface& s) { s.renderbuffer = 0; });
    buffers_.forEach([](std::uint32_t, Buffer& b) { b.name = 0; });
    queries_.forEach([](std::uint32_t, Query& q) { q = Query{}; });
    rings_.forEach([](std::uint32_t, Ring& r) { r.name[kMainContext] = 0; });
    // The second context shares the lost objects: it draws nothing until it is let go.
    if (shared_) sharedLost_ = true;
    shaders_.forEach([](std::uint32_t, Shader& s) { s.name = 0; });
    programs_.clear();
    samplers_.clear();
    context_.reset();
    remakeContext();
  }

  bool remakeContext() {
    const char* error = nullptr;
    // makeContext writes through c_ and makes the containers of the main context, so c_ has to
    // point there first.
    c_ = &contexts_[kMainContext];
    if (!makeContext(&error)) {
      report("no new OpenGL context: %s", error);
      context_.reset();
      return false;
    }
    if (surfaceless_) context_->makeCurrentWithoutWindow();
    textures_.forEach([this](std::uint32_t, Texture& t) {
      if (t.pool != POOL_MANAGED) return;
      // The storage comes first, as upload only fills existing levels. Kept levels run face by
      // face: with 4 levels, entry 9 is level 1 of face 2.
      allocate(t);
      for (std::uint32_t i = 0; i < t.kept.size(); ++i)
        if (const std::uint8_t* bytes = t.kept[i].bytes()) upload(t, i / t.levels, i % t.levels, bytes);
    });
    buffers_.forEach([this](std::uint32_t, Buffer& b) {
      if (b.pool == POOL_MANAGED) makeBufferObject(b, true);
    });
    // Programs are not linked here: programs_ is empty after a loss, and linkedProgram fills it
    // again as draws ask for pairs.
    shaders_.forEach([this](std::uint32_t, Shader& s) { s.name = compile(s.stage, s.source.c_str()); });
    queries_.forEach([](std::uint32_t, Query& q) { glGenQueries(1, &q.name); });
    return true;
  }

  std::uint32_t liveDefaultResources() {
    std::uint32_t n = 0;
    textures_.forEach([&n](std::uint32_t, Texture& t) { n += t.pool == POOL_DEFAULT; });
    // A view is not counted itself, because a texture of the default pool is; memory surfaces have
    // no driver object, and the back buffer is the device's own.
    surfaces_.forEach([&n, this](std::uint32_t h, Surface& s) {
      n += s.kind == Surface::Renderbuffer && h != backBuffer_.value;
    });
    buffers_.forEach([&n](std::uint32_t, Buffer& b) { n += b.pool == POOL_DEFAULT; });
    return n;
  }

  bool makeBackBuffer() {
    Surface* back = surfaces_.find(backBuffer_.value);
    // On the first run the name is 0 and the call does nothing. The table entry stays the same
    // through a reset, so handles to the back buffer that callers hold lead to the new one.
    glDeleteRenderbuffers(1, &back->renderbuffer);
    back->renderbuffer = 0;
    back->desc = {FMT_A8R8G8B8, RTYPE_SURFACE, USAGE_RENDERTARGET, POOL_DEFAULT, MULTISAMPLE_NONE,
                  parameters_.width, parameters_.height};
    if (!parameters_.width || !parameters_.height || parameters_.width > caps_.maxTextureSize ||
        parameters_.height > caps_.maxTextureSize)
      return false;
    clearErrors();
    glGenRenderbuffers(1, &back->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, back->renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(parameters_.width),
                          static_cast<GLsizei>(parameters_.height));
    int interval = 1;
    if (parameters_.presentInterval == PRESENT_INTERVAL_IMMEDIATE) interval = 0;
    if (parameters_.presentInterval == PRESENT_INTERVAL_TWO) interval = 2;
    SDL_GL_SetSwapInterval(interval);  // a driver that cannot keep the interval still presents
    return glGetError() == GL_NO_ERROR;
  }

  // Every state as after creation: the back buffer as the only target, no depth.
  void resetStates() {
    for (std::uint32_t s = 0; s < kRenderStateSlots; ++s) rs_[s] = defaultRenderState(s);
    for (auto& unit : ss_)
      for (std::uint32_t s = 0; s < kSamplerStateSlots; ++s) unit[s] = defaultSamplerState(s);
    // Handles are forgotten here without a release, because the setters took no references.
    for (auto& t : samplerTextures_) t = TextureHandle{};
    for (auto& s : streams_) s = Stream{};
    for (auto& t : targets_) t = SurfaceHandle{};
    targets_[0] = backBuffer_;
    depthStencil_ = SurfaceHandle{};
    indices_ = BufferHandle{};
    declaration_ = DeclarationHandle{};
    vs_ = ps_ = ShaderHandle{};
    viewport_ = {0, 0, parameters_.width, parameters_.height, 0.0f, 1.0f};
    scissor_ = {0, 0, static_cast<std::int32_t>(parameters_.width), static_cast<std::int32_t>(parameters_.height)};
    markDirty(kDirtyAll);
    markSamplersDirty((1u << kUnits) - 1);
  }

  // ---- resources ----

  Result createShader(ShaderStage stage, const char* source, ShaderHandle* out) {
    if (!source || !out) return ERR_INVALIDCALL;
    Shader s{stage, source, 0};
    // With a context a faulty source is refused at once. Without one it is accepted, and
    // remakeContext compiles it later.
    if (context_) {
      s.name = compile(stage, source);
      if (!s.name) return ERR_INVALIDCALL;
    }
    *out = ShaderHandle{shaders_.add(std::move(s))};
    return *out ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  GLuint compile(ShaderStage stage, const char* source) {
    GLuint shader = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    // The directive restarts the line count after the header and prelude, so that numbers in the
    // log match the caller's source.
    const char* parts[] = {shaderHeader(stage), shaderPrelude(), "#line 1\n", source};
    glShaderSource(shader, 4, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    // The log is cut to 1023 characters, then both reported and kept for lastShaderLog.
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    shaderLog_ = log;
    report("%s program does not compile: %s", stage == ShaderStage::Vertex ? "vertex" : "pixel", log);
    glDeleteShader(shader);
    return 0;
  }

  // Samplers named s0 ... s15 read the pixel units, vs0 ... vs3 the vertex units.
  static void bindSamplers(GLuint name, Program* p) {
    // glUniform1i acts on the program in use, so linkedProgram makes this one current before it
    // calls here.
    GLint uniforms = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
      char uniform[64];
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(name, static_cast<GLuint>(i), sizeof uniform, nullptr, &size, &type, uniform);
      unsigned n = 0;
      char rest = 0;
      int unit = -1;
      // The %c catches anything after the number: sscanf returns 1 for "vs2" but 2 for "vs2x", so
      // only exact names match. The number must also lie below the sampler count.
      if (std::sscanf(uniform, "vs%u%c", &n, &rest) == 1 && n < kVertexSamplers)
        unit = static_cast<int>(kPixelSamplers + n);
      else if (std::sscanf(uniform, "s%u%c", &n, &rest) == 1 && n < kPixelSamplers)
        unit = static_cast<int>(n);
      if (unit < 0) continue;
      glUniform1i(glGetUniformLocation(name, uniform), unit);
      // Recorded so that samplerObject picks a sampler with depth comparison for this unit.
      if (type == GL_SAMPLER_2D_SHADOW) p->shadowUnits |= 1u << unit;
    }
  }

  Program* program() { return linkedProgram(vs_, ps_); }

  static std::uint64_t programKey(ShaderHandle vs, ShaderHandle ps) {
    // Vertex handle 5 and pixel handle 7 give 0x0000000500000007, so the order of the two counts.
    return static_cast<std::uint64_t>(vs.value) << 32 | ps.value;
  }

  Program* linkedProgram(ShaderHandle vs, ShaderHandle ps) {
    const std::uint64_t key = programKey(vs, ps);
    if (auto it = programs_.find(key); it != programs_.end()) return it->second.name ? &it->second : nullptr;
    // References into an unordered_map survive its growth, so this one and the pointer returned
    // hold until the entry is erased.
    Program& p = programs_[key];  // a failed link stays as an empty entry, reported once
    Shader* v = shaders_.find(vs.value);
    Shader* f = shaders_.find(ps.value);
    // Both kinds of shader share one table, so a handle of the wrong stage would be found and has
    // to be refused here.
    if (!v || !f || !v->name || !f->name || v->stage != ShaderStage::Vertex || f->stage != ShaderStage::Pixel)
      return nullptr;
    GLuint name = glCreateProgram();
    glAttachShader(name, v->name);
    glAttachShader(name, f->name);
    glLinkProgram(name);
    GLint ok = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = "";
      glGetProgramInfoLog(name, sizeof log, nullptr, log);
      shaderLog_ = log;
      report("programs do not link: %s", log);
      glDeleteProgram(name);
      return nullptr;
    }
    // A block the program does not use has no index and needs no binding. The others get their
    // BlockBinding number as binding point, the one uploadFile binds the ranges to.
    for (std::uint32_t b = 0; b < kBlockBindings; ++b) {
      GLuint index = glGetUniformBlockIndex(name, blockName(static_cast<BlockBinding>(b)));
      if (index != GL_INVALID_INDEX) glUniformBlockBinding(name, index, b);
    }
    glUseProgram(name);
    // The record follows the bind made here, so that applyProgram does not repeat it.
    c_->boundProgram = name;
    bindSamplers(name, &p);
    p.alphaLocation = glGetUniformLocation(name, "velAlphaTest");
    if (p.alphaLocation >= 0) glUniform4iv(p.alphaLocation, 1, p.alphaTest);
    p.alphaContext = contextIndex();
    p.name = name;
    return &p;
  }

  GLenum bufferUsage(const Buffer& b) const {
    return b.usage & USAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  }

  Result createBuffer(bool index, std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                      BufferHandle* out) {
    if (!out || !length || (pool != POOL_DEFAULT && pool != POOL_MANAGED)) return ERR_INVALIDCALL;
    if (length > kMaxBufferBytes) return ERR_OUTOFVIDEOMEMORY;
    Buffer b;
    b.index = index;
    b.length = length;
    b.usage = usage;
    b.format = format;
    b.pool = pool;
    if (madeAtFirstUse(b)) {
      if (context_) glGenBuffers(1, &b.name);
    } else if (!tryResize(b.data, length) || (context_ && !makeBufferObject(b, false))) {
      return ERR_OUTOFVIDEOMEMORY;
    }
    publishBuffer();
    *out = BufferHandle{buffers_.add(std::move(b))};
    return *out ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  // A buffer drawn before its first lock gets its store then, empty as any
  // other buffer's is when it is made.
  void storeBeforeDraw(Buffer& b) {
    // With no name there is no object to fill; applyInput then finds none either and gives up the
    // draw.
    if (b.stored || !b.name) return;
    issue(glBindBuffer, GL_COPY_WRITE_BUFFER, b.name);
    issue(glBufferData, GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(b.length), static_cast<const void*>(nullptr),
          bufferUsage(b));
    b.stored = true;
    publishBuffer();
  }

  bool makeBufferObject(Buffer& b, bool withData) {
    clearErrors();
    glGenBuffers(1, &b.name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, b.name);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(b.length), withData ? b.data.data() : nullptr,
                 bufferUsage(b));
    b.stored = true;
    return glGetError() == GL_NO_ERROR;
  }

  Result makeTexture(bool cube, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                     std::uint32_t usage, Format format, Pool pool, TextureHandle* out) {
    const gl::Format* f = gl::format(format);
    if (!out || !f || !width || !height || width > caps_.maxTextureSize || height > caps_.maxTextureSize ||
        (f->block && !caps_.blockCompression))
      return ERR_INVALIDCALL;
    // A depth format and the depth-stencil usage go together, and not on a cube. A render target
    // needs a plain colour format, and targets have to be in the default pool, since no kept copy
    // could restore what was drawn into them.
    bool target = usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL);
    if ((usage & USAGE_DEPTHSTENCIL && (!f->depth || cube)) || (usage & USAGE_RENDERTARGET && (f->depth || f->block)) ||
        (f->depth && !(usage & USAGE_DEPTHSTENCIL)) || (target && pool != POOL_DEFAULT) ||
        (pool != POOL_DEFAULT && pool != POOL_MANAGED))
      return ERR_INVALIDCALL;
    Texture t;
    t.cube = cube;
    t.width = width;
    t.height = height;
    // Zero asks for the whole chain, and a count beyond it is cut: 16 by 16 has 5 levels, so 8
    // becomes 5.
    t.levels = levels == 0 ? fullChain(width, height) : std::min(levels, fullChain(width, height));
    t.usage = usage;
    t.format = format;
    t.pool = pool;
    t.kept.resize(pool == POOL_MANAGED ? (cube ? 6 : 1) * t.levels : 0);
    t.views.assign((cube ? 6 : 1) * t.levels, 0);
    if (context_ && !allocate(t)) return ERR_OUTOFVIDEOMEMORY;
    publishTexture(t.name);
    *out = TextureHandle{textures_.add(std::move(t))};
    return *out ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  GLenum targetOf(const Texture& t) const { return t.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
  GLenum faceTarget(const Texture& t, std::uint32_t face) const {
    // GL numbers the six face targets in a row from positive x, so the face number can be added.
    return t.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
  }

  bool allocate(Texture& t) {
    const gl::Format& f = *gl::format(t.format);
    clearErrors();
    glActiveTexture(kScratchUnit);
    glGenTextures(1, &t.name);
    glBindTexture(targetOf(t), t.name);
    // GL expects levels up to this number to exist, and by default it is 1000, so a shorter chain
    // would count as incomplete and could not be sampled with mipmaps.
    glTexParameteri(targetOf(t), GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.levels - 1));
    // The four swizzle parameters have consecutive numbers in GL, from red to alpha.
    for (int c = 0; c < 4; ++c)
      glTexParameteri(targetOf(t), GL_TEXTURE_SWIZZLE_R + c, static_cast<GLint>(f.swizzle[c]));
    // Each level of each face gets its storage now, without data, so that upload can fill it later
    // with the sub-image calls.
    for (std::uint32_t face = 0; face < (t.cube ? 6u : 1u); ++face)
      for (std::uint32_t level = 0; level < t.levels; ++level) {
        auto w = static_cast<GLsizei>(levelSize(t.width, level)), h = static_cast<GLsizei>(levelSize(t.height, level));
        if (f.block) {
          std::uint32_t rowBytes, rows;
          levelLayout(f, levelSize(t.width, level), levelSize(t.height, level), &rowBytes, &rows);
          glCompressedTexImage2D(faceTarget(t, face), static_cast<GLint>(level), f.internalFormat, w, h, 0,
                                 static_cast<GLsizei>(rowBytes * rows), nullptr);
        } else {
          glTexImage2D(faceTarget(t, face), static_cast<GLint>(level), static_cast<GLint>(f.internalFormat), w, h, 0,
                       f.format, f.type, nullptr);
        }
      }
    glBindTexture(targetOf(t), 0);
    glActiveTexture(GL_TEXTURE0);
    return glGetError() == GL_NO_ERROR;
  }

  // Expects rows without padding and a texture that has a driver object. It leaves the scratch
  // unit empty and unit 0 active.
  void upload(const Texture& t, std::uint32_t face, std::uint32_t level, const std::uint8_t* tight) {
    const gl::Format& f = *gl::format(t.format);
    auto w = static_cast<GLsizei>(levelSize(t.width, level)), h = static_cast<GLsizei>(levelSize(t.height, level));
    issue(glActiveTexture, kScratchUnit);
    issue(glBindTexture, targetOf(t), t.name);
    issue(glPixelStorei, GL_UNPACK_ALIGNMENT, 1);
    if (f.block) {
      std::uint32_t rowBytes, rows;
      levelLayout(f, levelSize(t.width, level), levelSize(t.height, level), &rowBytes, &rows);
      issue(glCompressedTexSubImage2D, faceTarget(t, face), static_cast<GLint>(level), 0, 0, w, h, f.internalFormat,
            static_cast<GLsizei>(rowBytes * rows), static_cast<const void*>(tight));
    } else {
      issue(glTexSubImage2D, faceTarget(t, face), static_cast<GLint>(level), 0, 0, w, h, f.format, f.type,
            static_cast<const void*>(tight));
    }
    issue(glBindTexture, targetOf(t), 0u);
    issue(glActiveTexture, GLenum{GL_TEXTURE0});
  }

  SurfaceDesc levelDesc(const Texture& t, std::uint32_t level) const {
    return {t.format, RTYPE_SURFACE, t.usage, t.pool, MULTISAMPLE_NONE, levelSize(t.width, level),
            levelSize(t.height, level)};
  }

  Result makeRenderbuffer(std::uint32_t width, std::uint32_t height, Format format, MultisampleType multisample,
                          std::uint32_t usage, SurfaceHandle* out) {
    if (!out || !width || !height || width > caps_.maxTextureSize || height > caps_.maxTextureSize ||
        (multisample != MULTISAMPLE_NONE && multisample != MULTISAMPLE_2_SAMPLES &&
         multisample != MULTISAMPLE_4_SAMPLES))
      return ERR_INVALIDCALL;
    Surface s;
    s.desc = {format, RTYPE_SURFACE, usage, POOL_DEFAULT, multisample, width, height};
    if (context_) {
      clearErrors();
      glGenRenderbuffers(1, &s.renderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
      // A driver with fewer samples draws with as many as it has.
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, std::min(static_cast<GLsizei>(multisample), maxSamples_),
                                       gl::format(format)->internalFormat, static_cast<GLsizei>(width),
                                       static_cast<GLsizei>(height));
      if (glGetError() != GL_NO_ERROR) {
        // No table entry owns the name yet, so it has to be deleted here.
        glDeleteRenderbuffers(1, &s.renderbuffer);
        return ERR_OUTOFVIDEOMEMORY;
      }
    }
    *out = SurfaceHandle{surfaces_.add(std::move(s))};
    return *out ? OK : ERR_OUTOFVIDEOMEMORY;
  }

  static Rect wholeRect(const Surface& s) {
    return {0, 0, static_cast<std::int32_t>(s.desc.width), static_cast<std::int32_t>(s.desc.height)};
  }

  static bool inside(const Rect& r, const Surface& s) {
    // Empty and inverted rectangles fail. The right and bottom edges are exclusive, so 0 to 640
    // fits a surface 640 wide.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<std::int32_t>(s.desc.width) && r.bottom <= static_cast<std::int32_t>(s.desc.height);
  }

  static GLenum depthAttachment(const gl::Format& f) {
    // The combined point attaches the depth and the stencil part of such a format at once.
    return f.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  }

  // Attaches a surface (or nothing) to the bound framebuffer of the target.
  void attach(GLenum framebuffer, GLenum attachment, const Surface* s) {
    if (s && s->kind == Surface::TextureLevel) {
      const Texture* t = textures_.find(s->texture.value);
      issue(glFramebufferTexture2D, framebuffer, attachment, t ? faceTarget(*t, s->face) : GLenum{GL_TEXTURE_2D},
            t ? t->name : 0u, static_cast<GLint>(s->level));
      return;
    }
    // A renderbuffer of 0 detaches whatever is at this point, a texture level included.
    issue(glFramebufferRenderbuffer, framebuffer, attachment, GLenum{GL_RENDERBUFFER}, s ? s->renderbuffer : 0u);
  }

  // ---- drawing ----

  bool applyTargets() {
    if (!(c_->dirty & kDirtyTargets)) return c_->targetsComplete;
    // Cleared before the outcome is known, so an incomplete set is checked and reported once;
    // later draws get the stored verdict until the targets change.
    c_->dirty &= ~kDirtyTargets;
    issue(glBindFramebuffer, GL_FRAMEBUFFER, c_->drawFbo);
    GLenum buffers[kMaxRenderTargets];
    for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
      Surface* s = surfaces_.find(targets_[i].value);
      attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, s);
      // GL drops what a shader writes to an output whose slot has no surface.
      buffers[i] = s ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    issue(glDrawBuffers, static_cast<GLsizei>(kMaxRenderTargets), static_cast<const GLenum*>(buffers));
    Surface* ds = surfaces_.find(depthStencil_.value);
    const gl::Format* df = ds ? gl::format(ds->desc.format) : nullptr;
    // Both points are emptied first. A surface with depth alone would replace only the depth point
    // and leave an older stencil buffer attached.
    attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
    if (df) attach(GL_FRAMEBUFFER, depthAttachment(*df), ds);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    c_->targetsComplete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!c_->targetsComplete) report("the bound targets cannot be drawn into together (0x%x)", status);
    return c_->targetsComplete;
  }

  void applyViewport() {
    if (!(c_->dirty & kDirtyViewport)) return;
    c_->dirty &= ~kDirtyViewport;
    // y goes through unturned, because the context's clip control puts the origin at the upper
    // left.
    issue(glViewport, static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
          static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
    issue(glDepthRange, static_cast<double>(viewport_.minZ), static_cast<double>(viewport_.maxZ));
  }

  // The smallest depth step of the bound depth buffer, which polygon-offset units count in.
  float depthResolution() {
    const Surface* ds = surfaces_.find(depthStencil_.value);
    Format f = ds ? ds->desc.format : FMT_UNKNOWN;
    // The step is 1 / 2^24 here, 1 / 2^23 for FMT_D32 and 1 / 2^16 otherwise. applyRaster divides
    // the bias by it: 0.0001 at 24 bits becomes about 1678 units.
    if (f == FMT_D24S8 || f == FMT_D24X8 || f == FMT_INTZ || f == FMT_RAWZ || f == FMT_DF24) return 1.0f / 16777216.0f;
    if (f == FMT_D32) return 1.0f / 8388608.0f;
    return 1.0f / 65536.0f;
  }

  void applyStates() {
    if (c_->dirty & kDirtyBlend) applyBlend();
    if (c_->dirty & kDirtyDepth) applyDepth();
    if (c_->dirty & kDirtyStencil) applyStencil();
    if (c_->dirty & kDirtyRaster) applyRaster();
    // A core context has no alpha test, so the values are only gathered here; applyProgram passes
    // them to the shader as a uniform and therefore has to run later.
    if (c_->dirty & kDirtyAlphaTest) {
      alphaTest_[0] = rs_[RS_ALPHATESTENABLE] ? 1 : 0;
      alphaTest_[1] = static_cast<GLint>(rs_[RS_ALPHAFUNC]);
      alphaTest_[2] = static_cast<GLint>(rs_[RS_ALPHAREF] & 0xFF);
    }
    if (c_->dirty & kDirtyColorMask) {
      // Bits 1, 2, 4 and 8 are red, green, blue and alpha: 7 writes the colours and leaves alpha
      // alone.
      std::uint32_t m = rs_[RS_COLORWRITEENABLE];
      issue(glColorMask, GLboolean(m & 1 ? 1 : 0), GLboolean(m & 2 ? 1 : 0), GLboolean(m & 4 ? 1 : 0),
            GLboolean(m & 8 ? 1 : 0));
    }
    if (c_->dirty & kDirtyScissor) applyScissor();
    // Targets, viewport, program and input clear their own bits in their own methods.
    c_->dirty &= ~(kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyRaster | kDirtyAlphaTest | kDirtyColorMask |
                kDirtyScissor);
  }

  // Without separate alpha blending the alpha channel blends as the colour does.
  void applyBlend() {
    // Factors set while blending is off are not sent. Turning it on marks this group dirty, and
    // then all of them go.
    if (!rs_[RS_ALPHABLENDENABLE]) {
      issue(glDisable, GL_BLEND);
      return;
    }
    bool separate = rs_[RS_SEPARATEALPHABLENDENABLE];
    issue(glEnable, GL_BLEND);
    issue(glBlendFuncSeparate, gl::blendFactor(rs_[RS_SRCBLEND]), gl::blendFactor(rs_[RS_DESTBLEND]),
          gl::blendFactor(rs_[separate ? RS_SRCBLENDALPHA : RS_SRCBLEND]),
          gl::blendFactor(rs_[separate ? RS_DESTBLENDALPHA : RS_DESTBLEND]));
    issue(glBlendEquationSeparate, gl::blendEquation(rs_[RS_BLENDOP]),
          gl::blendEquation(rs_[separate ? RS_BLENDOPALPHA : RS_BLENDOP]));
    float c[4];
    argbToFloats(rs_[RS_BLENDFACTOR], c);
    issue(glBlendColor, c[0], c[1], c[2], c[3]);
  }

  void applyDepth() {
    if (rs_[RS_ZENABLE]) {
      issue(glEnable, GL_DEPTH_TEST);
      issue(glDepthFunc, gl::compare(rs_[RS_ZFUNC]));
    } else {
      issue(glDisable, GL_DEPTH_TEST);
    }
    // GL writes no depth while the depth test is off, so this mask counts only together with the
    // test.
    issue(glDepthMask, static_cast<GLboolean>(rs_[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE));
  }

  // Culling, fill mode and depth bias; the bias counts in steps of the bound depth format.
  void applyRaster() {
    std::uint32_t face = gl::cullFace(rs_[RS_CULLMODE]);
    if (face) {
      issue(glEnable, GL_CULL_FACE);
      issue(glCullFace, face);
    } else {
      issue(glDisable, GL_CULL_FACE);
    }
    GLenum fill = rs_[RS_FILLMODE] == FILL_POINT ? GL_POINT : rs_[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE : GL_FILL;
    issue(glPolygonMode, GLenum{GL_FRONT_AND_BACK}, fill);
    float bias = floatOf(rs_[RS_DEPTHBIAS]), slope = floatOf(rs_[RS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
      issue(glEnable, GL_POLYGON_OFFSET_FILL);
      issue(glPolygonOffset, slope, bias / depthResolution());
    } else {
      issue(glDisable, GL_POLYGON_OFFSET_FILL);
    }
  }

  void applyScissor() {
    if (!rs_[RS_SCISSORTESTENABLE]) {
      issue(glDisable, GL_SCISSOR_TEST);
      return;
    }
    issue(glEnable, GL_SCISSOR_TEST);
    issue(glScissor, scissor_.left, scissor_.top, scissor_.right - scissor_.left, scissor_.bottom - scissor_.top);
  }

  // Clockwise faces are GL's front faces (see gl::frontFace); the
  // counter-clockwise operations of two-sided mode go to the back faces.
  void applyStencil() {
    if (!rs_[RS_STENCILENABLE]) {
      issue(glDisable, GL_STENCIL_TEST);
      return;
    }
    bool twoSided = rs_[RS_TWOSIDEDSTENCILMODE];
    auto ref = static_cast<GLint>(rs_[RS_STENCILREF] & 0xFF);
    GLuint mask = rs_[RS_STENCILMASK];
    issue(glEnable, GL_STENCIL_TEST);
    issue(glStencilFuncSeparate, GLenum{GL_FRONT}, gl::compare(rs_[RS_STENCILFUNC]), ref, mask);
    issue(glStencilOpSeparate, GLenum{GL_FRONT}, gl::stencilOp(rs_[RS_STENCILFAIL]),
          gl::stencilOp(rs_[RS_STENCILZFAIL]), gl::stencilOp(rs_[RS_STENCILPASS]));
    // Without two-sided mode the back faces repeat the front's settings, so the facing of a
    // triangle makes no difference.
    issue(glStencilFuncSeparate, GLenum{GL_BACK}, gl::compare(rs_[twoSided ? RS_CCW_STENCILFUNC : RS_STENCILFUNC]),
          ref, mask);
    issue(glStencilOpSeparate, GLenum{GL_BACK}, gl::stencilOp(rs_[twoSided ? RS_CCW_STENCILFAIL : RS_STENCILFAIL]),
          gl::stencilOp(rs_[twoSided ? RS_CCW_STENCILZFAIL : RS_STENCILZFAIL]),
          gl::stencilOp(rs_[twoSided ? RS_CCW_STENCILPASS : RS_STENCILPASS]));
    issue(glStencilMask, static_cast<GLuint>(rs_[RS_STENCILWRITEMASK]));
  }

  const Program* applyProgram() {
    Program* p = program();
    if (!p) return nullptr;
    if (c_->boundProgram != p->name) {
      issue(glUseProgram, p->name);
      c_->boundProgram = p->name;
    }
    // The uniform belongs to the program, so the comparison is with what this program was last
    // sent, not with what the program used before it got.
    if (p->alphaLocation >= 0 &&
        (p->alphaContext != contextIndex() || std::memcmp(p->alphaTest, alphaTest_, sizeof alphaTest_) != 0)) {
      std::memcpy(p->alphaTest, alphaTest_, sizeof alphaTest_);
      p->alphaContext = contextIndex();
      issue(glUniform4iv, p->alphaLocation, 1, static_cast<const GLint*>(alphaTest_));
    }
    if (c_->dirty & kDirtyProgram) {
      // The exclusive or picks the units whose kind changed: 0110 before and 0011 now give 0101,
      // so units 0 and 2 need another sampler object.
      if (p->shadowUnits != c_->shadowUnits) c_->dirtySamplers |= p->shadowUnits ^ c_->shadowUnits;
      c_->shadowUnits = p->shadowUnits;
      c_->dirty &= ~kDirtyProgram;
    }
    return p;
  }

  // Finds or makes the sampler for the states of a unit. Objects stay cached until the main
  // context goes, and both contexts use them.
  GLuint samplerObject(std::uint32_t unit) {
    SamplerKey key;
    std::memcpy(key.states, ss_[unit], sizeof key.states);
    key.shadow = c_->shadowUnits >> unit & 1;
    if (auto it = samplers_.find(key); it != samplers_.end()) return it->second;
    GLuint s = 0;
    glGenSamplers(1, &s);
    const std::uint32_t* v = key.states;
    auto wrap = [this](std::uint32_t mode) { return static_cast<GLint>(gl::address(mode, caps_.mirrorOnce)); };
    issue(glSamplerParameteri, s, GLenum{GL_TEXTURE_WRAP_S}, wrap(v[SAMP_ADDRESSU]));
    issue(glSamplerParameteri, s, GLenum{GL_TEXTURE_WRAP_T}, wrap(v[SAMP_ADDRESSV]));
    issue(glSamplerParameteri, s, GLenum{GL_TEXTURE_WRAP_R}, wrap(v[SAMP_ADDRESSW]));
    issue(glSamplerParameteri, s, GLenum{GL_TEXTURE_MIN_FILTER},
          static_cast<GLint>(gl::minFilter(v[SAMP_MINFILTER], v[SAMP_MIPFILTER])));
    issue(glSamplerParameteri, s, GLenum{GL_TEXTURE_MAG_FILTER}, static_cast<GLint>(gl::magFilter(v[SAMP_MAGFILTER])));
    issue(glSamplerParameterf, s, GLenum{GL_TEXTURE_LOD_BIAS}, floatOf(v[SAMP_MIPMAPLODBIAS]));
    // The state names the most detailed level allowed, which in GL is the lowest level of detail:
    // 2 keeps levels 0 and 1 out of use.
    issue(glSamplerParameterf, s, GLenum{GL_TEXTURE_MIN_LOD}, static_cast<float>(v[SAMP_MAXMIPLEVEL]));
    float border[4];
    argbToFloats(v[SAMP_BORDERCOLOR], border);
    issue(glSamplerParameterfv, s, GLenum{GL_TEXTURE_BORDER_COLOR}, static_cast<const float*>(border));
    if (caps_.maxAnisotropy > 1) {
      // A comparison sampler filters its compared results at most linearly:
      // anisotropic depth comparison is left to the driver, and llvmpipe then
      // reads every comparison as passed. Colour samplers keep it.
      bool anisotropic =
          !key.shadow && (v[SAMP_MINFILTER] == TEXF_ANISOTROPIC || v[SAMP_MAGFILTER] == TEXF_ANISOTROPIC);
      // With a driver limit of 16, a setting of 0 becomes 1 and a setting of 64 becomes 16.
      std::uint32_t a = anisotropic ? std::clamp<std::uint32_t>(v[SAMP_MAXANISOTROPY], 1, caps_.maxAnisotropy) : 1;
      issue(glSamplerParameterf, s, GLenum{GL_TEXTURE_MAX_ANISOTROPY_EXT}, static_cast<float>(a));
    }
    if (key.shadow) {
      // A lookup passes where the reference depth is no greater than the stored one.
      issue(glSamplerParameteri, s, GLenum{GL_TEXTURE_COMPARE_MODE}, GLint{GL_COMPARE_REF_TO_TEXTURE});
      issue(glSamplerParameteri, s, GLenum{GL_TEXTURE_COMPARE_FUNC}, GLint{GL_LEQUAL});
    }
    samplers_.emplace(key, s);
    return s;
  }

  void applySamplers() {
    // Ends as soon as no dirty unit is left, so a change on unit 0 alone takes one round.
    for (std::uint32_t unit = 0; c_->dirtySamplers && unit < kUnits; ++unit) {
      if (!(c_->dirtySamplers >> unit & 1)) continue;
      c_->dirtySamplers &= ~(1u << unit);
      const Texture* t = textures_.find(samplerTextures_[unit].value);
      GLuint name2d = t && !t->cube ? t->name : 0, nameCube = t && t->cube ? t->name : 0;
      if (c_->boundTextures[unit][0] != name2d || c_->boundTextures[unit][1] != nameCube) {
        issue(glActiveTexture, GL_TEXTURE0 + unit);
        if (c_->boundTextures[unit][0] != name2d) issue(glBindTexture, GLenum{GL_TEXTURE_2D}, name2d);
        if (c_->boundTextures[unit][1] != nameCube) issue(glBindTexture, GLenum{GL_TEXTURE_CUBE_MAP}, nameCube);
        c_->boundTextures[unit][0] = name2d;
        c_->boundTextures[unit][1] = nameCube;
      }
      GLuint sampler = samplerObject(unit);
      if (c_->boundSamplers[unit] != sampler) {
        issue(glBindSampler, unit, sampler);
        c_->boundSamplers[unit] = sampler;
      }
    }
  }

  // A fresh stretch of the ring: nothing the driver may still read is written
  // over, so it need not copy or wait. A full ring is orphaned and begun again.
  template <typename T>
  void uploadFile(RegisterFile<T>& file, BlockBinding binding) {
    const int c = contextIndex();
    if (!file.dirty(c)) return;
    auto bytes = static_cast<GLsizeiptr>(file.values.size() * sizeof(T));
    if (c_->ringHead + bytes > kRingBytes) {
      issue(glBufferData, GL_UNIFORM_BUFFER, kRingBytes, static_cast<const void*>(nullptr), GL_STREAM_DRAW);
      c_->ringHead = 0;
    }
    void* p = glMapBufferRange(GL_UNIFORM_BUFFER, c_->ringHead, bytes,
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    ++calls_;
    if (!p) return;
    std::memcpy(p, file.values.data(), static_cast<std::size_t>(bytes));
    issue(glUnmapBuffer, GL_UNIFORM_BUFFER);
    issue(glBindBufferRange, GL_UNIFORM_BUFFER, binding, c_->ring, c_->ringHead, bytes);
    // Moves on by whole alignment steps: with 256, a file of 1000 bytes advances the head by 1024.
    c_->ringHead += (bytes + ringAlign_ - 1) / ringAlign_ * ringAlign_;
    file.clean(c);
  }

  std::uint32_t instanceCount() const {
    // Stream 0 carries the count: with the indexed-data flag set, its lower 30 bits say how many
    // instances to draw, at least 1.
    std::uint32_t f = streams_[0].frequency;
    return f & kStreamIndexedData ? std::max<std::uint32_t>(1, f & 0x3FFFFFFF) : 1;
  }

  bool applyInput() {
    if (!(c_->dirty & kDirtyInput)) return c_->inputReady;
    c_->dirty &= ~kDirtyInput;
    // Stays false until the end, so an early return is remembered and later draws with the same
    // input stop at once.
    c_->inputReady = false;
    const Declaration* d = declarations_.find(declaration_.value);
    if (!d) return false;
    std::uint32_t enabled = 0;
    // No limit to begin with; each element can only lower it. Without streams of instance data the
    // instance limit stays at the top.
    c_->vertexLimit = c_->instanceLimit = 0xFFFFFFFF;
    for (const VertexElement& e : d->elements) {
      auto location = static_cast<std::uint32_t>(attributeLocation(e.usage, e.usageIndex));
      if (enabled >> location & 1) continue;  // the first element of a meaning wins
      const Stream& s = streams_[e.stream];
      GLuint name = 0;
      std::uint32_t stride = s.stride, offset = s.offset;
      std::uint64_t length = 0;
      if (e.stream == 0 && upStride_) {
        name = upName_;
        stride = upStride_;
        offset = upOffset_;
        length = upBytes_;
      } else if (Buffer* b = buffers_.find(s.buffer.value)) {
        storeBeforeDraw(*b);
        name = b->name;
        length = b->length;
      }
      if (!name) return false;
      const gl::AttributeType& a = *gl::attributeType(e.type);
      // The element's own offset counts towards the start, so a vertex is held only if this
      // element of it lies wholly inside the buffer. The smallest count over all elements becomes
      // the limit.
      std::uint32_t held = verticesIn(length, static_cast<std::uint64_t>(offset) + e.offset, a.size, stride);
      if (s.frequency & kStreamInstanceData) {
        // With a step of 4, 10 held elements serve 40 instances. The product is formed in 64 bits
        // and then cut to the 32-bit limit.
        std::uint64_t step = std::max<std::uint32_t>(1, s.frequency & 0x3FFFFFFF);
        c_->instanceLimit = static_cast<std::uint32_t>(std::min<std::uint64_t>(c_->instanceLimit, held * step));
      } else {
        c_->vertexLimit = std::min(c_->vertexLimit, held);
      }
      // glVertexAttribPointer records the buffer bound at that moment, so the bind has to come
      // before it for each element.
      issue(glBindBuffer, GL_ARRAY_BUFFER, name);
      issue(glVertexAttribPointer, location, a.components, a.type, GLboolean(a.normalized ? 1 : 0),
            static_cast<GLsizei>(stride), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset + e.offset)));
      GLuint divisor = s.frequency & kStreamInstanceData ? std::max<std::uint32_t>(1, s.frequency & 0x3FFFFFFF) : 0;
      issue(glVertexAttribDivisor, location, divisor);
      enabled |= 1u << location;
    }
    for (std::uint32_t l = 0; l < kAttributeLocations; ++l) {
      // Locations that an earlier declaration used and this one does not are switched off, or the
      // draw would still fetch from their old buffers.
      bool want = enabled >> l & 1, have = c_->enabledAttributes >> l & 1;
      if (want && !have) issue(glEnableVertexAttribArray, l);
      if (!want && have) issue(glDisableVertexAttribArray, l);
    }
    c_->enabledAttributes = enabled;
    Buffer* ib = buffers_.find(indices_.value);
    if (ib) storeBeforeDraw(*ib);
    // The vertex array keeps this binding, so it holds for later draws until the input is dirty
    // again.
    issue(glBindBuffer, GL_ELEMENT_ARRAY_BUFFER, ib ? ib->name : 0u);
    c_->inputReady = true;
    return true;
  }

  Result refuse(const char* what) {
    // The flag is never cleared, so a device writes this message once, while each refusal still
    // returns its error.
    if (!refusedDraw_) report("a draw refused: %s (further refusals are not reported)", what);
    refusedDraw_ = true;
    return ERR_INVALIDCALL;
  }

  // Every index of the draw, moved by the base vertex, names a vertex the streams hold.
  bool indicesInRange(Buffer& ib, std::int32_t baseVertex, std::uint32_t first, std::uint32_t count) {
    // The range of the whole buffer is found once after a write and tried first. The base vertex
    // is added in 64 bits: indices 0 to 99 with base 10 need a limit of at least 110, and base -3
    // fails because 0 - 3 lies below the first vertex.
    if (!ib.rangeKnown) {
      indexRange(ib, 0, ib.length / (ib.format == FMT_INDEX32 ? 4 : 2), &ib.minIndex, &ib.maxIndex);
      ib.rangeKnown = true;
    }
    auto fits = [&](std::uint32_t low, std::uint32_t high) {
      return static_cast<std::int64_t>(low) + baseVertex >= 0 &&
             static_cast<std::int64_t>(high) + baseVertex < static_cast<std::int64_t>(c_->vertexLimit);
    };
    if (fits(ib.minIndex, ib.maxIndex)) return true;
    // A miss is not final. Other parts of the buffer may hold larger indices meant for another
    // base vertex, so this draw's own stretch is scanned.
    std::uint32_t low, high;
    indexRange(ib, first, count, &low, &high);
    return fits(low, high);
  }

  bool prepareDraw() {
    // The order matters. Incomplete targets end the draw before anything else is sent; applyStates
    // gathers the alpha test that applyProgram sends; applyProgram settles the shadow units that
    // applySamplers needs. applyInput comes last and sets the limits the caller checks next.
    if (lost_ || (contextIndex() == kSharedContext && sharedLost_) || !applyTargets()) return false;
    applyViewport();
    applyStates();
    if (!applyProgram()) return false;
    applySamplers();
    uploadFile(vsF_, kBindVertexFloats);
    uploadFile(psF_, kBindPixelFloats);
    uploadFile(vsI_, kBindVertexInts);
    uploadFile(psI_, kBindPixelInts);
    uploadFile(vsB_, kBindVertexBools);
    uploadFile(psB_, kBindPixelBools);
    return applyInput();
  }

  // Not owned. It has to outlive the contexts, which name it when they let go.
  SDL_Window* window_;
  PresentParameters parameters_;
  std::unique_ptr<GlContext> context_;
  // The second context and whether it belongs to a lost share group; while
  // both exist each context is current without the window but to present.
  std::unique_ptr<GlContext> shared_;
  bool sharedLost_ = false;
  bool surfaceless_ = false;
  // Vertex-ring stores released while their context was current on another thread.
  std::vector<GLuint> stale_[kContexts];
  ContextState contexts_[kContexts];
  ContextState* c_ = &contexts_[kMainContext];
  mutable std::recursive_mutex mutex_;
  DeviceCaps caps_{};
  std::uint64_t calls_ = 0;
  // Set by a loss or by a reset that failed, and cleared only when a reset succeeds. Meanwhile
  // draws do nothing.
  bool lost_ = false;
  bool provoked_ = false;
  bool debugGroups_ = false;
  GLint maxSamples_ = 0;  // GL_MAX_SAMPLES

  HandleTable<Texture> textures_;
  HandleTable<Surface> surfaces_;
  HandleTable<Buffer> buffers_;
  HandleTable<Declaration> declarations_;
  HandleTable<Shader> shaders_;
  HandleTable<Query> queries_;
  HandleTable<Ring> rings_;
  std::unordered_map<std::uint64_t, Program> programs_;
  std::unordered_map<SamplerKey, GLuint, SamplerKeyHash> samplers_;
  SurfaceHandle backBuffer_;

  // The device's state as set.
  std::uint32_t rs_[kRenderStateSlots] = {};
  // Indexed by texture unit and not by sampler number; unitOf converts between them.
  std::uint32_t ss_[kUnits][kSamplerStateSlots] = {};
  TextureHandle samplerTextures_[kUnits];
  Stream streams_[kStreams];
  SurfaceHandle targets_[kMaxRenderTargets];
  SurfaceHandle depthStencil_;
  BufferHandle indices_;
  DeclarationHandle declaration_;
  ShaderHandle vs_, ps_;
  Viewport viewport_{};
  Rect scissor_{};
  RegisterFile<float> vsF_, psF_;
  RegisterFile<std::int32_t> vsI_, psI_, vsB_, psB_;
  GLint alphaTest_[4] = {};  // on, comparison, reference

  std::uint32_t upStride_ = 0, upOffset_ = 0;
  std::uint64_t upBytes_ = 0;  // the end of the draw's vertices in upName_
  GLuint upName_ = 0;
  bool refusedDraw_ = false;
  std::string shaderLog_;  // the last compile or link failure
  GLint ringAlign_ = 256;
};

}  // namespace

std::unique_ptr<Device> createGlDevice(const PresentParameters& parameters, const char** error) {
  // A null window passes through here and is refused by GlContext::create, which gives the reason.
  auto* window = static_cast<SDL_Window*>(platform::window::sdlWindow(parameters.window));
  auto device = std::make_unique<GlDevice>(window, parameters);
  // Opening is a separate step so that it can fail with a reason. The device is then destroyed
  // right here, and its destructor returns early if no context was made.
  if (!device->open(error)) return nullptr;
  return device;
}

}  // namespace platform::gpu
