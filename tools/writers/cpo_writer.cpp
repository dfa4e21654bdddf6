/*
 * Collects collision records in a CpoFile and turns them into the bytes of a file. The builder
 * methods append one record per call and return the file, so calls can be chained and their order
 * is the order in the output. BuildCpo does the layout, and WriteCpo stores its result on disk.
 */
#include "writers/cpo_writer.h"

#include <fstream>

#include "writers/byte_writer.h"

namespace testsupport {

CpoFile& CpoFile::Sphere(float radius, std::array<float, 3> position) {
  CpoRecord r;
  r.kind = 1;
  r.radius = radius;
  r.position = position;
  records.push_back(r);
  return *this;
}

CpoFile& CpoFile::Box(std::array<float, 3> edges, std::array<float, 3> position, CpoRotation rotation) {
  CpoRecord r;
  r.kind = 2;
  r.edges = edges;
  r.position = position;
  r.rotation = rotation;
  records.push_back(r);
  return *this;
}

CpoFile& CpoFile::Hull(std::vector<std::array<float, 3>> vertices, std::vector<std::vector<uint16_t>> faces,
                       std::array<float, 3> position, CpoRotation rotation) {
  CpoRecord r;
  r.kind = 3;
  r.vertices = std::move(vertices);
  r.faces = std::move(faces);
  r.position = position;
  r.rotation = rotation;
  records.push_back(std::move(r));
  return *this;
}

CpoFile& CpoFile::Group(std::string name) {
  CpoRecord r;
  r.kind = -1;
  r.name = std::move(name);
  records.push_back(std::move(r));
  return *this;
}

CpoFile& CpoFile::End() {
  CpoRecord r;
  r.kind = 0;
  records.push_back(r);
  return *this;
}

CpoRecord CpoBoxHull(std::array<float, 3> h) {
  CpoRecord r;
  r.kind = 3;
  // The bits of i pick the signs, bit 0 for x, bit 1 for y and bit 2 for z: corner 5 is (+x, -y,
  // +z). The face lists below depend on this numbering.
  for (int i = 0; i < 8; ++i)
    r.vertices.push_back({(i & 1) ? h[0] : -h[0], (i & 2) ? h[1] : -h[1], (i & 4) ? h[2] : -h[2]});
  // Counter-clockwise seen from outside.
  r.faces = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  return r;
}

std::string BuildCpo(const CpoFile& file, std::vector<size_t>* offsets) {
  ByteWriter w;
  w.FixedString(file.magic, 4);
  int32_t counted = 0;
  // End marks do count: two spheres, a group name and an end mark give 3.
  for (const CpoRecord& r : file.records)
    if (r.kind != -1) ++counted;
  w.I32(file.recordCountOverride ? *file.recordCountOverride : counted);
  w.I32(file.groupSlots);
  w.I32(file.headerSpare);
  auto floats = [&w](const float* f, int n) {
    for (int i = 0; i < n; ++i) w.F32(f[i]);
  };
  for (const CpoRecord& r : file.records) {
    // Taken before the kind word, so record i covers the bytes from entry i up to entry i + 1.
    // Entries are added behind whatever the vector already holds.
    if (offsets) offsets->push_back(w.size());
    w.I32(r.kind);
    switch (r.kind) {
      case -1:
        w.I32(r.nameLengthOverride ? *r.nameLengthOverride : int32_t(r.name.size()));
        w.Chars(r.name);
        break;
      case 1:
        w.F32(r.radius);
        floats(r.position.data(), 3);
        break;
      case 2:
        floats(r.edges.data(), 3);
        floats(r.position.data(), 3);
        floats(r.rotation.data(), 9);
        break;
      case 3: {
        // Built apart because the byte size of the faces stands before the vertices, while the
        // faces follow them. A face takes 2 bytes plus 2 per vertex, so the six quads of a box
        // take 60.
        ByteWriter faces;
        for (const auto& f : r.faces) {
          faces.U16(uint16_t(f.size()));
          for (uint16_t v : f) faces.U16(v);
        }
        w.I32(r.vertexCountOverride ? *r.vertexCountOverride : int32_t(r.vertices.size()));
        w.I32(r.faceCountOverride ? *r.faceCountOverride : int32_t(r.faces.size()));
        w.I32(r.faceBytesOverride ? *r.faceBytesOverride : int32_t(faces.size()));
        w.I32(r.hullSpare);
        for (const auto& v : r.vertices) floats(v.data(), 3);
        w.Append(faces);
        floats(r.position.data(), 3);
        floats(r.rotation.data(), 9);
        break;
      }
      // The end mark and unknown kinds consist of the kind word alone.
      default:
        break;
    }
  }
  if (offsets) offsets->push_back(w.size());
  return w.str();
}

// A path that cannot be opened leaves the stream failed, and the result is then false.
bool WriteCpo(const std::string& path, const CpoFile& file) {
  std::ofstream out(path, std::ios::binary);
  std::string bytes = BuildCpo(file);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace testsupport
