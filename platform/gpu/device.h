#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/codes.h"

// The graphics device the renderer draws through: the operations it was
// written against (states, samplers, buffers, declarations and streams, draws,
// textures, targets, constants by register, queries, present, lost and reset),
// over OpenGL here and recorded call by call by the test fake.
//
// Every image is held top row first: row 0 of a texture, a target and a
// screen capture is the top of the picture, and texture v, viewports and
// scissor rectangles count from the top. Depth runs 0 to 1.
namespace platform::gpu {

// A resource is named by a 32-bit handle: an index into the device's table
// and a generation. A handle whose resource is gone names nothing: binding it
// binds nothing and every other use answers ERR_INVALIDCALL.
template <typename Tag>
struct Handle {
  std::uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(Handle a, Handle b) { return a.value == b.value; }
};
using TextureHandle = Handle<struct TextureTag>;
using SurfaceHandle = Handle<struct SurfaceTag>;
using BufferHandle = Handle<struct BufferTag>;
using DeclarationHandle = Handle<struct DeclarationTag>;
using ShaderHandle = Handle<struct ShaderTag>;
using QueryHandle = Handle<struct QueryTag>;
using RingHandle = Handle<struct RingTag>;

struct Viewport {
  std::uint32_t x, y, width, height;
  float minZ, maxZ;
};

struct Rect {
  std::int32_t left, top, right, bottom;
};

struct DisplayMode {
  std::uint32_t width, height, refreshRate;
  Format format;
};

struct PresentParameters {
  std::uint32_t width = 0, height = 0;
  std::uint32_t presentInterval = PRESENT_INTERVAL_DEFAULT;
  bool windowed = true;
  std::uintptr_t window = 0;  // the platform::window handle
};

struct SurfaceDesc {
  Format format;
  ResourceType type;
  std::uint32_t usage;
  Pool pool;
  MultisampleType multisample;
  std::uint32_t width, height;
};

struct LockedRect {
  std::int32_t pitch;
  void* bits;
};

// One input of a declaration; a list ends with stream 0xFF (kDeclEnd).
struct VertexElement {
  std::uint16_t stream;
  std::uint16_t offset;
  std::uint8_t type;  // DeclType
  std::uint8_t method;
  std::uint8_t usage;  // DeclUsage
  std::uint8_t usageIndex;
};
inline constexpr VertexElement kDeclEnd = {0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0};

struct DeviceCaps {
  std::uint32_t maxAnisotropy;
  bool mirrorOnce;  // TADDRESS_MIRRORONCE works as specified
  std::uint32_t maxTextureSize;
  bool blockCompression;  // DXT1, DXT3 and DXT5 textures can be made
};

class Device {
 public:
  virtual ~Device() = default;

  virtual const DeviceCaps& caps() const = 0;
  // The calls made to the driver so far, for statistics and benchmarks.
  virtual std::uint64_t callsIssued() const = 0;

  // Lost and reset. Present answers ERR_DEVICELOST once the device is lost;
  // the cooperative level then answers ERR_DEVICENOTRESET until a reset
  // succeeds. A reset refuses (ERR_INVALIDCALL) while any resource of the
  // default pool still exists, and puts every state back to its default.
  virtual Result testCooperativeLevel() = 0;
  virtual Result reset(const PresentParameters& parameters) = 0;
  virtual Result present() = 0;
  // Test hook: the device is lost at the next present, as after a driver reset.
  virtual void provokeContextLoss() = 0;

  // The device serves one thread at a time, the one that made it at first. A
  // thread that is to render next (holding the render lock) calls makeCurrent
  // after the one before it called releaseCurrent; false when it cannot.
  virtual bool makeCurrent() = 0;
  virtual void releaseCurrent() = 0;

  virtual Result beginScene() = 0;
  virtual Result endScene() = 0;
  virtual void beginEvent(const char* name) = 0;
  virtual void endEvent() = 0;

