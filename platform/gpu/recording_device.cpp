/*
 * Stands in for a graphics device without drawing: calls are written down as text, and handles and
 * part of the state are kept in memory. script() queues results under an operation's name, and
 * answer() hands them out one per call before going back to the normal result. A typical method
 * logs, checks its arguments and then asks answer(), so a call refused early is logged but uses up
 * no scripted result. Textures and surfaces are counted by reference, and the back buffer made in
 * the constructor lives as long as the device. RecordingSystem creates these devices and can be
 * told which behaviours and formats to refuse.
 */
#include "platform/gpu/recording_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gpu/prelude.h"

namespace platform::gpu {

namespace {

// Maps two separate sampler ranges onto one array: pixel samplers come first and vertex samplers
// follow directly, so kVertexSamplerBase + 2 becomes kPixelSamplers + 2. A number in neither range
// gives -1, which callers must test before indexing.
int unitOf(std::uint32_t sampler) {
  if (sampler < kPixelSamplers) return static_cast<int>(sampler);
  if (sampler >= kVertexSamplerBase && sampler < kVertexSamplerBase + kVertexSamplers)
    return static_cast<int>(kPixelSamplers + sampler - kVertexSamplerBase);
  return -1;
}

// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0. memcpy does this
// without breaking the aliasing rules.
float floatOf(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Writes {1 0.5 0} for three values and {} for null data. %g keeps six significant digits, so an
// integer such as 1234567 is logged as 1.23457e+06.
template <typename T>
std::string values(const T* data, std::uint32_t n) {
  std::string text = "{";
  for (std::uint32_t i = 0; data && i < n; ++i) {
    char v[32];
    std::snprintf(v, sizeof v, "%s%g", i ? " " : "", static_cast<double>(data[i]));
    text += v;
  }
  return text + "}";
}

// Decides which of the two surface creators accepts a format: createRenderTarget refuses these and
// createDepthStencilSurface takes nothing else.
bool isDepth(Format f) {
  return f == FMT_D16 || f == FMT_D24S8 || f == FMT_D24X8 || f == FMT_D32 || f == FMT_INTZ || f == FMT_RAWZ ||
         f == FMT_DF24 || f == FMT_DF16;
}

}  // namespace

// Sets up the state a caller finds on a new device: default states, the back buffer as target 0
// and a viewport covering it. The float register files hold four floats per register.
RecordingDevice::RecordingDevice(std::uint32_t width, std::uint32_t height)
    : vsF_(kVertexFloatRegisters * 4), psF_(kPixelFloatRegisters * 4) {
  for (std::uint32_t s = 0; s < kRenderStateSlots; ++s) rs_[s] = defaultRenderState(s);
  for (auto& unit : ss_)
    for (std::uint32_t s = 0; s < kSamplerStateSlots; ++s) unit[s] = defaultSamplerState(s);
  Resource back;
  back.desc = {FMT_A8R8G8B8, RTYPE_SURFACE, USAGE_RENDERTARGET, POOL_DEFAULT, MULTISAMPLE_NONE, width, height};
  // As the first entry in an empty table, the back buffer gets handle value 1.
  backBuffer_ = SurfaceHandle{surfaces_.add(back)};
  targets_[0] = backBuffer_;
  viewport_ = {0, 0, width, height, 0.0f, 1.0f};
}

// Results are added behind those already queued. Scripting "present" with an error and times 2
// makes the next two calls fail and the third answer normally.
void RecordingDevice::script(const std::string& operation, Result result, int times) {
  for (int i = 0; i < times; ++i) scripted_[operation].push_back(result);
}

// Text beyond 2047 characters is cut off, which can happen when a long run of constants is logged.
void RecordingDevice::log(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  calls_.emplace_back(text);
}

// Takes the oldest queued result for this operation. It wins over the normal one, whether that is
// a success or an error. The name must match the one given to script() exactly.
Result RecordingDevice::answer(const char* operation, Result normal) {
  auto it = scripted_.find(operation);
  if (it == scripted_.end() || it->second.empty()) return normal;
  Result r = it->second.front();
  it->second.pop_front();
  return r;
}

// Gives 0 for a sampler or state type outside the known ranges.
std::uint32_t RecordingDevice::samplerState(std::uint32_t sampler, SamplerStateType type) const {
  int unit = unitOf(sampler);
  return unit >= 0 && type < kSamplerStateSlots ? ss_[unit][type] : 0;
}

TextureHandle RecordingDevice::texture(std::uint32_t sampler) const {
  int unit = unitOf(sampler);
  return unit >= 0 ? samplerTextures_[unit] : TextureHandle{};
}

// One is subtracted for the device's own back buffer. Surfaces handed out for texture levels count
// while they are held; shaders, declarations and queries are left out.
std::uint32_t RecordingDevice::liveResources() const {
  return static_cast<std::uint32_t>(textures_.size() + surfaces_.size() - 1 + buffers_.size() + rings_.size());
}

Result RecordingDevice::testCooperativeLevel() {
  log("testCooperativeLevel()");
  // A lost device reports at once that it can be reset; there is no phase in which the caller has
  // to wait.
  return answer("testCooperativeLevel", lost_ ? ERR_DEVICENOTRESET : OK);
}

// Refuses while default-pool resources are alive, as Direct3D 9 does, so the caller must release
// them first. A refused or scripted failure changes nothing, and a lost device stays lost.
Result RecordingDevice::reset(const PresentParameters& p) {
  log("reset(%u, %u, %u, %d)", p.width, p.height, p.presentInterval, p.windowed ? 1 : 0);
  std::uint32_t live = 0;
  textures_.forEach([&live](std::uint32_t, Resource& r) { live += r.pool == POOL_DEFAULT; });
  surfaces_.forEach([&live, this](std::uint32_t h, Resource& r) {
    // Surfaces with an owner are views of a texture that is counted by itself, and the back buffer
    // belongs to the device, so neither blocks the reset.
    live += r.pool == POOL_DEFAULT && !r.owner && h != backBuffer_.value;
  });
  buffers_.forEach([&live](std::uint32_t, Resource& r) { live += r.pool == POOL_DEFAULT; });
  Result r = answer("reset", live ? ERR_INVALIDCALL : OK);
  if (r != OK) return r;
  lost_ = false;
  // The back buffer's entry is resized in place, so handles to it stay valid across the reset.
  surfaces_.find(backBuffer_.value)->desc.width = p.width;
  surfaces_.find(backBuffer_.value)->desc.height = p.height;
  for (std::uint32_t s = 0; s < kRenderStateSlots; ++s) rs_[s] = defaultRenderState(s);
  // Extra targets and the depth surface are unbound, so the caller has to bind them again after a
  // reset.
  for (auto& t : targets_) t = SurfaceHandle{};
  targets_[0] = backBuffer_;
  depthStencil_ = SurfaceHandle{};
  viewport_ = {0, 0, p.width, p.height, 0.0f, 1.0f};
  return OK;
}

Result RecordingDevice::present() {
  log("present()");
  // Loss shows here as ERR_DEVICELOST, while testCooperativeLevel answers ERR_DEVICENOTRESET for
  // the same state.
  return answer("present", lost_ ? ERR_DEVICELOST : OK);
}

// From here until a successful reset, present, getQueryData and testCooperativeLevel report the
// loss. Other calls keep answering as before.
void RecordingDevice::provokeContextLoss() {
  log("provokeContextLoss()");
  lost_ = true;
}

bool RecordingDevice::makeCurrent() {
  log("makeCurrent()");
  // Any scripted result other than OK turns into false.
  return answer("makeCurrent", OK) == OK;
}

void RecordingDevice::releaseCurrent() { log("releaseCurrent()"); }

Result RecordingDevice::beginScene() {
  log("beginScene()");
  return answer("beginScene", OK);
}

Result RecordingDevice::endScene() {
  log("endScene()");
  return answer("endScene", OK);
}

void RecordingDevice::beginEvent(const char* name) { log("beginEvent(%s)", name ? name : ""); }
void RecordingDevice::endEvent() { log("endEvent()"); }

// The call is logged before the range check, so a refused state still appears in the log.
Result RecordingDevice::setRenderState(RenderStateType state, std::uint32_t value) {
  log("setRenderState(%s, %u)", renderStateName(state), value);
  if (state >= kRenderStateSlots) return ERR_INVALIDCALL;
  // Stored before answer() is asked, so a scripted failure still leaves the new value readable
  // through getRenderState.
  rs_[state] = value;
  return answer("setRenderState", OK);
}

// Neither logged nor scriptable, so reading state back leaves the recorded calls undisturbed.
Result RecordingDevice::getRenderState(RenderStateType state, std::uint32_t* value) {
  if (state >= kRenderStateSlots || !value) return ERR_INVALIDCALL;
  *value = rs_[state];
  return OK;
}

Result RecordingDevice::setSamplerState(std::uint32_t sampler, SamplerStateType type, std::uint32_t value) {
  // The bias travels as the bits of a float. Logged as a number it reads -0.5 instead of
  // 3204448256.
  if (type == SAMP_MIPMAPLODBIAS)
    log("setSamplerState(%u, %s, %g)", sampler, samplerStateName(type), static_cast<double>(floatOf(value)));
  else
    log("setSamplerState(%u, %s, %u)", sampler, samplerStateName(type), value);
  int unit = unitOf(sampler);
  if (unit < 0 || type >= kSamplerStateSlots) return ERR_INVALIDCALL;
  ss_[unit][type] = value;
  return answer("setSamplerState", OK);
}

Result RecordingDevice::setTexture(std::uint32_t sampler, TextureHandle texture) {
  log("setTexture(%u, %u)", sampler, texture.value);
  int unit = unitOf(sampler);
  if (unit < 0) return ERR_INVALIDCALL;
  // A handle that finds no live texture is recorded as no texture, and the call still gets its
  // normal OK.
  samplerTextures_[unit] = textures_.find(texture.value) ? texture : TextureHandle{};
  return answer("setTexture", OK);
}

Result RecordingDevice::setViewport(const Viewport& v) {
  log("setViewport(%u, %u, %u, %u, %g, %g)", v.x, v.y, v.width, v.height, static_cast<double>(v.minZ),
      static_cast<double>(v.maxZ));
  // Kept exactly as given, with no clipping to the current target.
  viewport_ = v;
  return answer("setViewport", OK);
}

Result RecordingDevice::getViewport(Viewport* v) {
  if (!v) return ERR_INVALIDCALL;
  *v = viewport_;
  return OK;
}

// The rectangle goes into the log alone; no copy is kept.
Result RecordingDevice::setScissorRect(const Rect& r) {
  log("setScissorRect(%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
  return answer("setScissorRect", OK);
}

Result RecordingDevice::setVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  log("setVertexShaderConstantF(%u, %s, %u)", start, values(data, count * 4).c_str(), count);
  // Comparing count with the room left avoids a sum that could wrap. With 256 registers, start 250
  // allows a count of 6 and refuses 7.
  if (start > kVertexFloatRegisters || count > kVertexFloatRegisters - start) return ERR_INVALIDCALL;
  // A register is 4 floats or 16 bytes, so register 10 starts at float 40. The test on count
  // matters when start is 256 and count 0, which passes the check above but has no element to take
  // the address of.
  if (count) std::memcpy(&vsF_[start * 4], data, count * 16);
  return answer("setVertexShaderConstantF", OK);
}

Result RecordingDevice::setPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  log("setPixelShaderConstantF(%u, %s, %u)", start, values(data, count * 4).c_str(), count);
  // The same check against the smaller pixel file of 224 registers: start 220 takes 4 and refuses
  // 5.
  if (start > kPixelFloatRegisters || count > kPixelFloatRegisters - start) return ERR_INVALIDCALL;
  if (count) std::memcpy(&psF_[start * 4], data, count * 16);
  return answer("setPixelShaderConstantF", OK);
}

// Integer registers are logged and range-checked but not stored. Each has four components, hence
// count * 4 in the log.
Result RecordingDevice::setVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  log("setVertexShaderConstantI(%u, %s, %u)", start, values(data, count * 4).c_str(), count);
  return answer("setVertexShaderConstantI", start + count <= kIntRegisters ? OK : ERR_INVALIDCALL);
}

