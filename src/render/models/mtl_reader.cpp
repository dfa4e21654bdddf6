/*
 * Turns a material text file into field values of an already prepared material array.
 * InitMoxMaterial has to run on each entry first: ReadMtlFile finds a section's material by its
 * Id, and a line overwrites only the fields it names. For lines inside a section, the first token
 * goes through FindKeyword to ApplyKeyword, which pulls the values from the same reader. The
 * global ColourSet links the two kinds of line: "ColSetInf" sets it and later colour lines read
 * it, so line order in the file matters.
 */
#include "render/models/mtl_reader.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/random.h"
#include "frame/text_reader.h"
#include "render/models/mox_loader.h"

// The order must match the MtlKeyword enum, because FindKeyword returns the position here and
// ApplyKeyword switches on it as an enum value.
const char* const MtlKeywords[kMtlKeywordCount] = {
    "MatClass",  "Diffuse",      "Ambient",  "Specular", "Reflect2",  "Specular2", "XDiffuse",
    "XSpecular", "Transparency", "Tex1Name", "TexFlags", "TexOffset", "TexScale",  "TexAngle",
    "SpecProps", "Tex2Name",     "Tex3Name", "Alpha",    "Fresnel",   "FallOff",   "Reflect",
};

namespace {

int FindKeyword(const char* token) {
  for (int i = 0; i < kMtlKeywordCount; ++i)
    if (strcasecmp(token, MtlKeywords[i]) == 0) return i;
  return -1;
}

int32_t NextInt(TextReader& r) {
  r.NextToken();  // a missing token leaves the token empty, which reads as 0
  return r.TokenIntOrHex();
}

float NextFloat(TextReader& r) {
  r.NextToken();
  return r.TokenFloat();
}

// One value per colour set: the value at position ColourSet, or the last one
// on the line. No value leaves the colour as it was.
void ReadColour(TextReader& r, uint32_t* colour) {
  // With ColourSet 2 and two values on the line, the second value is stored at i = 1 and stays
  // when the third token is missing.
  for (int32_t i = 0; i <= ColourSet; ++i) {
    if (!r.NextToken()) break;
    *colour = uint32_t(r.TokenIntOrHex());
  }
}

void ApplyKeyword(TextReader& r, int keyword, MoxMaterial& m) {
  switch (keyword) {
    case kMtlMatClass:
      // Four values are read however many the line has, so a short line sets the remaining class
      // bytes to 0. Each value keeps its low 8 bits.
      for (uint8_t& b : m.Class) b = uint8_t(NextInt(r));
      // The drawing code looks the blend kind up in a table of five kinds.
      if (m.Class[2] > kBlendAlphaTest) {
        DebugLog("MTL material %d: blend kind %d is not one of 0..4; drawn opaque\n", int(m.Id),
                 int(m.Class[2]));
        m.Class[2] = kBlendOpaque;
      }
      break;
    case kMtlDiffuse:
      ReadColour(r, &m.Diffuse);
      break;
    case kMtlAmbient:
      ReadColour(r, &m.Ambient);
      break;
    case kMtlSpecular:
      ReadColour(r, &m.Specular);
      break;
    case kMtlReflect2:
      ReadColour(r, &m.Reflect2);
      break;
    case kMtlSpecular2:
      ReadColour(r, &m.Specular2);
      break;
    case kMtlXDiffuse:
      ReadColour(r, &m.XDiffuse);
      break;
    case kMtlXSpecular:
      ReadColour(r, &m.XSpecular);
      break;
    case kMtlTransparency: {
      // Alpha is derived here as a percentage: 0.25 gives 25. An "Alpha" line writes the same
      // field, so the later of the two lines wins.
      m.Transparency = NextFloat(r);
      float percent = m.Transparency * 100.0f;
      // Truncated; a value outside the 16-bit range saturates instead of
      // wrapping through an undefined conversion.
      m.Alpha = percent >= 32767.0f ? 32767 : percent <= -32768.0f ? -32768 : int16_t(percent);
      break;
    }
    case kMtlTex1Name:
    case kMtlTex2Name:
    case kMtlTex3Name: {
      int slot = keyword == kMtlTex1Name ? 0 : keyword == kMtlTex2Name ? 1 : 2;
      r.NextToken();
      SetTextureName(m.TexName[slot], r.token);
      // The name as it is kept (perhaps cut) must stay in the game folder;
      // a refused one leaves the slot untextured.
      const char* kept = m.TexName[slot];
      // A leading '|' or '~' is a prefix and not part of the name that is checked. '|' also swaps
      // the material's own folder for PrivateTextureFolder.
      const bool privateName = kept[0] == '|';
      const char* rest = privateName || kept[0] == '~' ? kept + 1 : kept;
      if (*rest && !AcceptGameTreeName(r.name, privateName ? PrivateTextureFolder : m.TexFolder, rest))
        m.TexName[slot][0] = '\0';
      break;
    }
    case kMtlTexFlags:
      for (uint8_t& b : m.TexFlags) b = uint8_t(NextInt(r));
      break;
    case kMtlTexOffset:
      m.TexOffset[0] = NextFloat(r);
      m.TexOffset[1] = NextFloat(r);
      break;
    case kMtlTexScale:
      m.TexScale[0] = NextFloat(r);
      m.TexScale[1] = NextFloat(r);
      break;
    case kMtlTexAngle:
      m.TexAngle = NextFloat(r);
      break;
    case kMtlSpecProps:
      for (int16_t& w : m.SpecSize) w = int16_t(NextInt(r));
      break;
    case kMtlAlpha:
      m.Alpha = int16_t(NextInt(r));
      break;
    case kMtlFresnel:
      for (int16_t& w : m.Fresnel) w = int16_t(NextInt(r));
      break;
    case kMtlFallOff:
      for (int16_t& w : m.FallOff) w = int16_t(NextInt(r));
      break;
    case kMtlReflect: {
      // 0 clears Fresnel[2], the factor that scales the Fresnel constants in
      // BuildMaterialConstants. Other values make Reflect2 white and, with class bit 3 set, turn
      // the low byte into a percentage: 128 gives 12800 / 255 = 50. The class bit is seen only if
      // "MatClass" came earlier in the section.
      int32_t v = NextInt(r);
      if (v == 0) {
        m.Fresnel[2] = 0;
      } else {
        m.Reflect2 = 0x00FFFFFF;
        if (m.Class[3] & 8) {
          m.Fresnel[0] = 0;
          m.Fresnel[2] = int16_t(100 * (v & 255) / 255);
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void SetTextureName(char (&field)[kTextureNameSize], const char* name) {
  size_t n = std::strlen(name);
  if (n >= kTextureNameSize) {
    DebugLog("Texture name \"%s\" is longer than %d characters; cut\n", name, kTextureNameSize - 1);
    // Leaves room for the terminator: a name of 40 characters keeps 31, and the zero goes to index
    // 31.
    n = kTextureNameSize - 1;
  }
  std::memcpy(field, name, n);
  field[n] = '\0';
}

void InitMoxMaterial(MoxMaterial* m, int32_t id, const char* textureFolder) {
  *m = MoxMaterial{};
  m->Id = id;
  if (textureFolder) {
    size_t n = std::strlen(textureFolder);
    if (n >= kTextureFolderSize) {
      DebugLog("Texture folder \"%s\" is longer than %d characters; cut\n", textureFolder,
               kTextureFolderSize - 1);
      n = kTextureFolderSize - 1;
    }
    std::memcpy(m->TexFolder, textureFolder, n);
    m->TexFolder[n] = '\0';
  }
  m->SpecSize[0] = 79;
  m->SpecSize[1] = 10;
  m->SpecSize[2] = 50;
  m->Fresnel[0] = 97;
  m->Fresnel[1] = 50;
  m->Fresnel[2] = 80;
}

bool ReadMtlFile(const char* path, MoxMaterial* materials, int32_t count, bool colourSetLines) {
  TextReader r;
  if (!r.Load(path)) return false;
  MoxMaterial* current = nullptr;
  // A negative count would become a huge size_t, so it is treated as 0.
  std::vector<bool> named(size_t(count > 0 ? count : 0), false);
  while (r.NextLine()) {
    if (!r.NextToken()) continue;
    if (r.token[0] == '#') {
      r.NextToken();
      int32_t id = r.TokenIntOrHex();
      // Cleared before the search, so that an unknown id does not let its lines change the
      // previous section's material.
      current = nullptr;
      for (int32_t i = 0; i < count; ++i)
        if (materials[i].Id == id) {
          current = &materials[i];
          named[size_t(i)] = true;
          break;
        }
      continue;
    }
    if (!current) {
      if (colourSetLines && RandomColourSets && strcasecmp(r.token, "ColSetInf") == 0) {
        int n = 0;
        while (r.NextToken()) ++n;
        // Fewer than two tokens leave nothing to choose, and the test also keeps the modulo away
        // from n = 0.
        ColourSet = n > 1 ? RandomInt() % n : 0;
      }
      continue;
    }
    int keyword = FindKeyword(r.token);
    if (keyword >= 0) ApplyKeyword(r, keyword, *current);
  }
  // A material without a section is only logged; the call still succeeds.
  for (int32_t i = 0; i < count; ++i)
    if (!named[size_t(i)])
      DebugLog("Material file %s has no section \"# %d\"; that material keeps its defaults\n", path,
               materials[i].Id);
  return true;
}
