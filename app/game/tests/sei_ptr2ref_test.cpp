/*
 * Checks how a 32-bit reference stored in a pointer field is turned into a real object address.
 * The resolvers ask lookup functions that are installed process-wide, one for markers and one for
 * volumes; the tests install fakes that know one reference each. The last test takes the same path
 * through a descriptor's visit, where a failure marks the import user and stops later fields from
 * being resolved.
 */
#include "app/game/gprj/sei_ptr2ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "scene/records/descr.h"

namespace {

// A reference field as the exporter leaves it: the reference in the low 32 bits.
void* field(std::uint32_t reference) { return reinterpret_cast<void*>(std::uintptr_t{reference}); }

// Only the addresses of these two matter; their values are not read.
int gMarker = 0, gVolume = 0;
// The reference last passed to either fake lookup, which shows whether a lookup was called at all.
std::uint32_t gAsked = 0;

void* markers(sbf2::SBF_LOADER_FAST*, std::uint32_t reference, std::uint32_t) {
  gAsked = reference;
  return reference == 0x40 ? &gMarker : nullptr;
}
void* volumes(sbf2::SBF_LOADER_FAST*, std::uint32_t reference, std::uint32_t) {
  gAsked = reference;
  return reference == 0x50 ? &gVolume : nullptr;
}

class WorldResolverTest : public ::testing::Test {
 protected:
  // The lookups outlive a test, so leaving them installed would break the test that expects
  // nothing to resolve.
  void TearDown() override {
    gprj::setMarkerLookup(nullptr);
    gprj::setVolumeLookup(nullptr);
  }
};

TEST_F(WorldResolverTest, WithoutTheGameWorldNothingResolves) {
  gprj::SEI_R3DMATR_PTR2REF marker;
  gprj::SEI_R3DBVOL_PTR2REF volume;
  EXPECT_STREQ(marker.name(), "Marker");
  EXPECT_STREQ(volume.name(), "VolMng");
  for (sei::PTR2REF_USER* r : {static_cast<sei::PTR2REF_USER*>(&marker), static_cast<sei::PTR2REF_USER*>(&volume)}) {
    void* f = field(0x40);
    EXPECT_FALSE(r->resolve(&f, 0x10));
    // A failed resolve clears the field, so the raw reference can't be mistaken for a pointer.
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(r->beginField(nullptr, "a", &f));
    EXPECT_FALSE(r->endField(nullptr, "a", &f));
  }
}

TEST_F(WorldResolverTest, TheInstalledSystemsGiveTheirObjects) {
  gprj::setMarkerLookup(markers);
  gprj::setVolumeLookup(volumes);
  gprj::SEI_R3DMATR_PTR2REF marker;
  gprj::SEI_R3DBVOL_PTR2REF volume;
  void* f = field(0x40);
  EXPECT_TRUE(marker.resolve(&f, 0x10));
  EXPECT_EQ(f, &gMarker);
  f = field(0x41);
  EXPECT_FALSE(marker.resolve(&f, 0x10));
  EXPECT_EQ(f, nullptr);
  f = field(0x50);
  EXPECT_TRUE(volume.resolve(&f, 0x10));
  EXPECT_EQ(f, &gVolume);
  // The volume system is not asked about a reference of 0; the marker system is.
  gAsked = 7;
  f = nullptr;
  EXPECT_FALSE(volume.resolve(&f, 0x10));
  // Still the 7 set beforehand, so the volume lookup was not called.
  EXPECT_EQ(gAsked, 7u);
  EXPECT_FALSE(marker.resolve(&f, 0x10));
  EXPECT_EQ(gAsked, 0u);
}

struct Spawn {
  void* marker;
  void* volume;
};

// Visits the marker first, so a marker error is already set when the volume's turn comes.
class SpawnDescr : public sei::DESCR<Spawn> {
 public:
  const char* name() const override { return "Spawn"; }
  std::uint32_t version() const override { return 1; }
  void visit(sei::USER* user, Spawn* r) override {
    gprj::visitReference<gprj::SEI_R3DMATR_PTR2REF>(user, "spawnPoint", &r->marker);
    gprj::visitOptionalReference<gprj::SEI_R3DBVOL_PTR2REF>(user, 0, &r->volume);
  }
};

TEST_F(WorldResolverTest, DescriptorsReachTheWorldThroughTemporaryResolvers) {
  testing_output::LogCapture traces("trace", vel::MSG_INFO);
  SpawnDescr descriptor;
  Spawn spawn{field(0x40), field(0x50)};
  sei::IMPORT_USER missing(&descriptor, 0x10);
  descriptor.visit(&missing, &spawn);
  EXPECT_TRUE(missing.error());
  EXPECT_EQ(spawn.marker, nullptr);
  EXPECT_EQ(spawn.volume, field(0x50));  // after the error, left alone
  // One line only: the skipped volume is not reported as well.
  ASSERT_EQ(traces.lines.size(), 1u);
  EXPECT_EQ(traces.lines[0], ">Spawn: cannot decode 'Marker' named 'spawnPoint' reference (try to reexport scene)");

  gprj::setMarkerLookup(markers);
  gprj::setVolumeLookup(volumes);
  // The first pass cleared the marker, so both raw references are put back.
  spawn = Spawn{field(0x40), field(0x50)};
  // A new user, because the first one carries its error.
  sei::IMPORT_USER found(&descriptor, 0x10);
  descriptor.visit(&found, &spawn);
  EXPECT_FALSE(found.error());
  EXPECT_EQ(spawn.marker, &gMarker);
  EXPECT_EQ(spawn.volume, &gVolume);
}

}  // namespace