Result RecordingDevice::setPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  log("setPixelShaderConstantI(%u, %s, %u)", start, values(data, count * 4).c_str(), count);
  return answer("setPixelShaderConstantI", start + count <= kIntRegisters ? OK : ERR_INVALIDCALL);
}

Result RecordingDevice::setVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  // A bool register is a single value, so count is not multiplied by four as it is for the other
  // register kinds.
  log("setVertexShaderConstantB(%u, %s, %u)", start, values(data, count).c_str(), count);
  return answer("setVertexShaderConstantB", start + count <= kBoolRegisters ? OK : ERR_INVALIDCALL);
}

Result RecordingDevice::setPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  log("setPixelShaderConstantB(%u, %s, %u)", start, values(data, count).c_str(), count);
  return answer("setPixelShaderConstantB", start + count <= kBoolRegisters ? OK : ERR_INVALIDCALL);
}

// The source is tested for null but neither compiled nor kept. Vertex and pixel shaders take their
// numbers from one counter, so a number in the log names one shader of either stage.
Result RecordingDevice::createVertexShader(const char* source, ShaderHandle* out) {
  log("createVertexShader()");
  Result r = answer("createVertexShader", source && out ? OK : ERR_INVALIDCALL);
  if (r == OK) *out = ShaderHandle{++nextShader_};
  return r;
}

