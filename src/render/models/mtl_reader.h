#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// MTL material files: the text file beside a MOX file (same name, extension
// "MTL"), read with the text reader. Each line is handled by its first token:
//   "#" id          opens the section of the first material with that id
//                   (decimal, or hexadecimal after an 'x'); with no such
//                   material the lines up to the next "#" are ignored;
//   "ColSetInf" ... outside a section, while RandomColourSets is set: picks
//                   ColourSet at random among the further tokens' count;
//   keyword values  inside a section, one of MtlKeywords (any case).
// Colour keywords take one 0xRRGGBB value per colour set; the value at
// position ColourSet is used, or the last one present.

enum MtlKeyword : int {
  kMtlMatClass,
  kMtlDiffuse,
  kMtlAmbient,
  kMtlSpecular,
  kMtlReflect2,
  kMtlSpecular2,
  kMtlXDiffuse,
  kMtlXSpecular,
  kMtlTransparency,
  kMtlTex1Name,
  kMtlTexFlags,
  kMtlTexOffset,
  kMtlTexScale,
  kMtlTexAngle,
  kMtlSpecProps,
  kMtlTex2Name,
  kMtlTex3Name,
  kMtlAlpha,
  kMtlFresnel,
  kMtlFallOff,
  kMtlReflect,
  kMtlKeywordCount
};
extern const char* const MtlKeywords[kMtlKeywordCount];

// The defaults a material has before its MTL file is read: zero, the id, the
// texture folder (cut to 63 characters), specular size (79, 10, 50) and
// Fresnel (97, 50, 80).
void InitMoxMaterial(MoxMaterial* material, int32_t id, const char* textureFolder);

// Applies the MTL file at `path` to the materials. `colourSetLines` enables
// the "ColSetInf" line (off for models that have no colour sets). False when
// the file is missing (the materials keep their defaults).
bool ReadMtlFile(const char* path, MoxMaterial* materials, int32_t count, bool colourSetLines);

// Copies `name` into a texture-name field, cut to 31 characters (logged).
void SetTextureName(char (&field)[kTextureNameSize], const char* name);
