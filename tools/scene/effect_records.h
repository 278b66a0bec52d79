#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The records of the level effects' sections, written from their fields by
// name: "SparksManagerExporter" (game::sparks::SparksSettings), "Trail"
// (trail::TrailData) and "VfxStub", which holds none.
namespace tools::scene {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Whether the section type is one of them; version, when given, gets the
// section version its importer reads.
bool isEffectRecord(const std::string& type, std::uint32_t* version = nullptr);
// The section's bytes: the record in stream form with every field given once
// as a finite number (a whole one for a count), or no bytes for a stub.
// False with why for a missing, unknown, repeated or bad field.
bool effectRecordSection(const std::string& type, const NamedValues& values, std::vector<std::uint8_t>* out,
                         std::string* why);

}  // namespace tools::scene