Result RecordingDevice::createPixelShader(const char* source, ShaderHandle* out) {
  log("createPixelShader()");
  Result r = answer("createPixelShader", source && out ? OK : ERR_INVALIDCALL);
  if (r == OK) *out = ShaderHandle{++nextShader_};
  return r;
}

// There is no shader table, so nothing is freed and the number is not given out again.
void RecordingDevice::release(ShaderHandle shader) { log("releaseShader(%u)", shader.value); }

Result RecordingDevice::setVertexShader(ShaderHandle shader) {
  log("setVertexShader(%u)", shader.value);
  return answer("setVertexShader", OK);
}

Result RecordingDevice::setPixelShader(ShaderHandle shader) {
  log("setPixelShader(%u)", shader.value);
  return answer("setPixelShader", OK);
}

Result RecordingDevice::linkShaders(ShaderHandle vertex, ShaderHandle pixel) {
  log("linkShaders(%u, %u)", vertex.value, pixel.value);
  // Both handles must be non-null; whether they were released earlier is not looked at.
  return answer("linkShaders", vertex && pixel ? OK : ERR_INVALIDCALL);
}

// Writes the elements out as {stream offset type usage usageIndex} in the log. The array must end
// with an element whose stream is 0xFF, since nothing else stops the loop.
Result RecordingDevice::createVertexDeclaration(const VertexElement* elements, DeclarationHandle* out) {
  std::string text;
  for (std::uint32_t i = 0; elements && elements[i].stream != 0xFF; ++i) {
    char e[64];
    const VertexElement& v = elements[i];
    std::snprintf(e, sizeof e, "%s{%u %u %u %u %u}", i ? " " : "", v.stream, v.offset, v.type, v.usage, v.usageIndex);
    text += e;
  }
  log("createVertexDeclaration(%s)", text.c_str());
  Result r = answer("createVertexDeclaration", elements && out ? OK : ERR_INVALIDCALL);
  // The stored 0 is a filler; the table serves to give out handles and notice their release.
  if (r == OK) *out = DeclarationHandle{declarations_.add(0)};
  return r;
}

