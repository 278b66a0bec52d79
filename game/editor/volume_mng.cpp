/*
 * Keeps an ordered array of volume pointers and a separate table that maps volume numbers to
 * unique names. Adding a volume picks its name and enters it in the table; removing one drops the
 * pointer alone, so the table can hold numbers without a volume. Drawing and export walk the
 * array, and the names file is written from the table and read back into it. The volumes belong to
 * the caller: the destructor frees the two tables and not the records. The last part describes the
 * single AI volume type through a small subtype table.
 */
#include "game/editor/volume_mng.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "game/camera/zero_camera.h"
#include "game/physics/physics_world.h"
#include "gfx/debug/helper.h"
#include "math/r3d/prism.h"

namespace editor {

namespace {

constexpr char kLogChannel[] = "editor";
constexpr char kNamesSuffix[] = "Names.gsh";

template <typename T>
T* allocateTable(std::int32_t count) {
  // No constructors run on this memory, so count_ and nameCount_ decide which entries may be read.
  std::size_t bytes = mem::arrayBytes(static_cast<std::size_t>(count), sizeof(T));
  return static_cast<T*>(mem::allocateArray(bytes, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16));
}

// The array kind matches the allocation above and has to change with it.
void freeTable(void* table) {
  if (table) mem::systemDefaultPool()->free(table, mem::ownCodeAddress(), mem::kKindArray);
}

r3dV toR3d(const math::Vector4& v) { return {v.x, v.y, v.z}; }

math::Vector4 unit(const math::Vector4& v) {
  math::Vector4 out;
  math::normalize3(out, v);
  return out;
}

// The next word of a line into out, at most 255 characters; false at the
// line's end or for a longer word.
bool nextWord(const char*& at, char* out, std::size_t size) {
  while (*at && std::isspace(static_cast<unsigned char>(*at))) ++at;
  std::size_t n = 0;
  while (at[n] && !std::isspace(static_cast<unsigned char>(at[n]))) ++n;
  // A word of exactly size characters is refused too, since the terminator needs a place: a
  // 256-byte buffer takes 255.
  if (n == 0 || n >= size) return false;
  std::memcpy(out, at, n);
  out[n] = 0;
  at += n;
  return true;
}

// "%s %s %d" of a names file line, refusing a word that does not fit.
bool readNameLine(const char* line, char* name, std::int32_t* number) {
  char first[VolumeMng::kTableNameCapacity];
  if (!nextWord(line, first, sizeof first) || !nextWord(line, name, VolumeMng::kTableNameCapacity)) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
  // line.
  errno = 0;
  long value = std::strtol(line, &end, 10);
  // An unmoved end means no digits were found. The explicit bounds matter where long is wider than
  // 32 bits.
  if (end == line || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  *number = static_cast<std::int32_t>(value);
  return true;
}

void appendVector(std::string& text, const char* name, const math::Vector4& v) {
  appendf(text, "R3DV  %s = {%4.2f, %4.2f, %4.2f}\n", name, v.x, v.y, v.z);
}

}  // namespace

VolumeMng::VolumeMng(std::uint8_t volumeClass)
    : GSFExportImport(AIVolumeMngBase::kExportName),
      VolumeMngBase(volumeClass),
      volumes_(allocateTable<AIVolumesData*>(kMaxVolumes)),
      names_(allocateTable<NameEntry>(kMaxNames)) {}

VolumeMng::~VolumeMng() {
  freeTable(volumes_);
  freeTable(names_);
}

bool VolumeMng::add(AIVolumesData* volume) {
  if (!volume || !volumes_) return false;
  for (std::int32_t i = 0; i < count_; ++i)
    if (volumes_[i] == volume) return false;
  if (count_ >= kMaxVolumes) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the volume %d is refused: %d volumes are held", volume->number,
                  kMaxVolumes);
    return false;
  }
  // Naming comes after the refusals, so a refused volume leaves no entry in the name table.
  assignName(volume);
  volumes_[count_++] = volume;
  return true;
}