  // States.
  virtual Result setRenderState(RenderStateType state, std::uint32_t value) = 0;
  virtual Result getRenderState(RenderStateType state, std::uint32_t* value) = 0;
  virtual Result setSamplerState(std::uint32_t sampler, SamplerStateType type, std::uint32_t value) = 0;
  virtual Result setTexture(std::uint32_t sampler, TextureHandle texture) = 0;
  virtual Result setViewport(const Viewport& viewport) = 0;
  virtual Result getViewport(Viewport* viewport) = 0;
  virtual Result setScissorRect(const Rect& rect) = 0;

  // Constants by register: float and integer registers are four values each,
  // boolean registers one 32-bit value each. They survive program changes.
  virtual Result setVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) = 0;
  virtual Result setPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) = 0;
  virtual Result setVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;
  virtual Result setPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;
  virtual Result setVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;
  virtual Result setPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;

  // Programs: GLSL bodies written against the layer's prelude (prelude.h).
  virtual Result createVertexShader(const char* source, ShaderHandle* out) = 0;
  virtual Result createPixelShader(const char* source, ShaderHandle* out) = 0;
  virtual void release(ShaderHandle shader) = 0;
  virtual Result setVertexShader(ShaderHandle shader) = 0;
  virtual Result setPixelShader(ShaderHandle shader) = 0;
  // Checks now that a vertex and a pixel shader link, instead of at the first
  // draw with them; ERR_INVALIDCALL when they do not. A draw with shaders that
  // do not build is refused.
  virtual Result linkShaders(ShaderHandle vertex, ShaderHandle pixel) = 0;
  // The driver's message for the last shader that did not compile or the last
  // pair that did not link; empty when there was none.
  virtual const char* lastShaderLog() const = 0;

  // Geometry.
  virtual Result createVertexDeclaration(const VertexElement* elements, DeclarationHandle* out) = 0;
  virtual void release(DeclarationHandle declaration) = 0;
  virtual Result setVertexDeclaration(DeclarationHandle declaration) = 0;
  virtual Result createVertexBuffer(std::uint32_t length, std::uint32_t usage, Pool pool, BufferHandle* out) = 0;
  virtual Result createIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                   BufferHandle* out) = 0;
  virtual void release(BufferHandle buffer) = 0;
  // Size 0 locks from the offset to the end.
  virtual Result lock(BufferHandle buffer, std::uint32_t offset, std::uint32_t size, void** data,
                      std::uint32_t flags) = 0;
  virtual Result unlock(BufferHandle buffer) = 0;
  virtual Result setStreamSource(std::uint32_t stream, BufferHandle buffer, std::uint32_t offset,
                                 std::uint32_t stride) = 0;
  virtual Result setStreamSourceFreq(std::uint32_t stream, std::uint32_t setting) = 0;
  virtual Result setIndices(BufferHandle indices) = 0;

  virtual Result drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) = 0;
  virtual Result drawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                      std::uint32_t vertexCount, std::uint32_t startIndex,
                                      std::uint32_t primitiveCount) = 0;
  // Draws vertices from the caller's memory through stream 0, which is unbound afterwards.
  virtual Result drawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                 std::uint32_t stride) = 0;
  // A vertex ring for draws from the caller's memory: each draw copies its
  // vertices in after the previous draw's without waiting for the driver, and
  // a full ring starts again in a fresh store. It keeps nothing a later draw
  // needs, so it lives through a lost device with no help from its owner and
  // does not hold a reset back. A draw larger than the ring goes as drawPrimitiveUP.
  virtual Result createVertexRing(std::uint32_t bytes, RingHandle* out) = 0;
  virtual void release(RingHandle ring) = 0;
  // Draws through stream 0 like drawPrimitiveUP.
  virtual Result drawPrimitiveRing(RingHandle ring, PrimitiveType type, std::uint32_t primitiveCount,
                                   const void* vertices, std::uint32_t stride) = 0;

  // Textures, counted: creation gives one reference, addRef another, release
  // drops one and the last frees the texture. Level count 0 makes the whole mip chain.
  virtual Result createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                               Format format, Pool pool, TextureHandle* out) = 0;
  virtual Result createCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                                   Pool pool, TextureHandle* out) = 0;
  virtual void addRef(TextureHandle texture) = 0;
  virtual void release(TextureHandle texture) = 0;
  virtual std::uint32_t getLevelCount(TextureHandle texture) = 0;
  virtual Result getLevelDesc(TextureHandle texture, std::uint32_t level, SurfaceDesc* desc) = 0;
  // Loads one whole level (of one cube face) from rows in the texture's own
  // format, top row first; a block format's rows are rows of 4x4 blocks.
  virtual Result loadLevel(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                           std::uint32_t pitch) = 0;
  // The same, but a managed texture may keep the caller's rows instead of a
  // copy to make the level again after a lost context: they must stay as they
  // are until the texture is freed.
  virtual Result loadLevelShared(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                                 std::uint32_t pitch) = 0;

  // Surfaces: targets, depth buffers, texture levels and system-memory copies.
  // Surfaces are counted: each create or get adds a reference, release drops one.
  virtual Result createRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                    MultisampleType multisample, SurfaceHandle* out) = 0;
  virtual Result createDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                           MultisampleType multisample, SurfaceHandle* out) = 0;
  virtual Result createOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                             SurfaceHandle* out) = 0;
  virtual Result getSurfaceLevel(TextureHandle texture, CubeFace face, std::uint32_t level, SurfaceHandle* out) = 0;
  virtual Result getBackBuffer(SurfaceHandle* out) = 0;
  virtual void release(SurfaceHandle surface) = 0;
  virtual Result getSurfaceDesc(SurfaceHandle surface, SurfaceDesc* desc) = 0;
  // Only system-memory surfaces can be locked.
  virtual Result lockRect(SurfaceHandle surface, LockedRect* locked, std::uint32_t flags) = 0;
  virtual Result unlockRect(SurfaceHandle surface) = 0;
  virtual Result getRenderTargetData(SurfaceHandle target, SurfaceHandle systemMemory) = 0;
  // Null rectangles mean the whole surface.
  virtual Result stretchRect(SurfaceHandle source, const Rect* sourceRect, SurfaceHandle dest, const Rect* destRect,
                             TextureFilter filter) = 0;

  // An empty first slot draws into the depth-stencil surface alone; setting
  // a surface there brings a viewport over all of it.
  virtual Result setRenderTarget(std::uint32_t slot, SurfaceHandle surface) = 0;
  virtual Result getRenderTarget(std::uint32_t slot, SurfaceHandle* out) = 0;
  virtual Result setDepthStencilSurface(SurfaceHandle surface) = 0;
  virtual Result getDepthStencilSurface(SurfaceHandle* out) = 0;
  // Clears the viewport (within the scissor rectangle when the test is on).
  virtual Result clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) = 0;

  virtual Result createQuery(QueryType type, QueryHandle* out) = 0;
  virtual void release(QueryHandle query) = 0;
  virtual Result issueQuery(QueryHandle query, std::uint32_t flags) = 0;
  // NOT_READY until the answer is there; an occlusion query answers a 32-bit count.
  virtual Result getQueryData(QueryHandle query, void* data, std::uint32_t size, std::uint32_t flags) = 0;
};

// The adapter and the maker of devices.
class System {
 public:
  virtual ~System() = default;
  // behaviour: the creation flags the caller asks for; a device that cannot honour them fails.
  virtual Result createDevice(std::uint32_t behaviour, const PresentParameters& parameters,
                              std::unique_ptr<Device>* out) = 0;
  virtual Result getAdapterDisplayMode(DisplayMode* mode) = 0;
  virtual std::uint32_t getAdapterModeCount(Format format) = 0;
  virtual Result enumAdapterModes(Format format, std::uint32_t index, DisplayMode* mode) = 0;
  virtual Result checkDeviceType(Format displayFormat, Format backBufferFormat, bool windowed) = 0;
  virtual Result checkDeviceFormat(Format adapterFormat, std::uint32_t usage, ResourceType type, Format format) = 0;
  virtual Result checkDepthStencilMatch(Format adapterFormat, Format targetFormat, Format depthFormat) = 0;
};

// Behaviour flags of createDevice.
inline constexpr std::uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr std::uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr std::uint32_t kCreateMultithreaded = 0x4;

// The OpenGL system; video must be started (platform::window::initVideo).
std::unique_ptr<System> createGlSystem();

}  // namespace platform::gpu