void RecordingDevice::release(DeclarationHandle declaration) {
  log("releaseDeclaration(%u)", declaration.value);
  // Removing a handle that is no longer live does nothing, so a second release is just logged.
  declarations_.remove(declaration.value);
}

Result RecordingDevice::setVertexDeclaration(DeclarationHandle declaration) {
  log("setVertexDeclaration(%u)", declaration.value);
  return answer("setVertexDeclaration", OK);
}

// Common part of both buffer creators. The operation name is passed along so that vertex and index
// buffers can be scripted separately.
Result RecordingDevice::makeBuffer(const char* operation, std::uint32_t length, Pool pool, BufferHandle* out) {
  Result r = answer(operation, out && length ? OK : ERR_INVALIDCALL);
  if (r != OK) return r;
  Resource b;
  b.pool = pool;
  // resize fills the new memory with zeros, so a first lock reads zeros.
  b.memory.resize(length);
  *out = BufferHandle{buffers_.add(std::move(b))};
  return OK;
}

Result RecordingDevice::createVertexBuffer(std::uint32_t length, std::uint32_t usage, Pool pool, BufferHandle* out) {
  log("createVertexBuffer(%u, 0x%x, %u)", length, usage, pool);
  return makeBuffer("createVertexBuffer", length, pool, out);
}

Result RecordingDevice::createIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                          BufferHandle* out) {
  log("createIndexBuffer(%u, 0x%x, %u, %u)", length, usage, format, pool);
  // This refusal comes before answer(), so a result scripted for createIndexBuffer stays queued
  // for the next call.
  if (format != FMT_INDEX16 && format != FMT_INDEX32) return ERR_INVALIDCALL;
  return makeBuffer("createIndexBuffer", length, pool, out);
}

void RecordingDevice::release(BufferHandle buffer) {
  log("releaseBuffer(%u)", buffer.value);
  buffers_.remove(buffer.value);
}

Result RecordingDevice::lock(BufferHandle buffer, std::uint32_t offset, std::uint32_t size, void** data,
                             std::uint32_t flags) {
  log("lock(%u, %u, %u, 0x%x)", buffer.value, offset, size, flags);
  Resource* b = buffers_.find(buffer.value);
  // Checks offset first so that the subtraction cannot wrap. In a buffer of 100 bytes, offset 60
  // allows a size of 40 and refuses 41. A size of 0 is taken literally and does not mean the whole
  // buffer.
  if (!b || !data || offset > b->memory.size() || size > b->memory.size() - offset) return ERR_INVALIDCALL;
  Result r = answer("lock", OK);
  // The pointer leads into the buffer's own memory, so writes stay there for later locks, and it
  // must not be used after the buffer is released.
  if (r == OK) *data = b->memory.data() + offset;
  return r;
}

Result RecordingDevice::unlock(BufferHandle buffer) {
  log("unlock(%u)", buffer.value);
  // Needs a live buffer, but does not track whether it was locked.
  return answer("unlock", buffers_.find(buffer.value) ? OK : ERR_INVALIDCALL);
}

// Stream, frequency and index bindings exist in the log alone. The buffer handle is not looked up,
// so the normal answer is OK for any value.
Result RecordingDevice::setStreamSource(std::uint32_t stream, BufferHandle buffer, std::uint32_t offset,
                                        std::uint32_t stride) {
  log("setStreamSource(%u, %u, %u, %u)", stream, buffer.value, offset, stride);
  return answer("setStreamSource", OK);
}

Result RecordingDevice::setStreamSourceFreq(std::uint32_t stream, std::uint32_t setting) {
  log("setStreamSourceFreq(%u, 0x%x)", stream, setting);
  return answer("setStreamSourceFreq", OK);
}

Result RecordingDevice::setIndices(BufferHandle indices) {
  log("setIndices(%u)", indices.value);
  return answer("setIndices", OK);
}

// Draws take no account of what is bound; the log line and the answer are their whole effect.
Result RecordingDevice::drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
  log("drawPrimitive(%u, %u, %u)", type, startVertex, primitiveCount);
  return answer("drawPrimitive", OK);
}

Result RecordingDevice::drawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                             std::uint32_t vertexCount, std::uint32_t startIndex,
                                             std::uint32_t primitiveCount) {
  log("drawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex, vertexCount, startIndex,
      primitiveCount);
  return answer("drawIndexedPrimitive", OK);
}

Result RecordingDevice::drawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                        std::uint32_t stride) {
  log("drawPrimitiveUP(%u, %u, %u)", type, primitiveCount, stride);
  // Kept before the arguments are judged, so lastVertices_ belongs to the latest call even when
  // that call fails.
  keepVertices(type, primitiveCount, vertices, stride);
  return answer("drawPrimitiveUP", vertices && stride ? OK : ERR_INVALIDCALL);
}