bool VolumeMng::remove(AIVolumesData* volume) {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (volumes_[i] != volume) continue;
    // Closing the gap with a move keeps the order of the rest, which is also the export order.
    // Removing the first of three moves two pointers; removing the last moves none.
    std::memmove(volumes_ + i, volumes_ + i + 1, sizeof(AIVolumesData*) * static_cast<std::size_t>(count_ - i - 1));
    --count_;
    return true;
  }
  return false;
}

bool VolumeMng::isPointInside(const AIVolumesData& volume, const math::Vector4& point) {
  float dx = point.x - volume.position.x, dy = point.y - volume.position.y, dz = point.z - volume.position.z;
  const math::Vector4& s = volume.size;
  // The size counts from the centre outwards: a box with size.x 2 reaches from -2 to +2 along x.
  // Points on the border of a sphere or box are inside, and an unknown shape contains nothing.
  switch (volume.shape) {
    case kShapeSphere:
      // A sphere takes its radius from size.x alone. The tests per axis turn away distant points
      // before the squares are summed.
      return std::abs(dx) <= s.x && std::abs(dy) <= s.x && std::abs(dz) <= s.x && dx * dx + dy * dy + dz * dz <= s.x * s.x;
    case kShapeBox: return std::abs(dx) <= s.x && std::abs(dy) <= s.y && std::abs(dz) <= s.z;
    case kShapePrism: {
      r3dV centre = toR3d(volume.position), size = toR3d(s), p = toR3d(point);
      // The prism is turned by the x and z parts of the direction; its y part plays no role.
      r2dV direction = {volume.direction.x, volume.direction.z};
      r3dPRISM prism;
      r3dMakeOrientedBoxPrism(&centre, &direction, &size, &prism);
      return r3dIsPointInPrism(&p, &prism) != 0;
    }
    default: return false;
  }
}

// Entries with the volume's own number are skipped, so naming a volume again does not collide with
// its earlier name.
bool VolumeMng::nameTaken(const char* name, std::int32_t number) const {
  for (std::int32_t i = 0; i < nameCount_; ++i)
    if (names_[i].number != number && std::strcmp(names_[i].name, name) == 0) return true;
  return false;
}

// The counter has 64 bits because the number plus kMaxNames can pass the 32-bit range: after
// 2147483647 it goes on with VOLUME2147483648.
void VolumeMng::defaultName(const AIVolumesData& volume, char* out, std::size_t size) const {
  // The table holds at most kMaxNames names, so one of these is free.
  for (std::int64_t n = volume.number; n <= std::int64_t{volume.number} + kMaxNames; ++n) {
    std::snprintf(out, size, "VOLUME%lld", static_cast<long long>(n));
    if (!nameTaken(out, volume.number)) return;
  }
}

void VolumeMng::assignName(AIVolumesData* volume) {
  char name[kMaxNameLength + 1];
  // The record's name may fill its bytes without a terminator, so the length is bounded by the
  // field.
  std::size_t length = strnlen(volume->name, sizeof volume->name);
  if (length == 0) {
    length = static_cast<std::size_t>(std::snprintf(name, sizeof name, "UNKNOWN%d", volume->number));
  } else {
    length = std::min(length, kMaxNameLength);
    std::memcpy(name, volume->name, length);
    name[length] = 0;
  }
  bool fits = true;
  // The last letter climbs and a new one is appended after Z: a taken GATE tries GATEA, GATEB up
  // to GATEZ, then GATEZA. Each round raises a letter or lengthens the name, so the loop ends at
  // the latest when the length limit is reached.
  if (nameTaken(name, volume->number)) {
    // A taken name that already has the full length has no room for a letter and goes straight to
    // the default name.
    fits = length < kMaxNameLength;
    if (fits) {
      name[length++] = 'A';
      name[length] = 0;
    }
    while (fits && nameTaken(name, volume->number)) {
      if (name[length - 1] < 'Z') {
        ++name[length - 1];
      } else if (length < kMaxNameLength) {
        name[length++] = 'A';
        name[length] = 0;
      } else {
        fits = false;
      }
    }
  }
  if (!fits) defaultName(*volume, name, sizeof name);
  // A record that has a name keeps it even if the table got a changed one, so the two can differ.
  // The setup file carries the record's name, the names file the table's.
  if (volume->name[0] == 0) cstl::copyStringBounded(volume->name, name, sizeof volume->name);
  enterName(name, volume->number);
}

