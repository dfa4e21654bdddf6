// The sky colour file (.sky, text): lines "<key> <value>", values as
// hexadecimal digits. Lines whose first token begins with '#' open sections,
// of which the first and one picked per load apply.

#include <strings.h>

#include <iterator>

#include "frame/debug_log.h"
#include "frame/text_reader.h"
#include "state/scenario_light.h"
#include "world/scenario_files.h"

namespace {

struct SkyKey {
  const char* name;
  uint32_t* colour;  // null: read and not used
};

const SkyKey kSkyKeys[] = {
    {"SkyTex", nullptr}, {"FogTab", nullptr}, {"FogCol", &FogCol}, {"SunCol", &SunCol},
    {"AmbCol", &AmbCol}, {"WlkAmb", &WlkAmb}, {"WlkSun", &WlkSun}, {"CarShd", &CarShd},
};

bool IsSectionLine(TextReader& r) {
  return r.NextToken() && r.token[0] == '#';
}

}  // namespace

bool ReadSkyFile(const char* path) {
  SetDefaultSkyColours();
  TextReader r;
  if (!r.Load(path)) return false;
  uint32_t sections = 0;
  while (r.NextLine())
    if (IsSectionLine(r)) ++sections;
  const uint32_t pick = sections >= 2 ? SkySectionPick % sections : 0;

  r.Rewind();
  int64_t section = -1;  // before the first section line
  bool set[std::size(kSkyKeys)] = {};
  bool apply = true;
  while (r.NextLine()) {
    if (IsSectionLine(r)) {
      ++section;
      apply = section == 0 || section == int64_t(pick);
      continue;
    }
    if (!apply) continue;
    bool known = false;
    for (size_t k = 0; k < std::size(kSkyKeys) && !known; ++k) {
      const SkyKey& key = kSkyKeys[k];
      if (strcasecmp(r.token, key.name) != 0) continue;
      known = true;
      if (!r.NextToken()) {
        DebugLog("Sky file %s: key %s without a value; ignored\n", path, key.name);
      } else if (key.colour) {
        *key.colour = uint32_t(r.TokenHex());
        set[k] = true;
      }
    }
    if (!known && r.token[0]) DebugLog("Sky file %s: unknown key \"%.40s\"; ignored\n", path, r.token);
  }
  for (size_t k = 0; k < std::size(kSkyKeys); ++k)
    if (kSkyKeys[k].colour && !set[k])
      DebugLog("Sky file %s: no %s; the default 0x%06X stays\n", path, kSkyKeys[k].name, *kSkyKeys[k].colour);
  return true;
}