Result RecordingDevice::createVertexRing(std::uint32_t bytes, RingHandle* out) {
  log("createVertexRing(%u)", bytes);
  if (!out || bytes == 0) return ERR_INVALIDCALL;
  if (Result r = answer("createVertexRing", OK); r != OK) return r;
  *out = RingHandle{rings_.add(static_cast<int>(bytes))};
  return OK;
}

void RecordingDevice::release(RingHandle ring) {
  log("releaseRing(%u)", ring.value);
  rings_.remove(ring.value);
}

Result RecordingDevice::drawPrimitiveRing(RingHandle ring, PrimitiveType type, std::uint32_t primitiveCount,
                                          const void* vertices, std::uint32_t stride) {
  log("drawPrimitiveRing(%u, %u, %u)", type, primitiveCount, stride);
  keepVertices(type, primitiveCount, vertices, stride);
  // Besides vertices and a stride this needs a live ring. The data is not measured against the
  // ring's size.
  return answer("drawPrimitiveRing", rings_.find(ring.value) && vertices && stride ? OK : ERR_INVALIDCALL);
}

// Copies the vertex bytes of a draw, because the caller's memory may be gone once the call
// returns. Two triangles as a strip with a stride of 20 give 4 vertices and 80 bytes.
void RecordingDevice::keepVertices(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                   std::uint32_t stride) {
  // Cleared first, so a draw with null vertices leaves an empty record instead of the previous
  // draw's bytes.
  lastVertices_.clear();
  if (!vertices) return;
  std::uint32_t count = 0;
  switch (type) {
    case PT_POINTLIST: count = primitiveCount; break;
    case PT_LINELIST: count = primitiveCount * 2; break;
    // No primitives means no vertices; the plain formula would read one vertex from the caller.
    case PT_LINESTRIP: count = primitiveCount ? primitiveCount + 1 : 0; break;
    case PT_TRIANGLELIST: count = primitiveCount * 3; break;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: count = primitiveCount ? primitiveCount + 2 : 0; break;
    // An unknown type leaves the count at 0, and nothing is read.
    default: break;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(vertices);
  // Widened before multiplying so that the byte count is not computed in 32 bits. The caller must
  // supply at least this many bytes.
  lastVertices_.assign(bytes, bytes + static_cast<std::size_t>(count) * stride);
}

// Common part of 2D and cube textures. Pixels are not stored; a texture here is its description,
// its reference count and a table of level surfaces.
Result RecordingDevice::makeTexture(const char* operation, bool cube, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                                    TextureHandle* out) {
  Result r = answer(operation, out && width && height ? OK : ERR_INVALIDCALL);
  if (r != OK) return r;
  Resource t;
  t.pool = pool;
  t.cube = cube;
  std::uint32_t chain = 1;
  // Halves the longer side until it reaches 1: 256 x 64 gives 9 levels.
  for (std::uint32_t m = std::max(width, height); m > 1; m >>= 1) ++chain;
  // Zero levels asks for the full chain, and a larger request is cut to it, so 20 becomes 9 for a
  // 256 x 64 texture.
  t.levels = levels ? std::min(levels, chain) : chain;
  t.desc = {format, RTYPE_SURFACE, usage, pool, MULTISAMPLE_NONE, width, height};
  // One slot per face and level, where 0 means that no surface has been handed out yet. A cube
  // with 9 levels has 54 slots.
  t.views.assign((cube ? 6 : 1) * t.levels, 0);
  *out = TextureHandle{textures_.add(std::move(t))};
  return OK;
}

Result RecordingDevice::createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                      std::uint32_t usage, Format format, Pool pool, TextureHandle* out) {
  log("createTexture(%u, %u, %u, 0x%x, %u, %u)", width, height, levels, usage, format, pool);
  return makeTexture("createTexture", false, width, height, levels, usage, format, pool, out);
}

Result RecordingDevice::createCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                          Format format, Pool pool, TextureHandle* out) {
  log("createCubeTexture(%u, %u, 0x%x, %u, %u)", edge, levels, usage, format, pool);
  return makeTexture("createCubeTexture", true, edge, edge, levels, usage, format, pool, out);
}

void RecordingDevice::addRef(TextureHandle texture) {
  log("addRefTexture(%u)", texture.value);
  // Each extra reference needs its own release; a handle that is not live is ignored.
  if (Resource* t = textures_.find(texture.value)) ++t->refs;
}

void RecordingDevice::release(TextureHandle texture) {
  log("releaseTexture(%u)", texture.value);
  Resource* t = textures_.find(texture.value);
  // The entry goes with its last reference, after which the handle finds nothing. Level surfaces
  // still held stay in the surface table.
  if (t && --t->refs == 0) textures_.remove(texture.value);
}

std::uint32_t RecordingDevice::getLevelCount(TextureHandle texture) {
  Resource* t = textures_.find(texture.value);
  // A texture has at least one level, so 0 means the handle is not live.
  return t ? t->levels : 0;
}