// A known number has its entry overwritten, so each number entered here keeps one entry. When the
// table is full the name is dropped silently, and nameOf then gives null for that number.
void VolumeMng::enterName(const char* name, std::int32_t number) {
  if (!names_) return;
  for (std::int32_t i = 0; i < nameCount_; ++i) {
    if (names_[i].number != number) continue;
    cstl::copyStringBounded(names_[i].name, name, kTableNameCapacity);
    return;
  }
  if (nameCount_ >= kMaxNames) return;
  cstl::copyStringBounded(names_[nameCount_].name, name, kTableNameCapacity);
  names_[nameCount_++].number = number;
}

const char* VolumeMng::nameOf(std::int32_t number) const {
  for (std::int32_t i = 0; i < nameCount_; ++i)
    if (names_[i].number == number) return names_[i].name;
  return nullptr;
}

void VolumeMng::draw() const {
  const camera::ZeroCamera* free = camera::ZeroCamera::get();
  if (!free) return;
  const math::Vector4& eye = free->camera.position;
  const game::PhysicsWorld* physics = game::PhysicsWorld::get();
  for (std::int32_t i = 0; i < count_; ++i) {
    const AIVolumesData& v = *volumes_[i];
    float dx = v.position.x - eye.x, dy = v.position.y - eye.y, dz = v.position.z - eye.z;
    // Squared distances spare the root: the limit is 50 * 50 = 2500, and a volume at exactly 50 is
    // left out.
    if (dx * dx + dy * dy + dz * dz >= kDrawDistance * kDrawDistance) continue;
    std::uint32_t color = colorOf(v.type, v.subtype);
    r3dV centre = toR3d(v.position), size = toR3d(v.size);
    switch (v.shape) {
      case kShapeSphere:
        debug::Helper::addSphere(centre, v.size.x, color, 0, 0, 0);
        // The ray shows the sphere's direction and ends on its surface, as its length is the
        // radius.
        debug::Helper::addRay(centre, toR3d(unit(v.direction)), v.size.x, color, 0);
        break;
      case kShapeBox:
        // The box is drawn from its two opposite corners along the world axes, as isPointInside
        // tests it; the direction is not applied.
        debug::Helper::addBox({{centre.x - size.x, centre.y - size.y, centre.z - size.z},
                               {centre.x + size.x, centre.y + size.y, centre.z + size.z}},
                              color, 0, 0);
        break;
      case kShapePrism: {
        r2dV direction = {v.direction.x, v.direction.z};
        r3dPRISM prism;
        r3dMakeOrientedBoxPrism(&centre, &direction, &size, &prism);
        debug::Helper::addTransformedShape(&prism, color, 0, 0);
        break;
      }
      default: break;
    }
    // The label stands at the centre over a line down to the ground.
    game::PhysicsRayHit ground{};
    // Without a physics world or ground within the ray's length the line is left out, but the
    // label is still drawn.
    if (physics && physics->castRayAlong(v.position, {0, -1, 0, 0}, kLabelRayLength, ground, 0))
      debug::Helper::addLine(centre, toR3d(ground.point), color, 0);
    // The table has no name for a volume added while it was full, so the record's name stands in.
    const char* label = nameOf(v.number);
    debug::Helper::addText(label ? label : v.name, color, kDrawDistance, centre);
  }
}

