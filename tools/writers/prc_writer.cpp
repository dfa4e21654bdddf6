/*
 * Packs name and value pairs into fixed-size records and writes the bytes, creating parent folders
 * first.
 */
#include "writers/prc_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "writers/byte_writer.h"

namespace testsupport {

PrcRecord PrcFloat(const std::string& name, float value) {
  PrcRecord r{name, 0};
  // Copies the float's bit pattern, not its numeric value: 1.0f becomes 0x3F800000.
  std::memcpy(&r.bits, &value, 4);
  return r;
}

PrcRecord PrcInt(const std::string& name, int32_t value) {
  return {name, uint32_t(value)};
}

std::string BuildPrc(const std::vector<PrcRecord>& records) {
  ByteWriter w;
  for (const PrcRecord& r : records) w.FixedString(r.name, 32).U32(r.bits);
  return w.str();
}

bool WritePrcBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  // A bare file name has an empty parent path, for which there is no folder to create.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

bool WritePrc(const std::string& path, const std::vector<PrcRecord>& records) {
  return WritePrcBytes(path, BuildPrc(records));
}

}  // namespace testsupport