Result RecordingDevice::getLevelDesc(TextureHandle texture, std::uint32_t level, SurfaceDesc* desc) {
  Resource* t = textures_.find(texture.value);
  if (!t || !desc || level >= t->levels) return ERR_INVALIDCALL;
  *desc = t->desc;
  // Halved once per level but never below 1: level 7 of a 256 x 64 texture is 2 x 1.
  desc->width = std::max<std::uint32_t>(1, desc->width >> level);
  desc->height = std::max<std::uint32_t>(1, desc->height >> level);
  return OK;
}

Result RecordingDevice::loadLevel(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                                  std::uint32_t pitch) {
  log("loadLevel(%u, %u, %u, %u)", texture.value, face, level, pitch);
  Resource* t = textures_.find(texture.value);
  // The data is checked for null and then dropped. The face appears in the log but is not
  // range-checked.
  return answer("loadLevel", t && data && level < t->levels ? OK : ERR_INVALIDCALL);
}

Result RecordingDevice::loadLevelShared(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                                  std::uint32_t pitch) {
  log("loadLevelShared(%u, %u, %u, %u)", texture.value, face, level, pitch);
  Resource* t = textures_.find(texture.value);
  // Same conditions as loadLevel, under a name of its own, so each path can be scripted and told
  // apart in the log.
  return answer("loadLevelShared", t && data && level < t->levels ? OK : ERR_INVALIDCALL);
}

// Common part of the three surface creators, which differ in the description they pass and the
// name they are scripted under.
Result RecordingDevice::makeSurface(const char* operation, SurfaceDesc desc, SurfaceHandle* out) {
  Result r = answer(operation, out && desc.width && desc.height ? OK : ERR_INVALIDCALL);
  if (r != OK) return r;
  Resource s;
  s.pool = desc.pool;
  s.desc = desc;
  // System-memory surfaces alone get pixels, at 4 bytes each whatever the format. Having memory is
  // what makes lockRect work.
  if (desc.pool == POOL_SYSTEMMEM) s.memory.resize(static_cast<std::size_t>(desc.width) * desc.height * 4);
  *out = SurfaceHandle{surfaces_.add(std::move(s))};
  return OK;
}

Result RecordingDevice::createRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                           MultisampleType multisample, SurfaceHandle* out) {
  log("createRenderTarget(%u, %u, %u, %u)", width, height, format, multisample);
  // Checked ahead of answer(), so a wrong kind of format fails regardless of the script.
  if (isDepth(format)) return ERR_INVALIDCALL;
  return makeSurface("createRenderTarget",
                     {format, RTYPE_SURFACE, USAGE_RENDERTARGET, POOL_DEFAULT, multisample, width, height}, out);
}

Result RecordingDevice::createDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                                  MultisampleType multisample, SurfaceHandle* out) {
  log("createDepthStencilSurface(%u, %u, %u, %u)", width, height, format, multisample);
  if (!isDepth(format)) return ERR_INVALIDCALL;
  return makeSurface("createDepthStencilSurface",
                     {format, RTYPE_SURFACE, USAGE_DEPTHSTENCIL, POOL_DEFAULT, multisample, width, height}, out);
}

Result RecordingDevice::createOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format,
                                                    Pool pool, SurfaceHandle* out) {
  log("createOffscreenPlainSurface(%u, %u, %u, %u)", width, height, format, pool);
  // The caller's pool decides whether the surface can be locked; with POOL_DEFAULT it has no
  // memory.
  return makeSurface("createOffscreenPlainSurface",
                     {format, RTYPE_SURFACE, 0, pool, MULTISAMPLE_NONE, width, height}, out);
}

// Hands out one surface per face and level. Asking again while it is held returns the same handle
// with one more reference, so callers can compare handles and must release once per call.
Result RecordingDevice::getSurfaceLevel(TextureHandle texture, CubeFace face, std::uint32_t level,
                                        SurfaceHandle* out) {
  log("getSurfaceLevel(%u, %u, %u)", texture.value, face, level);
  Resource* t = textures_.find(texture.value);
  // A plain texture has face 0 alone. This limit keeps the index below inside the views table.
  if (!t || !out || level >= t->levels || face >= (t->cube ? 6u : 1u)) return ERR_INVALIDCALL;
  Result r = answer("getSurfaceLevel", OK);
  if (r != OK) return r;
  // Levels of one face lie next to each other: with 9 levels, face 2 level 3 is slot 21. The
  // reference stays valid through the add below, which changes the surface table and not the
  // texture.
  std::uint32_t& view = t->views[face * t->levels + level];
  // An unused slot holds 0, which the table never finds, so a new surface is made.
  if (Resource* existing = surfaces_.find(view)) {
    ++existing->refs;
    *out = SurfaceHandle{view};
    return OK;
  }
  Resource s;
  s.pool = t->pool;
  s.desc = t->desc;
  s.desc.width = std::max<std::uint32_t>(1, s.desc.width >> level);
  s.desc.height = std::max<std::uint32_t>(1, s.desc.height >> level);
  // Owner, face and level let release() find the slot again, and the owner keeps reset() from
  // counting the surface twice.
  s.owner = texture;
  s.face = face;
  s.level = level;
  view = surfaces_.add(std::move(s));
  *out = SurfaceHandle{view};
  return OK;
}

