#pragma once

// Writer of trigger files (".trg"): a 32-byte header, 128-byte volume
// records and the Lua chunk that defines the triggers' script tables. Counts
// and sizes can be overridden and files cut.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Flag bits of a volume: in use (set by the loader anyway), active, and the
// categories of objects that set it off.
constexpr uint32_t kTrgActive = 0x40000000u;
constexpr uint32_t kTrgPlayerCar = 0x20000000u;
constexpr uint32_t kTrgOtherCar = 0x10000000u;
constexpr uint32_t kTrgTrafficCar = 0x08000000u;
constexpr uint32_t kTrgAllObjects = 0x3F000000u;

struct TrgVolume {
  float centre[3] = {};
  float halfAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint32_t flags = kTrgActive | kTrgAllObjects;
  std::string name;  // cut to the record's 76 bytes (no terminator when it fills them)
};

struct TrgFile {
  uint32_t magic = 0x54524947;  // "GIRT"
  uint32_t version = 0x00010001;
  uint16_t gridWidth = 0, gridHeight = 0;  // 0: the level grid's size
  std::vector<TrgVolume> volumes;
  int32_t linkCount = 0;  // cell links to reserve
  std::string chunk;      // Lua source (or any bytes)
  std::optional<int32_t> recordCountOverride;
  std::optional<uint32_t> chunkSizeOverride;
  std::optional<size_t> cutAt;
};

std::string BuildTrg(const TrgFile& file);

// An axis-aligned box volume: centre and half extents along x, y, z.
TrgVolume MakeBoxVolume(const std::string& name, float x, float y, float z, float halfX, float halfY,
                        float halfZ, uint32_t flags = kTrgActive | kTrgAllObjects);

}  // namespace testsupport
