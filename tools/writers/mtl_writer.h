#pragma once

// Writer of MTL material files: text lines ended by CR LF; an optional
// preamble (lines before the first section, e.g. "ColSetInf"), then per
// material a line "# <id>" and one line per property that is set. Colours
// are written as 0xRRGGBB, one value per colour set. Raw lines can be added
// to any section for malformed input.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct MtlMaterial {
  std::string idToken;  // written after "#" in place of the id when not empty (e.g. "x1F")
  int32_t id = 0;
  std::optional<std::array<int, 4>> matClass;
  std::vector<uint32_t> diffuse, ambient, specular, reflect2, specular2, xDiffuse, xSpecular;
  std::optional<float> transparency;
  std::optional<std::string> tex1Name, tex2Name, tex3Name;
  std::optional<std::array<int, 4>> texFlags;
  std::optional<std::array<float, 2>> texOffset, texScale;
  std::optional<float> texAngle;
  std::optional<std::array<int, 3>> specProps, fresnel;
  std::optional<std::array<int, 2>> fallOff;
  std::optional<int> alpha, reflect;
  std::vector<std::string> extraLines;  // written as they stand, after the properties
};

struct MtlFile {
  std::vector<std::string> preamble;
  std::vector<MtlMaterial> materials;
};

std::string BuildMtl(const MtlFile& file);

// A textured material: the id, shader class 1 with `blendKind`, the first
// texture and white diffuse and ambient colours.
MtlMaterial MakeTexturedMaterial(int32_t id, const std::string& texture, int blendKind = 0);
bool WriteMtl(const std::string& path, const MtlFile& file);

}  // namespace testsupport
