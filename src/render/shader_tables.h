#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The shader tables: 27 vertex declarations, 39 vertex shaders and 85 pixel
// shaders in fixed global slots that the drawing code binds by table row
// (counted from 0). Each pixel shader exists as a pair made from one
// program: drawing binds member 0 while ShadowsFlag is true and member 1
// while it is false.
//
// Constant registers follow one convention across every program: vertex
// WorldMtx c0..2, WorldMtxRaw c3..5, ViewProjMtx c16..19, WorldViewProjMtx
// c20..23, CameraPos c24, the per-program value c25 (c25..28 for the sky and
// transform matrices), Scale/Anim c26, Color c27, TunnelLightCol c29,
// TunnelLight c30, RangeFog c31, ShadowMtx c32..34, ShadowDir c36,
// AmbLevel/ShadowOffs c37, ShadowMode c38, TexMat1 c39..40, TexMat2 c41..42,
// per-instance and per-object arrays from c64; pixel LightVec c16, SunColor
// c17, Exposure c20, BloomVal c21, Compress c22, FogColor c29, SelCascade
// c35, ShadowMats c36..47, ShadowsFlag b1, the shadow map on s7 and the
// environment cube on s9. Each row names its program's file in shaders/; rows
// that run the same program name the same file.

namespace gfx = platform::gfx;

constexpr int kVertexDeclCount = 27;
constexpr int kVertexShaderCount = 39;
constexpr int kPixelShaderCount = 85;

extern gfx::VertexDeclaration* VertexDecls[kVertexDeclCount];
extern gfx::VertexShader* VertexShaders[kVertexShaderCount];
extern gfx::PixelShader* PixelShaders[kPixelShaderCount][2];
// The frame's shadow switch (pixel constant b1), kept by race control: it
// picks the member of a pixel-shader pair that drawing binds.
extern bool ShadowsFlag;
inline gfx::PixelShader* PairedPixelShader(int row) {
  return PixelShaders[row][ShadowsFlag ? 0 : 1];
}

// One row of a table: the program (a declaration's element list, or a
// shader file of the shader folder), where the created object goes and
// whether start-up needs it. A table ends with a row whose program is null.
struct VertexDeclRow {
  const gfx::D3DVERTEXELEMENT9* elements;
  gfx::VertexDeclaration** slot;
  uint8_t required;
};
struct ShaderRow {
  const char* file;
  void* slot;  // VertexShader** for table 2, PixelShader* [2] for table 3
  uint8_t required;
};
// The pixel-shader row of the rear-view mirror's picture.
constexpr int kMirrorPicturePixelShader = 58;

extern VertexDeclRow VertexDeclTable[kVertexDeclCount + 1];
extern ShaderRow VertexShaderTable[kVertexShaderCount + 1];
extern ShaderRow PixelShaderTable[kPixelShaderCount + 1];

// Creates every object of the three tables (with GeometryInstancing, the
// instancing variants of declarations 17-20 and vertex shaders 19-23 replace
// the plain rows in the tables first). 0, or E_FAIL when there is no device
// or a required row failed (the rest is then left uncreated).
gfx::HRESULT CreateShaders();
// Releases every created object and clears the slots.
void ReleaseShaders();
// The file (or null) of the row that failed the last CreateShaders.
const char* FailedShaderRow();