bool VolumeMng::exportData() const {
  std::string name, headerName;
  if (!exportFileNames(&name, &headerName)) return false;
  std::string setup, header = ".Header\n", names;
  for (std::int32_t i = 0; i < count_; ++i) {
    const AIVolumesData& v = *volumes_[i];
    // The extra zero byte ends the text even when the name fills the whole field.
    char text[AIVolumesData::kNameBytes + 1] = {};
    std::memcpy(text, v.name, sizeof v.name);
    appendf(setup, ".Setup  Vol%d\n", v.number);
    setup += "Text name = ";
    appendQuoted(setup, text);
    setup += '\n';
    const std::pair<const char*, int> ints[] = {
        {"class", v.volumeClass}, {"shape", v.shape}, {"type", v.type}, {"subtype", v.subtype}, {"number", v.number}};
    for (const auto& [field, value] : ints) appendf(setup, "Int   %s  = %d\n", field, value);
    appendVector(setup, "position", v.position);
    appendVector(setup, "direction", v.direction);
    appendVector(setup, "size", v.size);
    // The normal is brought to unit length for the file alone; the record keeps its own values.
    appendVector(setup, "normal", unit(v.normal));
    setup += ".End\n\n";
    appendf(header, "Ref \"AIVolume\", \"./%s:Vol%d\"\n", name.c_str(), v.number);
  }
  header += ".End\n\n";
  // These lines come from the table and not from the volumes, so names of removed volumes are
  // written too.
  for (std::int32_t i = 0; i < nameCount_; ++i) appendf(names, "#define %s %d\n", names_[i].name, names_[i].number);
  // Volumes.gsf gives VolumesNames.gsh. readNamesFile() builds its name by the same rule, so both
  // have to change together.
  std::string namesName = name.substr(0, name.rfind('.')) + kNamesSuffix;
  return writeTextFile(name, setup) && writeTextFile(headerName, header) && writeTextFile(namesName, names);
}

bool VolumeMng::readNamesFile() {
  std::string name = exportName();
  std::string path = exportPath(name.substr(0, name.rfind('.')) + kNamesSuffix);
  return !path.empty() && readNamesFile(path.c_str());
}

bool VolumeMng::readNamesFile(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the names file %s cannot be read", path);
    return false;
  }
  // The table is emptied only after the file has opened, so a missing file leaves the old names in
  // place.
  nameCount_ = 0;
  char* line = nullptr;
  std::size_t room = 0;
  while (getline(&line, &room, file) >= 0 && names_ && nameCount_ < kMaxNames) {
    // The line is parsed straight into the next free entry, which counts only on success; a
    // refused line is overwritten by the following one.
    NameEntry& entry = names_[nameCount_];
    if (readNameLine(line, entry.name, &entry.number)) ++nameCount_;
  }
  // getline allocates and grows this buffer with malloc, so it goes back through free and not
  // through the pool.
  std::free(line);
  std::fclose(file);
  return true;
}

const char* AIVolumeMngBase::volumeTypeName(int type) const { return type == 0 ? "Single Volume" : nullptr; }

int AIVolumeMngBase::subtypeCount(int type) const { return type == 0 ? 3 : 0; }

namespace {
struct Subtype {
  const char* name;
  int shape;
  std::uint32_t color;
};
// The index is the subtype number. A new row also needs the 3 in subtypeOf and in subtypeCount
// raised.
constexpr Subtype kSubtypes[] = {
    {"Box", kShapeBox, 0xFFFFFF80}, {"Sphere", kShapeSphere, 0xFFFF0080}, {"Prizm", kShapePrism, 0xFF00FF80}};
constexpr std::uint32_t kOtherColor = 0xFFFFFFFF;

// The one range check for the three lookups below; each turns the null into its own answer: null,
// -1 or kOtherColor.
const Subtype* subtypeOf(int type, int subtype) {
  return type == 0 && subtype >= 0 && subtype < 3 ? &kSubtypes[subtype] : nullptr;
}
}  // namespace

const char* AIVolumeMngBase::subtypeName(int type, int subtype) const {
  const Subtype* s = subtypeOf(type, subtype);
  return s ? s->name : nullptr;
}

int AIVolumeMngBase::shapeOf(int type, int subtype) const {
  const Subtype* s = subtypeOf(type, subtype);
  return s ? s->shape : -1;
}

std::uint32_t AIVolumeMngBase::colorOf(int type, int subtype) const {
  const Subtype* s = subtypeOf(type, subtype);
  return s ? s->color : kOtherColor;
}

}  // namespace editor
