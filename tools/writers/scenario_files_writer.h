#pragma once

// Writers of a scenario's smaller files: the sky colour file ".sky", the
// start view file ".lvl", the shadow map "Extra\ShdwMap.smp", the key-path
// file ".sni" and the collision list "Colli\ColliList". Every count can be
// overridden and every file cut, so broken files are made on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// ---- .sky (text) -------------------------------------------------------------

// "<key> <RRGGBB>" as the sky file writes colours (hexadecimal digits, no prefix).
std::string SkyColourLine(const std::string& key, uint32_t colour);
// The lines joined, each ended by `eol` (the game's text reader needs CR).
std::string BuildSky(const std::vector<std::string>& lines, const char* eol = "\r\n");

// ---- .lvl --------------------------------------------------------------------

struct LvlFile {
  float position[3] = {};
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float sun[3] = {0, 1, 0};
  uint32_t reserved60 = 0;
  bool secondBlock = true;  // the 64-byte block of colours
  uint32_t reserved64 = 0;
  uint32_t sunColour = 0xFFFFFF;
  uint32_t skyColour1 = 0x8080FF;
  uint32_t skyColour2 = 0x2040C0;
  uint32_t fogColour = 0x808080;
  std::optional<size_t> cutAt;  // the file ends after this many bytes
};
std::string BuildLvl(const LvlFile& file);

// ---- Extra\ShdwMap.smp -----------------------------------------------------------

struct ShadowMapFile {
  int32_t width = 0, height = 0;
  float uOffset = 0, uScale = 1, vOffset = 0, vScale = 1, depthOffset = 0, depthScale = 1;
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<float> depth;  // written as given (row by row)
};
std::string BuildShadowMap(const ShadowMapFile& file);

// ---- .sni --------------------------------------------------------------------

struct SniObject {
  uint16_t keyCount = 0;
  uint16_t model = 0;
  uint16_t firstKey = 0;
  uint16_t orientationMode = 0;
  std::string name;
  uint16_t volume = 100, pitch = 100, referenceDistance = 10;
  uint16_t reserved = 0;
};

struct SniKey {
  float x = 0, y = 0, z = 0;
  float speed = 0;
  float spin = 0;
};

struct SniFile {
  std::vector<SniObject> objects;
  std::vector<SniKey> keys;
  std::optional<uint32_t> objectCountOverride, keyCountOverride;
};
std::string BuildSni(const SniFile& file);

// ---- Colli\ColliList (text) ------------------------------------------------------

std::string BuildColliList(const std::vector<std::string>& names, const char* eol = "\r\n");

}  // namespace testsupport
