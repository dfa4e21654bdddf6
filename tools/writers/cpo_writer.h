#pragma once

// Writer of collision files (".cpo"): a 16-byte header (magic "!OPC", record
// count, group slot count, an unread word) and records of spheres, boxes,
// convex hulls, group names and an end mark. Lengths are world units as in
// the game's files. Every count can be overridden, so damaged files are made
// on purpose.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using CpoRotation = std::array<float, 9>;  // by rows
constexpr CpoRotation kCpoIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

struct CpoRecord {
  int32_t kind = 1;  // -1 group name, 0 end, 1 sphere, 2 box, 3 hull; any other value as it is
  // Group name.
  std::string name;
  std::optional<int32_t> nameLengthOverride;  // written instead of name.size()
  // Sphere: radius; box: edges (x, y, z).
  float radius = 0;
  std::array<float, 3> edges{0, 0, 0};
  // Hull: vertices (x, y, z each) and faces (vertex numbers per face).
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::vector<uint16_t>> faces;
  std::optional<int32_t> vertexCountOverride, faceCountOverride, faceBytesOverride;
  int32_t hullSpare = 0;  // the unread word of a hull
  // Sphere, box, hull.
  std::array<float, 3> position{0, 0, 0};
  CpoRotation rotation = kCpoIdentity;  // boxes and hulls
};

struct CpoFile {
  std::string magic = "!OPC";                  // the first 4 bytes (padded or cut)
  std::optional<int32_t> recordCountOverride;  // default: the records that are not group names
  int32_t groupSlots = 0;
  int32_t headerSpare = 0;
  std::vector<CpoRecord> records;

  CpoFile& Sphere(float radius, std::array<float, 3> position = {0, 0, 0});
  CpoFile& Box(std::array<float, 3> edges, std::array<float, 3> position = {0, 0, 0},
               CpoRotation rotation = kCpoIdentity);
  CpoFile& Hull(std::vector<std::array<float, 3>> vertices, std::vector<std::vector<uint16_t>> faces,
                std::array<float, 3> position = {0, 0, 0}, CpoRotation rotation = kCpoIdentity);
  CpoFile& Group(std::string name);
  CpoFile& End();
};

// The 8 corners and 6 outward faces of an axis-aligned box of half sizes h
// around the origin, as hull vertices and faces.
CpoRecord CpoBoxHull(std::array<float, 3> half);

// The file's bytes; `recordOffsets`, when given, receives the offset at which
// each record starts (and the file's size last).
std::string BuildCpo(const CpoFile& file, std::vector<size_t>* recordOffsets = nullptr);
bool WriteCpo(const std::string& path, const CpoFile& file);

}  // namespace testsupport