Result RecordingDevice::getBackBuffer(SurfaceHandle* out) {
  log("getBackBuffer()");
  if (!out) return ERR_INVALIDCALL;
  Result r = answer("getBackBuffer", OK);
  if (r != OK) return r;
  // Each successful call adds a reference that the caller must release.
  ++surfaces_.find(backBuffer_.value)->refs;
  *out = backBuffer_;
  return OK;
}

void RecordingDevice::release(SurfaceHandle surface) {
  log("releaseSurface(%u)", surface.value);
  Resource* s = surfaces_.find(surface.value);
  // The order matters. An unknown handle is ignored, the back buffer's last reference is refused
  // before it is taken away, and otherwise the count drops and the surface stays while any
  // reference is left.
  if (!s || (surface == backBuffer_ && s->refs == 1) || --s->refs > 0) return;
  // Empties the texture's slot so that the next getSurfaceLevel makes a new surface. Nothing is
  // found here for a surface without an owner, or when its texture was released first.
  if (Resource* t = textures_.find(s->owner.value)) t->views[s->face * t->levels + s->level] = 0;
  surfaces_.remove(surface.value);
}

Result RecordingDevice::getSurfaceDesc(SurfaceHandle surface, SurfaceDesc* desc) {
  Resource* s = surfaces_.find(surface.value);
  if (!s || !desc) return ERR_INVALIDCALL;
  *desc = s->desc;
  return OK;
}

Result RecordingDevice::lockRect(SurfaceHandle surface, LockedRect* locked, std::uint32_t flags) {
  log("lockRect(%u, 0x%x)", surface.value, flags);
  Resource* s = surfaces_.find(surface.value);
  // Surfaces without memory, such as render targets, cannot be locked.
  if (!s || !locked || s->memory.empty()) return ERR_INVALIDCALL;
  Result r = answer("lockRect", OK);
  // The pitch is 4 bytes per pixel with no padding, so a width of 640 gives 2560. The pointer is
  // good as long as the surface lives.
  if (r == OK) *locked = {static_cast<std::int32_t>(s->desc.width * 4), s->memory.data()};
  return r;
}

Result RecordingDevice::unlockRect(SurfaceHandle surface) {
  log("unlockRect(%u)", surface.value);
  return answer("unlockRect", surfaces_.find(surface.value) ? OK : ERR_INVALIDCALL);
}

Result RecordingDevice::getRenderTargetData(SurfaceHandle target, SurfaceHandle systemMemory) {
  log("getRenderTargetData(%u, %u)", target.value, systemMemory.value);
  // No pixels are copied: the system-memory surface keeps its contents, and neither handle is
  // looked up.
  return answer("getRenderTargetData", OK);
}

Result RecordingDevice::stretchRect(SurfaceHandle source, const Rect* s, SurfaceHandle dest, const Rect* d,
                                    TextureFilter filter) {
  // A missing rectangle is logged as null, which keeps it apart from an empty one given as {0 0 0
  // 0}.
  char sr[64] = "null", dr[64] = "null";
  if (s) std::snprintf(sr, sizeof sr, "{%d %d %d %d}", s->left, s->top, s->right, s->bottom);
  if (d) std::snprintf(dr, sizeof dr, "{%d %d %d %d}", d->left, d->top, d->right, d->bottom);
  log("stretchRect(%u, %s, %u, %s, %u)", source.value, sr, dest.value, dr, filter);
  return answer("stretchRect", OK);
}

// Binding adds no reference, so a target can be released while bound; getRenderTarget then finds
// nothing.
Result RecordingDevice::setRenderTarget(std::uint32_t slot, SurfaceHandle surface) {
  log("setRenderTarget(%u, %u)", slot, surface.value);
  if (slot >= kMaxRenderTargets) return ERR_INVALIDCALL;
  Result r = answer("setRenderTarget", OK);
  if (r != OK) return r;
  targets_[slot] = surface;
  // Changing target 0 sets the viewport to the whole surface, as in Direct3D 9, so a viewport of
  // the caller's own must be set afterwards. Other slots, and a handle that finds no surface,
  // leave it alone.
  if (Resource* s = surfaces_.find(surface.value); s && slot == 0)
    viewport_ = {0, 0, s->desc.width, s->desc.height, 0.0f, 1.0f};
  return OK;
}

Result RecordingDevice::getRenderTarget(std::uint32_t slot, SurfaceHandle* out) {
  log("getRenderTarget(%u)", slot);
  if (slot >= kMaxRenderTargets || !out) return ERR_INVALIDCALL;
  Resource* s = surfaces_.find(targets_[slot].value);
  // Covers both an empty slot and a surface released while bound.
  if (!s) return ERR_NOTAVAILABLE;
  // The caller receives a reference of its own and has to release it.
  ++s->refs;
  *out = targets_[slot];
  return OK;
}

Result RecordingDevice::setDepthStencilSurface(SurfaceHandle surface) {
  log("setDepthStencilSurface(%u)", surface.value);
  Result r = answer("setDepthStencilSurface", OK);
  // A scripted failure keeps the previous depth surface. The viewport is not touched, unlike with
  // target 0.
  if (r == OK) depthStencil_ = surface;
  return r;
}

