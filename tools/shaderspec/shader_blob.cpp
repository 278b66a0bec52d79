/*
 * Turns one checked shader definition into the bytes of a blob. paramLayout decides where each
 * material parameter sits in the value block, and bindingTable looks those offsets up by name to
 * tie them to registers. stageText puts the macros of stageHeader in front of the program body, so
 * text and table take their register numbers from the same definition. buildBlob runs these steps,
 * hangs the results on a gfx::HWShader through raw pointers and lets the image writer flatten it,
 * so its containers must live until that is done.
 */
#include "tools/shaderspec/shader_blob.h"

#include <cstring>
#include <deque>

#include "datacompile/writer/image_buffer.h"
#include "gfx/shader/binding_table.h"
#include "gfx/shader/hw_shader.h"
#include "tools/host_file/host_file.h"
#include "tools/image_writer/image_writer.h"

namespace tools::shaderspec {

namespace binding = gfx::binding;

namespace {

// The value block begins with this many bytes of pass states, so the first parameter starts here
// and not at 0.
constexpr std::uint32_t kPassStates = gfx::Shader::kPassCount * gfx::Shader::kPassStateSize;

binding::Run runOf(const Constant& c) {
  bool pixel = c.stage == Stage::Pixel;
  switch (c.type) {
    case ValueType::Int: return pixel ? binding::kPixelInt : binding::kVertexInt;
    case ValueType::Bool: return pixel ? binding::kPixelBool : binding::kVertexBool;
    default: return pixel ? binding::kPixelFloat : binding::kVertexFloat;
  }
}

binding::Run runOf(const Sampler& s) { return s.stage == Stage::Pixel ? binding::kPixelTexture : binding::kVertexTexture; }

// Low byte first: 0x0820 is stored as 0x20, 0x08. Both bytes must already exist in the vector.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void append16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The result points into params, so it holds only until the vector grows.
const ParamLayout* findLayout(const std::vector<ParamLayout>& params, const std::string& name) {
  for (const ParamLayout& p : params)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace

std::string stageHeader(const ShaderDef& shader, Stage stage) {
  bool vertex = stage == Stage::Vertex;
  const char* ints = vertex ? "vsI" : "psI";
  std::string h = "// The registers of \"" + shader.name + "\", generated from the shader list.\n";
  // GLSL matrix constructors take columns while the registers hold rows, hence the transpose. A
  // vertex matrix at register 32 becomes rows(VC, 32), built from VC[32] to VC[35].
  h += "#define rows(f, r) transpose(mat4(f[r], f[(r) + 1], f[(r) + 2], f[(r) + 3]))\n";
  h += "#define rows3(f, r) transpose(mat3(f[r].xyz, f[(r) + 1].xyz, f[(r) + 2].xyz))\n";
  h += vertex ? "#define VC vsC\n" : "#define PC psC\n";
  for (const Constant& c : shader.constants) {
    if (c.stage != stage) continue;
    std::string r = std::to_string(c.reg);
    std::string file = c.type == ValueType::Int ? ints : (vertex ? "VC" : "PC");
    // The order of the tests matters: booleans go through vsB or psB instead of a register array,
    // and a single register is taken before the matrix forms. The rest, such as arrays or two
    // float registers, get an indexed macro: Name(2) at vertex register 10 reads VC[10 + (2)].
    if (c.type == ValueType::Bool)
      h += "#define " + c.name + " " + (vertex ? "vsB(" : "psB(") + r + ")\n";
    else if (c.count == 1)
      h += "#define " + c.name + " " + file + "[" + r + "]\n";
    else if (c.type == ValueType::Float && !c.array && c.count == 4)
      h += "#define " + c.name + " rows(" + file + ", " + r + ")\n";
    else if (c.type == ValueType::Float && !c.array && c.count == 3)
      h += "#define " + c.name + " rows3(" + file + ", " + r + ")\n";
    else
      h += "#define " + c.name + "(i) " + file + "[" + r + " + (i)]\n";
  }
  for (const Sampler& s : shader.samplers) {
    if (s.stage != stage) continue;
    // Uniforms are named after their unit, such as vs0 or s0. The reader allows a unit once per
    // stage, so a header declares no uniform twice.
    std::string unit = (vertex ? "vs" : "s") + std::to_string(s.reg);
    h += std::string("uniform ") + (s.compare ? "sampler2DShadow " : "sampler2D ") + unit + ";\n";
    h += "#define " + s.name + " " + unit + "\n";
  }
  return h;
}

// Offsets are narrowed to 16 bits, but the total comes back in 32 so that buildBlob can refuse a
// block above 0xFFFF before it uses a wrapped offset.
std::vector<ParamLayout> paramLayout(const ShaderDef& shader, std::uint32_t* valueSize) {
  std::vector<ParamLayout> params;
  std::uint32_t at = kPassStates;
  for (const Constant& c : shader.constants) {
    // A constant declared in both stages gets one slot: the first declaration fixes its offset,
    // size and first register, and the second is skipped.
    if (c.source != Source::Material || findLayout(params, c.name)) continue;
    // A register takes 16 bytes whatever its type. Counts of 4 and 1 give offsets kPassStates and
    // kPassStates + 64, ending at kPassStates + 80.
    std::uint32_t bytes = c.count * 16;
    params.push_back({c.name, static_cast<std::uint8_t>(1 + runOf(c)), 0, static_cast<std::uint16_t>(at),
                      static_cast<std::uint16_t>(bytes), static_cast<std::uint16_t>(c.reg)});
    at += bytes;
  }
  std::uint8_t slot = 0;
  for (const Sampler& s : shader.samplers) {
    if (s.source != Source::Material || findLayout(params, s.name)) continue;
    params.push_back({s.name, gfx::Shader::kTextureClass, slot++, static_cast<std::uint16_t>(at),
                      gfx::Shader::kTextureSlotSize, static_cast<std::uint16_t>(s.reg)});
    at += gfx::Shader::kTextureSlotSize;
  }
  *valueSize = at;
  return params;
}

// Reserves a header of 16-bit fields, then appends 4-byte entries and fills the header in as it
// goes. Bytes 0 to 7 hold the offset and count of the object list, then of the camera list; the
// start offsets of the runs follow from byte 8.
std::vector<std::uint8_t> bindingTable(const ShaderDef& shader) {
  std::uint32_t valueSize = 0;
  std::vector<ParamLayout> params = paramLayout(shader, &valueSize);
  std::vector<std::uint8_t> t(binding::kHeaderSize, 0);

  auto listEntry = [&t](std::uint32_t kind, std::uint32_t count, std::uint32_t first) {
    t.push_back(static_cast<std::uint8_t>(kind));
    t.push_back(static_cast<std::uint8_t>(count));
    append16(t, first);
  };
  // Constants with Source::Draw match none of the loops below, so they get no entry.
  std::uint32_t objects = 0, cameras = 0;
  put16(t, 0, static_cast<std::uint32_t>(t.size()));
  for (const Constant& c : shader.constants)
    if (c.source == Source::Object) listEntry(c.kind, c.count, c.reg), ++objects;
  put16(t, 2, objects);
  put16(t, 4, static_cast<std::uint32_t>(t.size()));
  for (const Constant& c : shader.constants)
    if (c.source == Source::Camera) listEntry(c.kind, c.count, c.reg), ++cameras;
  for (const Sampler& s : shader.samplers)
    if (s.source == Source::Camera) listEntry(binding::kShadowMap, 1, s.reg), ++cameras;
  put16(t, 6, cameras);

  // A run has no count field: it ends where the next one starts, and an empty run shows as two
  // equal offsets.
  for (std::uint32_t k = 0; k < binding::kRunCount; ++k) {
    put16(t, 8 + 2 * k, static_cast<std::uint32_t>(t.size()));
    auto run = static_cast<binding::Run>(k);
    for (const Constant& c : shader.constants) {
      if (c.source != Source::Material || runOf(c) != run) continue;
      std::uint32_t offset = findLayout(params, c.name)->valueOffset;
      // Runs longer than a binding's count field are split.
      for (std::uint32_t done = 0; done < c.count;) {
        std::uint32_t n = std::min(c.count - done, binding::kMaxRunCount);
        // The register takes the low 9 bits and the count the bits above: register 32 with 4
        // registers gives 32 | 2048 = 0x0820.
        append16(t, (c.reg + done) | n << 9);
        append16(t, offset + done * binding::runValueBytes(run));
        done += n;
      }
    }
    for (const Sampler& s : shader.samplers) {
      if (s.source != Source::Material || runOf(s) != run) continue;
      append16(t, s.reg | 1u << 9);
      append16(t, findLayout(params, s.name)->valueOffset);
    }
  }
  // One offset more than there are runs, so that the last run has an end too.
  put16(t, 8 + 2 * binding::kRunCount, static_cast<std::uint32_t>(t.size()));
  return t;
}

bool stageText(const Spec& spec, const ShaderDef& shader, std::uint32_t pass, Stage stage, std::string* text,
               std::string* error) {
  const std::string& file = stage == Stage::Vertex ? shader.passes[pass].vertex : shader.passes[pass].pixel;
  std::string body;
  std::string path = spec.folder + "/" + file;
  if (std::string why = readHostFile(path, &body); !why.empty()) {
    *error = why + " (shader \"" + shader.name + "\")";
    return false;
  }
  *text = stageHeader(shader, stage) + "#line 1 1\n" + body;
  // The blob ends a program with a zero, so one inside the text would cut it short for a reader
  // that stops there.
  if (text->find('\0') != std::string::npos) {
    *error = path + ": a program holds a zero byte";
    return false;
  }
  return true;
}

// *blob is assigned only after the image has been written, so a false return leaves it unchanged.
bool buildBlob(const Spec& spec, const ShaderDef& shader, const BlobOptions& options, std::vector<std::uint8_t>* blob,
               std::string* error) {
  std::uint32_t valueSize = 0;
  std::vector<ParamLayout> layout = paramLayout(shader, &valueSize);
  if (valueSize > 0xFFFF) {
    *error = "shader \"" + shader.name + "\": its parameters do not fit a value block";
    return false;
  }
  // Everything the image points at stays here until it is written.
  std::vector<gfx::Shader::ParamInfo> params;
  for (const ParamLayout& p : layout)
    params.push_back({p.name.c_str(), p.registerClass, p.textureSlot, p.valueOffset, p.valueSize, p.firstRegister});
  // Deques, because emplace_back at their end does not move the elements already there. A growing
  // vector would move its strings, and the c_str() pointers of short ones, kept inside the string
  // object, would dangle.
  std::deque<std::vector<std::uint8_t>> bytes;
  std::deque<std::string> texts;
  std::deque<gfx::HwShaderDebugInfo> infos;
  std::deque<std::vector<gfx::HwShaderDependancy>> dependencies;

  gfx::HWShader root(params.empty() ? nullptr : params.data(), static_cast<std::uint32_t>(params.size()), valueSize);
  // This affects only the paths recorded as debug information; stageText still reads from
  // spec.folder.
  std::string prefix = options.debugFolder.empty() ? spec.folder : options.debugFolder;
  for (std::uint32_t i = 0; i < shader.passes.size(); ++i) {
    gfx::HWShaderPassData& pass = root.passData(i);
    std::vector<std::uint8_t>& table = bytes.emplace_back(bindingTable(shader));
    pass.bindingSize = static_cast<std::uint32_t>(table.size());
    pass.bindings = table.data();
    for (Stage stage : {Stage::Vertex, Stage::Pixel}) {
      std::string text;
      if (!stageText(spec, shader, i, stage, &text, error)) return false;
      std::uint32_t word = stage == Stage::Vertex ? gfx::kVertexStageWord : gfx::kPixelStageWord;
      // Stage word, text and one spare byte. The zero fill makes that last byte the terminator:
      // 100 bytes of text give a program of 105.
      std::vector<std::uint8_t>& program = bytes.emplace_back(4 + text.size() + 1, 0);
      std::memcpy(program.data(), &word, 4);
      std::memcpy(program.data() + 4, text.data(), text.size());
      auto size = static_cast<std::uint32_t>(program.size());
      (stage == Stage::Vertex ? pass.vertexSize : pass.pixelSize) = size;
      (stage == Stage::Vertex ? pass.vertexProgram : pass.pixelProgram) = program.data();
    }
    const std::string& vertexPath = texts.emplace_back(prefix + "/" + shader.passes[i].vertex);
    const std::string& pixelPath = texts.emplace_back(prefix + "/" + shader.passes[i].pixel);
    std::vector<gfx::HwShaderDependancy>& deps = dependencies.emplace_back();
    // Both entries go in before deps.data() is taken, since a push can move the vector's storage.
    deps.push_back({gfx::kVertexStageWord, 0, vertexPath.c_str()});
    deps.push_back({gfx::kPixelStageWord, 0, pixelPath.c_str()});
    gfx::HwShaderDebugInfo& info = infos.emplace_back();
    info = {shader.name.c_str(), vertexPath.c_str(), deps.data(), 2, 2};
    pass.debugInfo = &info;
  }

  datacompile::ImageWriter writer(options.layout32 ? datacompile::layout32() : datacompile::nativeLayout());
  writer.add(&root);
  datacompile::ImageBuffer image;
  if (!writer.writeBlob(image, &root)) {
    *error = "shader \"" + shader.name + "\": the image cannot be written";
    return false;
  }
  blob->assign(reinterpret_cast<const std::uint8_t*>(image.data()),
               reinterpret_cast<const std::uint8_t*>(image.data()) + image.size());
  return true;
}

}  // namespace tools::shaderspec
