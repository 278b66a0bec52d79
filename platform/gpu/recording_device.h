/*
 * Lets rendering code run in tests without a GPU: the code drives the Device and System interfaces
 * as usual, while the test holds the concrete classes and reads back what happened. A test first
 * queues failures by operation name, then runs the code, then compares the log and the kept state.
 * Resources live in tables private to one device, so a handle has meaning only with the device
 * that gave it out. The system half makes the devices and has its own log and settings, which are
 * plain public members to be filled in before the code under test asks for them.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/handle_table.h"

// The test fake of the device: every call is logged as one line of text
// ("setRenderState(CULLMODE, 2)"), the state set is kept for inspection, and
// any operation can be told to fail. Resources behave as on the real device:
// handles, locks that return memory, counted surfaces, the default pool that
// must be released before a reset.
namespace platform::gpu {

class RecordingDevice final : public Device {
 public:
  // Both parameters have defaults, so this is also the default constructor; explicit keeps a bare
  // number from turning into a device. The default size is the same as the one mode
  // RecordingSystem lists, so the two agree unless a test changes either.
  explicit RecordingDevice(std::uint32_t width = 640, std::uint32_t height = 480);

  // This is a reference to the live log, not a snapshot: later calls lengthen it and clearCalls
  // empties it. Copy it to compare the log before and after a step.
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // The next `times` calls of the operation (its name as logged) answer `result`.
  void script(const std::string& operation, Result result, int times = 1);
  // What an ended occlusion query counts.
  void setQueryAnswer(std::uint32_t samples) { queryAnswer_ = samples; }

  // The state is used directly as an index, so it must be below kRenderStateSlots. Reading it here
  // adds no line to the log, unlike going through getRenderState, so a check does not disturb the
  // calls being checked.
  std::uint32_t renderState(RenderStateType state) const { return rs_[state]; }
  std::uint32_t samplerState(std::uint32_t sampler, SamplerStateType type) const;
  TextureHandle texture(std::uint32_t sampler) const;
  // Registers are four floats wide, so register 5 starts at element 20 of this array. The pointer
  // goes straight into the vector and holds only while that vector keeps its size.
  const float* vertexConstantsF() const { return vsF_.data(); }
  const float* pixelConstantsF() const { return psF_.data(); }
  std::uint32_t liveResources() const;

  const DeviceCaps& caps() const override { return caps_; }
  // The count is the length of the log, so clearCalls sets it back to zero. A difference taken
  // across a clear is meaningless: 5 before and 2 after gives 2 - 5, which wraps to a huge
  // unsigned number.
  std::uint64_t callsIssued() const override { return calls_.size(); }
  Result testCooperativeLevel() override;
  Result reset(const PresentParameters& parameters) override;
  Result present() override;
  void provokeContextLoss() override;
  bool makeCurrent() override;
  void releaseCurrent() override;
  Result beginScene() override;
  Result endScene() override;
  void beginEvent(const char* name) override;
  void endEvent() override;
  Result setRenderState(RenderStateType state, std::uint32_t value) override;
  Result getRenderState(RenderStateType state, std::uint32_t* value) override;
  Result setSamplerState(std::uint32_t sampler, SamplerStateType type, std::uint32_t value) override;
  Result setTexture(std::uint32_t sampler, TextureHandle texture) override;
  Result setViewport(const Viewport& viewport) override;
  Result getViewport(Viewport* viewport) override;
  // No field holds the rectangle, so there is no getter for it and the log is where a test has to
  // look. The same goes for the current shaders, the vertex declaration, the streams and the
  // indices.
  Result setScissorRect(const Rect& rect) override;
  Result setVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
  Result setPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
  // Unlike the float constants, integer and boolean constants have no array in this class; a test
  // sees them only as logged calls.
  Result setVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result setPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result setVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result setPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result createVertexShader(const char* source, ShaderHandle* out) override;
  Result createPixelShader(const char* source, ShaderHandle* out) override;
  void release(ShaderHandle shader) override;
  Result setVertexShader(ShaderHandle shader) override;
  Result setPixelShader(ShaderHandle shader) override;
  Result linkShaders(ShaderHandle vertex, ShaderHandle pixel) override;
  // The pointer belongs to shaderLog_, so the next setShaderLog may leave it dangling; copy the
  // text to keep it.
  const char* lastShaderLog() const override { return shaderLog_.c_str(); }
  // What lastShaderLog answers after a scripted failure of a shader operation.
  void setShaderLog(const std::string& text) { shaderLog_ = text; }
  Result createVertexDeclaration(const VertexElement* elements, DeclarationHandle* out) override;
  void release(DeclarationHandle declaration) override;
  Result setVertexDeclaration(DeclarationHandle declaration) override;
  Result createVertexBuffer(std::uint32_t length, std::uint32_t usage, Pool pool, BufferHandle* out) override;
  Result createIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                           BufferHandle* out) override;
  void release(BufferHandle buffer) override;
  Result lock(BufferHandle buffer, std::uint32_t offset, std::uint32_t size, void** data,
              std::uint32_t flags) override;
  Result unlock(BufferHandle buffer) override;
  Result setStreamSource(std::uint32_t stream, BufferHandle buffer, std::uint32_t offset,
                         std::uint32_t stride) override;
  Result setStreamSourceFreq(std::uint32_t stream, std::uint32_t setting) override;
  Result setIndices(BufferHandle indices) override;
  Result drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
  Result drawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                              std::uint32_t vertexCount, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;
  Result drawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                         std::uint32_t stride) override;
  Result createVertexRing(std::uint32_t bytes, RingHandle* out) override;
  void release(RingHandle ring) override;
  Result drawPrimitiveRing(RingHandle ring, PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride) override;
  // The vertices of the last draw from the caller's memory (ring or not), as bytes.
  const std::vector<std::uint8_t>& lastVertices() const { return lastVertices_; }
  Result createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                       Format format, Pool pool, TextureHandle* out) override;
  Result createCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                           TextureHandle* out) override;
  void addRef(TextureHandle texture) override;
  void release(TextureHandle texture) override;
  std::uint32_t getLevelCount(TextureHandle texture) override;
  Result getLevelDesc(TextureHandle texture, std::uint32_t level, SurfaceDesc* desc) override;
  Result loadLevel(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                   std::uint32_t pitch) override;
  Result loadLevelShared(TextureHandle texture, CubeFace face, std::uint32_t level, const void* data,
                         std::uint32_t pitch) override;
  Result createRenderTarget(std::uint32_t width, std::uint32_t height, Format format, MultisampleType multisample,
                            SurfaceHandle* out) override;
  Result createDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                   MultisampleType multisample, SurfaceHandle* out) override;
  Result createOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                     SurfaceHandle* out) override;
  Result getSurfaceLevel(TextureHandle texture, CubeFace face, std::uint32_t level, SurfaceHandle* out) override;
  Result getBackBuffer(SurfaceHandle* out) override;
  void release(SurfaceHandle surface) override;
  Result getSurfaceDesc(SurfaceHandle surface, SurfaceDesc* desc) override;
  Result lockRect(SurfaceHandle surface, LockedRect* locked, std::uint32_t flags) override;
  Result unlockRect(SurfaceHandle surface) override;
  Result getRenderTargetData(SurfaceHandle target, SurfaceHandle systemMemory) override;
  Result stretchRect(SurfaceHandle source, const Rect* sourceRect, SurfaceHandle dest, const Rect* destRect,
                     TextureFilter filter) override;
  // The slot picks an element of targets_, so the valid range is 0 to kMaxRenderTargets - 1.
  Result setRenderTarget(std::uint32_t slot, SurfaceHandle surface) override;
  Result getRenderTarget(std::uint32_t slot, SurfaceHandle* out) override;
  Result setDepthStencilSurface(SurfaceHandle surface) override;
  Result getDepthStencilSurface(SurfaceHandle* out) override;
  Result clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override;
  Result createQuery(QueryType type, QueryHandle* out) override;
  void release(QueryHandle query) override;
  Result issueQuery(QueryHandle query, std::uint32_t flags) override;
  Result getQueryData(QueryHandle query, void* data, std::uint32_t size, std::uint32_t flags) override;

 private:
  // Shared by the draws that take vertices from the caller. The byte count follows from the
  // primitive type: two triangles as a list are 6 vertices, as a strip 4, so with a stride of 16
  // that is 96 or 64 bytes. The bytes are copied because the caller may reuse its memory right
  // after the draw.
  void keepVertices(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices, std::uint32_t stride);
  // One record type serves textures, surfaces and buffers, so some fields mean something for one
  // kind only. The table a record sits in tells its kind; the record itself does not.
  struct Resource {
    Pool pool = POOL_DEFAULT;
    // A new record starts with the one reference that belongs to its creator.
    std::uint32_t refs = 1;
    SurfaceDesc desc{};
    std::uint32_t levels = 1;
    bool cube = false;
    // Pointers into this vector die when it is resized, so its size must be settled before a lock
    // hands out an address.
    std::vector<std::uint8_t> memory;
    TextureHandle owner;  // of a texture level
    std::uint32_t face = 0, level = 0;
    // With the faces outermost, level 1 of face 2 in a cube of 3 levels is entry 2 * 3 + 1 = 7 of
    // 18. A flat texture counts as a single face, so its entry is just the level.
    std::vector<std::uint32_t> views;  // of a texture: its level surfaces, face by face
  };

  // The attribute counts the hidden this as argument 1, which makes the format argument 2 and the
  // values start at 3. It lets the compiler check the values against the format.
  [[gnu::format(printf, 2, 3)]] void log(const char* format, ...);
  // The caller passes the result it would give by itself, which stands when nothing is queued
  // under this name. The name must match the scripted one exactly, including case; script returns
  // nothing, so a misspelt name shows only as a failure that never comes.
  Result answer(const char* operation, Result normal);
  // Several public operations create surfaces through here, so each passes its own name to be
  // logged and scripted separately.
  Result makeSurface(const char* operation, SurfaceDesc desc, SurfaceHandle* out);
  Result makeTexture(const char* operation, bool cube, std::uint32_t width, std::uint32_t height,
                     std::uint32_t levels, std::uint32_t usage, Format format, Pool pool, TextureHandle* out);
  // Usage and index format are not passed on, so a buffer's record cannot get them from here.
  Result makeBuffer(const char* operation, std::uint32_t length, Pool pool, BufferHandle* out);

  std::vector<std::string> calls_;
  // A queue per operation keeps different results in the order they were scripted. No count is
  // stored beside a result, so one meant for three calls takes three entries.
  std::map<std::string, std::deque<Result>> scripted_;
  DeviceCaps caps_{16, true, 4096, true};
  bool lost_ = false;
  std::uint32_t queryAnswer_ = 0;
  // Shaders have no table, only this running number, so the device keeps nothing that tells a
  // released shader from a live one.
  std::uint32_t nextShader_ = 0;
  std::string shaderLog_;
  HandleTable<Resource> textures_, surfaces_, buffers_;
  // An int is all that is stored per entry; the elements of a declaration, for instance, cannot be
  // read back from here.
  HandleTable<int> declarations_, queries_, rings_;
  std::vector<std::uint8_t> lastVertices_;
  SurfaceHandle backBuffer_;
  // Everything starts at zero, which is not what a real device has as its default for many states.
  std::uint32_t rs_[kRenderStateSlots] = {};
  std::uint32_t ss_[kPixelSamplers + kVertexSamplers][kSamplerStateSlots] = {};
  TextureHandle samplerTextures_[kPixelSamplers + kVertexSamplers];
  SurfaceHandle targets_[kMaxRenderTargets];
  SurfaceHandle depthStencil_;
  Viewport viewport_{};
  std::vector<float> vsF_, psF_;
};

// The fake adapter: the modes it reports, and devices that are recording devices.
class RecordingSystem final : public System {
 public:
  std::vector<DisplayMode> modes = {{640, 480, 60, FMT_X8R8G8B8}};
  // Kept apart from modes: a test that changes the desktop mode and wants it listed as well has to
  // set both.
  DisplayMode desktop = {640, 480, 60, FMT_X8R8G8B8};
  // Separate from the logs of the devices, so the order between a system call and a device call
  // cannot be read from the two.
  std::vector<std::string> calls;
  // Behaviour flags whose device creation fails.
  std::vector<std::uint32_t> refusedBehaviours;
  // Formats the check operations refuse.
  std::vector<Format> refusedFormats;
  // Called with each device made, before it is handed out: to script its first calls.
  std::function<void(RecordingDevice&)> onCreate;

  // The caller owns the device and sees it only as a Device. A test that needs the recording side
  // can take its address in onCreate, but that address is good only as long as the caller keeps
  // the device.
  Result createDevice(std::uint32_t behaviour, const PresentParameters& parameters,
                      std::unique_ptr<Device>* out) override;
  Result getAdapterDisplayMode(DisplayMode* mode) override;
  std::uint32_t getAdapterModeCount(Format format) override;
  // The index goes with the count for the same format: a count of 2 allows 0 and 1.
  Result enumAdapterModes(Format format, std::uint32_t index, DisplayMode* mode) override;
  Result checkDeviceType(Format displayFormat, Format backBufferFormat, bool windowed) override;
  Result checkDeviceFormat(Format adapterFormat, std::uint32_t usage, ResourceType type, Format format) override;
  Result checkDepthStencilMatch(Format adapterFormat, Format targetFormat, Format depthFormat) override;

 private:
  bool refused(Format f) const;
};

}  // namespace platform::gpu