Result RecordingDevice::getDepthStencilSurface(SurfaceHandle* out) {
  log("getDepthStencilSurface()");
  if (!out) return ERR_INVALIDCALL;
  Resource* s = surfaces_.find(depthStencil_.value);
  // ERR_NOTAVAILABLE here means that no live depth surface is bound, a normal state after a reset.
  if (!s) return ERR_NOTAVAILABLE;
  ++s->refs;
  *out = depthStencil_;
  return OK;
}

Result RecordingDevice::clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) {
  log("clear(%u, 0x%08x, %g, %u)", flags, argb, static_cast<double>(z), stencil);
  // No surface contents change; the log line is the record of the clear.
  return answer("clear", OK);
}

Result RecordingDevice::createQuery(QueryType type, QueryHandle* out) {
  log("createQuery(%u)", type);
  Result r = answer("createQuery", out ? OK : ERR_INVALIDCALL);
  // As with declarations, the stored 0 is a filler and the handle is what counts.
  if (r == OK) *out = QueryHandle{queries_.add(0)};
  return r;
}

void RecordingDevice::release(QueryHandle query) {
  log("releaseQuery(%u)", query.value);
  queries_.remove(query.value);
}

Result RecordingDevice::issueQuery(QueryHandle query, std::uint32_t flags) {
  log("issueQuery(%u, %u)", query.value, flags);
  // The flags are logged without being interpreted, so a begin and an end are not paired up.
  return answer("issueQuery", queries_.find(query.value) ? OK : ERR_INVALIDCALL);
}

Result RecordingDevice::getQueryData(QueryHandle query, void* data, std::uint32_t size, std::uint32_t flags) {
  log("getQueryData(%u, %u, %u)", query.value, size, flags);
  if (!queries_.find(query.value)) return ERR_INVALIDCALL;
  Result r = answer("getQueryData", lost_ ? ERR_DEVICELOST : OK);
  // The same stored answer serves every query. It is copied when the caller's buffer is large
  // enough; otherwise the result is still OK and the data stays as it was.
  if (r == OK && data && size >= sizeof queryAnswer_) std::memcpy(data, &queryAnswer_, sizeof queryAnswer_);
  return r;
}

// The one test behind the three format checks below: a format is accepted unless it is listed.
bool RecordingSystem::refused(Format f) const {
  return std::find(refusedFormats.begin(), refusedFormats.end(), f) != refusedFormats.end();
}

Result RecordingSystem::createDevice(std::uint32_t behaviour, const PresentParameters& p,
                                     std::unique_ptr<Device>* out) {
  char text[96];
  std::snprintf(text, sizeof text, "createDevice(0x%x, %u, %u)", behaviour, p.width, p.height);
  // Noted before any check, so refused attempts show up too and a caller's series of tries can be
  // followed.
  calls.emplace_back(text);
  if (!out) return ERR_INVALIDCALL;
  // Listed behaviours fail and leave *out untouched, so a caller can be led through its fallback
  // settings.
  if (std::find(refusedBehaviours.begin(), refusedBehaviours.end(), behaviour) != refusedBehaviours.end())
    return ERR_NOTAVAILABLE;
  auto device = std::make_unique<RecordingDevice>(p.width, p.height);
  // Runs before the caller gets the device, so results can be scripted ahead of its first call.
  if (onCreate) onCreate(*device);
  *out = std::move(device);
  return OK;
}

Result RecordingSystem::getAdapterDisplayMode(DisplayMode* mode) {
  if (!mode) return ERR_INVALIDCALL;
  *mode = desktop;
  return OK;
}

std::uint32_t RecordingSystem::getAdapterModeCount(Format format) {
  // The modes are offered under this one format, as GlSystem does.
  return format == FMT_X8R8G8B8 ? static_cast<std::uint32_t>(modes.size()) : 0;
}

Result RecordingSystem::enumAdapterModes(Format format, std::uint32_t index, DisplayMode* mode) {
  // Another format counts 0 modes, so every index is refused and modes[index] stays in range.
  if (!mode || index >= getAdapterModeCount(format)) return ERR_INVALIDCALL;
  *mode = modes[index];
  return OK;
}

Result RecordingSystem::checkDeviceType(Format displayFormat, Format backBufferFormat, bool) {
  return refused(displayFormat) || refused(backBufferFormat) ? ERR_NOTAVAILABLE : OK;
}

// Usage and resource type play no part: a format is refused for everything or for nothing.
Result RecordingSystem::checkDeviceFormat(Format adapterFormat, std::uint32_t, ResourceType, Format format) {
  return refused(adapterFormat) || refused(format) ? ERR_NOTAVAILABLE : OK;
}

Result RecordingSystem::checkDepthStencilMatch(Format adapterFormat, Format targetFormat, Format depthFormat) {
  // One refused format among the three is enough to reject the combination.
  return refused(adapterFormat) || refused(targetFormat) || refused(depthFormat) ? ERR_NOTAVAILABLE : OK;
}

}  // namespace platform::gpu
