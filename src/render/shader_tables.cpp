/*
 * Holds the global slots for vertex declarations, vertex shaders and pixel shaders, together with
 * the tables that say how to fill them. Each row pairs a source (an element list or a file name)
 * with the address of its slot, so creation is a walk down each table to its null row, and drawing
 * code reads the slots directly. CreateShaders first picks plain or instanced rows, then creates
 * declarations, vertex shaders and pixel shaders in that order, stopping at the first required
 * failure. It does not itself release what the slots already hold, so ReleaseShaders belongs
 * before a repeated call, also after a failed one.
 */
#include "render/shader_tables.h"

#include "frame/debug_log.h"
#include "render/renderer.h"

gfx::VertexDeclaration* VertexDecls[kVertexDeclCount] = {};
gfx::VertexShader* VertexShaders[kVertexShaderCount] = {};
gfx::PixelShader* PixelShaders[kPixelShaderCount][2] = {};
bool ShadowsFlag = false;

namespace {

using E = gfx::D3DVERTEXELEMENT9;
constexpr uint8_t F1 = gfx::D3DDECLTYPE_FLOAT1, F2 = gfx::D3DDECLTYPE_FLOAT2, F3 = gfx::D3DDECLTYPE_FLOAT3,
                  F4 = gfx::D3DDECLTYPE_FLOAT4, COL = gfx::D3DDECLTYPE_D3DCOLOR,
                  UB4 = gfx::D3DDECLTYPE_UBYTE4, UB4N = gfx::D3DDECLTYPE_UBYTE4N;
constexpr uint8_t POS = gfx::D3DDECLUSAGE_POSITION, NRM = gfx::D3DDECLUSAGE_NORMAL,
                  TEX = gfx::D3DDECLUSAGE_TEXCOORD, CLR = gfx::D3DDECLUSAGE_COLOR,
                  PSZ = gfx::D3DDECLUSAGE_PSIZE, BIDX = gfx::D3DDECLUSAGE_BLENDINDICES,
                  BWGT = gfx::D3DDECLUSAGE_BLENDWEIGHT;
constexpr E END = gfx::D3DDECL_END();
// The fourth field, the tessellator method, stays 0 (the default), so the lists leave it out.
constexpr E El(uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index) {
  return {stream, offset, type, 0, usage, index};
}

// Offsets are running byte sums within a stream: F4 takes 16 bytes, COL 4 and F2 8, so this vertex
// has its colour at 16, its texture coordinates at 20 and ends at 28. Changing an element means
// moving all those after it, and the code that fills the vertices.
const E kDecl0[] = {El(0, 0, F4, POS, 0), El(0, 16, COL, CLR, 0), El(0, 20, F2, TEX, 0), END};
const E kDecl1[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), El(0, 16, F2, TEX, 0), END};
const E kDecl2[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), END};
// The normal is packed into four bytes instead of three floats. The two colours differ in byte
// order: a D3DCOLOR lies in memory as blue, green, red, alpha, while UB4N passes its bytes on in
// memory order.
const E kDecl3[] = {El(0, 0, F3, POS, 0),
                    El(0, 12, COL, NRM, 0),
                    El(0, 16, F2, TEX, 0),
                    El(0, 24, F2, TEX, 1),
                    El(0, 32, UB4N, CLR, 0),
                    El(0, 36, COL, CLR, 1),
                    END};
const E kDecl5[] = {El(0, 0, F3, POS, 0), El(0, 12, F2, TEX, 0), END};
const E kDecl6[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0), El(0, 32, F2, TEX, 1),
                    END};
const E kDecl7[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0), END};
// Bone indices arrive as whole numbers 0 to 255 (UB4), the weights scaled to 0 to 1 (UB4N), so a
// weight byte of 255 means 1.0.
const E kDecl8[] = {El(0, 0, F3, POS, 0),    El(0, 12, F3, NRM, 0),    El(0, 24, F2, TEX, 0),
                    El(0, 32, UB4, BIDX, 0), El(0, 36, UB4N, BWGT, 0), END};
const E kDecl9[] = {El(0, 0, F3, POS, 0), El(0, 12, F2, TEX, 0), El(0, 20, F2, TEX, 1),
                    El(0, 28, COL, CLR, 0), END};
const E kDecl10[] = {El(0, 0, F3, POS, 0), El(0, 12, F1, PSZ, 0), El(0, 16, COL, CLR, 0), END};
const E kDecl11[] = {El(0, 0, F3, POS, 0), El(0, 12, F1, PSZ, 0), El(0, 16, COL, CLR, 0),
                     El(0, 20, COL, CLR, 1), END};
// Skips bytes 24 to 31 of stream 0. Measured against kDecl6, that passes over the first texture
// pair and delivers the second, at offset 32, as TEXCOORD0; TEXCOORD1 is a single float from
// stream 1.
const E kDecl12[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 32, F2, TEX, 0), El(1, 0, F1, TEX, 1),
                     END};
// Takes a second position and normal from stream 2, 24 bytes per element, beside the ordinary
// vertex in stream 0; stream 1 is not read.
const E kDecl13[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0),
                     El(2, 0, F3, POS, 1), El(2, 12, F3, NRM, 1), END};
const E kDecl14[] = {El(0, 0, F3, POS, 0),  El(0, 12, F3, POS, 1),  El(0, 24, F3, NRM, 0),
                     El(0, 36, F2, TEX, 0), El(0, 44, COL, CLR, 0), END};
const E kDecl16[] = {El(0, 0, F3, POS, 0),  El(0, 12, F3, NRM, 0),  El(0, 24, F2, TEX, 0),
                     El(0, 32, F3, POS, 1), El(0, 44, COL, CLR, 0), END};
const E kDecl21[] = {El(0, 0, F3, POS, 0),  El(0, 12, COL, CLR, 0), El(0, 16, COL, CLR, 1),
                     El(0, 20, F2, TEX, 0), El(0, 28, F3, TEX, 1),  END};
// Bytes 16 to 19 are not read. In kDecl21 they hold the second colour, and the other offsets agree
// with that layout.
const E kDecl22[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), El(0, 20, F2, TEX, 0), END};
const E kDecl23[] = {El(0, 0, F3, POS, 0), El(0, 12, UB4, TEX, 0), El(0, 16, COL, CLR, 0),
                     El(0, 20, COL, CLR, 1), END};
const E kDecl24[] = {El(0, 0, F2, POS, 0), END};
const E kDecl25[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), El(0, 16, F2, TEX, 0),
                     El(0, 24, F2, TEX, 1), END};

// Instancing variants of declarations 17 to 20: their stream-0 elements and
// the three rows of the instance's 4x3 world matrix from stream 2.
#define EC_INSTANCE_ROWS El(2, 0, F4, TEX, 5), El(2, 16, F4, TEX, 6), El(2, 32, F4, TEX, 7)
// The stream-0 part must stay equal to kDecl6, the plain list of row 17, or the same vertex data
// would be read wrongly once instancing is on. The matrix rows take 48 bytes per instance and use
// TEXCOORD5 to 7, clear of the mesh's own sets 0 and 1.
const E kDecl17Inst[] = {El(0, 0, F3, POS, 0),  El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0),
                         El(0, 32, F2, TEX, 1), EC_INSTANCE_ROWS,      END};
const E kDecl18Inst[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0), EC_INSTANCE_ROWS,
                         END};
// Serves rows 19 and 20 alike, as kDecl16 does without instancing.
const E kDecl16Inst[] = {El(0, 0, F3, POS, 0),
                         El(0, 12, F3, NRM, 0),
                         El(0, 24, F2, TEX, 0),
                         El(0, 32, F3, POS, 1),
                         El(0, 44, COL, CLR, 0),
                         EC_INSTANCE_ROWS,
                         END};
#undef EC_INSTANCE_ROWS

// The argument n alone decides which slot a row fills; its place in the table does not, so the two
// have to be kept equal by hand.
#define DECL(list, n) \
  { list, &VertexDecls[n], 1 }
// A program of one row is the file named by its table and row ("vs_08.glsl");
// rows are written with two digits, and 1##n - 100 is the row as a decimal
// number. A program that several rows share is one file named for what it
// does (the _AS rows).
#define VS(n) \
  { "vs_" #n ".glsl", &VertexShaders[1##n - 100], 1 }
// The leading 1 keeps 08 and 09 from being read as octal literals, which would not compile: 108 -
// 100 = 8.
#define VS_AS(n, file) \
  { file, &VertexShaders[1##n - 100], 1 }
// The slot is the address of a whole pair, stored as void*; CreateShaders casts it back to a
// pointer to the pair's first member.
#define PS(n) \
  { "ps_" #n ".glsl", &PixelShaders[1##n - 100], 1 }
#define PS_AS(n, file) \
  { file, &PixelShaders[1##n - 100], 1 }
// With required at 0 a failed program leaves null in its slots and start-up goes on, so code that
// binds such a row has to be ready for null.
#define PS_OPT(n) \
  { "ps_" #n ".glsl", &PixelShaders[1##n - 100], 0 }
#define PS_OPT_AS(n, file) \
  { file, &PixelShaders[1##n - 100], 0 }

// Rows that share a file still get an object each: a name here saves repeated text, not shader
// creations.
constexpr const char kVsInstancedShadow[] = "vs_instanced_shadow.glsl";
constexpr const char kVsInstancedShadowInst[] = "vs_instanced_shadow_inst.glsl";
constexpr const char kVsEffectSprites[] = "vs_effect_sprites.glsl";
constexpr const char kPsVertexColour[] = "ps_vertex_colour.glsl";
constexpr const char kPsTextureTimesColour[] = "ps_texture_times_colour.glsl";
constexpr const char kPsTerrainThreeLayers[] = "ps_terrain_three_layers.glsl";
constexpr const char kPsTwoDiffuseLayers[] = "ps_two_diffuse_layers.glsl";
constexpr const char kPsDiffuseDetail[] = "ps_diffuse_detail.glsl";
constexpr const char kPsLitDiffuse[] = "ps_lit_diffuse.glsl";
constexpr const char kPsTextureCopy[] = "ps_texture_copy.glsl";
constexpr const char kPsMirrorPicture[] = "ps_mirror_picture.glsl";
constexpr const char kPsSkidMarks[] = "ps_skid_marks.glsl";

// Entry i belongs to table row 17 + i. VertexDeclTable copies these rows in its initialiser, and
// CreateShaders copies them again whenever instancing is off.
const VertexDeclRow kPlainDeclRows[] = {DECL(kDecl6, 17), DECL(kDecl7, 18), DECL(kDecl16, 19),
                                        DECL(kDecl16, 20)};
const VertexDeclRow kInstancedDeclRows[] = {DECL(kDecl17Inst, 17), DECL(kDecl18Inst, 18),
                                            DECL(kDecl16Inst, 19), DECL(kDecl16Inst, 20)};
// Entry i belongs to table row 19 + i; the instanced list below must keep the same order and
// length.
const ShaderRow kPlainVertexRows[] = {VS(19), VS(20), VS_AS(21, kVsInstancedShadow),
                                      VS_AS(22, kVsInstancedShadow), VS(23)};
const ShaderRow kInstancedVertexRows[] = {VS_AS(19, "vs_19_inst.glsl"), VS_AS(20, "vs_20_inst.glsl"),
                                          VS_AS(21, kVsInstancedShadowInst),
                                          VS_AS(22, kVsInstancedShadowInst), VS_AS(23, "vs_23_inst.glsl")};

// Points at a string literal or at a row's file name, also a literal, so it stays valid without
// being owned.
const char* g_FailedRow = nullptr;

}  // namespace

// From row 17 on, row numbers and list names part: row 17 uses kDecl6, row 18 kDecl7, rows 19 and
// 20 kDecl16. Rows 3 and 4, and 25 and 26, share a list but fill separate slots. The array has one
// element more than there are slots, for the null row that ends the walk.
VertexDeclRow VertexDeclTable[kVertexDeclCount + 1] = {
    DECL(kDecl0, 0),   DECL(kDecl1, 1),   DECL(kDecl2, 2),       DECL(kDecl3, 3),   DECL(kDecl3, 4),
    DECL(kDecl5, 5),   DECL(kDecl6, 6),   DECL(kDecl7, 7),       DECL(kDecl8, 8),   DECL(kDecl9, 9),
    DECL(kDecl10, 10), DECL(kDecl11, 11), DECL(kDecl12, 12),     DECL(kDecl13, 13), DECL(kDecl14, 14),
    DECL(kDecl7, 15),  DECL(kDecl16, 16), kPlainDeclRows[0],     kPlainDeclRows[1], kPlainDeclRows[2],
    kPlainDeclRows[3], DECL(kDecl21, 21), DECL(kDecl22, 22),     DECL(kDecl23, 23), DECL(kDecl24, 24),
    DECL(kDecl25, 25), DECL(kDecl25, 26), {nullptr, nullptr, 0},
};

// The rows must stay in number order, because CreateShaders overwrites 19 to 23 by position.
ShaderRow VertexShaderTable[kVertexShaderCount + 1] = {
    VS(00),
    VS(01),
    VS(02),
    VS(03),
    VS(04),
    VS(05),
    VS(06),
    VS(07),
    VS(08),
    VS(09),
    VS(10),
    VS(11),
    VS(12),
    VS(13),
    VS(14),
    VS(15),
    VS(16),
    VS(17),
    VS(18),
    VS(19),
    VS(20),
    VS_AS(21, kVsInstancedShadow),
    VS_AS(22, kVsInstancedShadow),
    VS(23),
    VS(24),
    VS(25),
    VS(26),
    VS(27),
    VS(28),
    VS(29),
    VS_AS(30, kVsEffectSprites),
    VS_AS(31, kVsEffectSprites),
    VS(32),
    VS(33),
    VS(34),
    VS(35),
    VS(36),
    VS(37),
    VS(38),
    {nullptr, nullptr, 0},
};

// Row 22 and rows 73 to 84 are optional; a failure in any other row makes CreateShaders fail.
ShaderRow PixelShaderTable[kPixelShaderCount + 1] = {
    PS_AS(00, kPsVertexColour),
    PS_AS(01, kPsTextureTimesColour),
    PS_AS(02, kPsTextureTimesColour),
    PS_AS(03, kPsTextureTimesColour),
    PS_AS(04, kPsTextureTimesColour),
    PS_AS(05, kPsTerrainThreeLayers),
    PS_AS(06, kPsTerrainThreeLayers),
    PS_AS(07, kPsTwoDiffuseLayers),
    PS_AS(08, kPsDiffuseDetail),
    PS_AS(09, kPsLitDiffuse),
    PS_AS(10, kPsLitDiffuse),
    PS_AS(11, kPsLitDiffuse),
    PS_AS(12, kPsLitDiffuse),
    PS_AS(13, kPsTwoDiffuseLayers),
    PS_AS(14, kPsTwoDiffuseLayers),
    PS(15),
    PS_AS(16, kPsDiffuseDetail),
    PS_AS(17, kPsTwoDiffuseLayers),
    PS_AS(18, kPsDiffuseDetail),
    PS_AS(19, kPsTerrainThreeLayers),
    PS_AS(20, kPsTerrainThreeLayers),
    PS_AS(21, kPsTerrainThreeLayers),
    PS_OPT_AS(22, kPsTerrainThreeLayers),
    PS_AS(23, kPsTwoDiffuseLayers),
    PS_AS(24, kPsTwoDiffuseLayers),
    PS(25),
    PS(26),
    PS(27),
    PS(28),
    PS(29),
    PS(30),
    PS(31),
    PS(32),
    PS(33),
    PS(34),
    PS(35),
    PS(36),
    PS(37),
    PS(38),
    PS(39),
    PS(40),
    PS_AS(41, kPsTextureCopy),
    PS_AS(42, kPsSkidMarks),
    PS_AS(43, kPsSkidMarks),
    PS(44),
    PS_AS(45, kPsVertexColour),
    PS_AS(46, kPsTextureTimesColour),
    PS(47),
    PS(48),
    PS(49),
    PS(50),
    PS(51),
    PS(52),
    PS(53),
    PS(54),
    PS(55),
    PS(56),
    PS(57),
    PS_AS(58, kPsMirrorPicture),
    PS_AS(59, kPsTextureCopy),
    PS_AS(60, kPsTextureCopy),
    PS_AS(61, kPsTextureCopy),
    PS_AS(62, kPsTextureCopy),
    PS(63),
    PS(64),
    PS_AS(65, kPsTextureCopy),
    PS_AS(66, kPsTextureCopy),
    PS(67),
    PS_AS(68, kPsTextureCopy),
    PS_AS(69, kPsTextureCopy),
    PS_AS(70, kPsTextureCopy),
    PS_AS(71, kPsTextureCopy),
    PS_AS(72, kPsTextureCopy),
    PS_OPT(73),
    PS_OPT(74),
    PS_OPT(75),
    PS_OPT(76),
    PS_OPT(77),
    PS_OPT(78),
    PS_OPT(79),
    PS_OPT(80),
    PS_OPT(81),
    PS_OPT_AS(82, kPsTextureCopy),
    PS_OPT(83),
    PS_OPT(84),
    {nullptr, nullptr, 0},
};

// For a failed declaration this is the text "vertex declaration" rather than a file name; the log
// line has the row number.
const char* FailedShaderRow() {
  return g_FailedRow;
}

gfx::HRESULT CreateShaders() {
  // Cleared first, so that E_FAIL with a null row means there was no device, not that an earlier
  // failure is still being reported.
  g_FailedRow = nullptr;
  if (!DeviceD3D) return gfx::E_FAIL;
  // The instancing rows replace the plain ones in the tables; a device made
  // without instancing (a restart with other settings) gets the plain rows back.
  for (int i = 0; i < 4; ++i)
    VertexDeclTable[17 + i] = GeometryInstancing ? kInstancedDeclRows[i] : kPlainDeclRows[i];
  // Both directions are written on each call, since the tables keep the choice of the previous
  // call.
  for (int i = 0; i < 5; ++i)
    VertexShaderTable[19 + i] = GeometryInstancing ? kInstancedVertexRows[i] : kPlainVertexRows[i];
  for (VertexDeclRow* row = VertexDeclTable; row->elements; ++row) {
    if (!row->slot) continue;
    // A failed creation sets the slot to null, so no old or half-made pointer is left for drawing
    // or release.
    if (FAILED(DeviceD3D->CreateVertexDeclaration(row->elements, row->slot))) {
      *row->slot = nullptr;
      if (row->required) {
        g_FailedRow = "vertex declaration";
        // The pointer difference is the row's index in the table.
        DebugLog("CreateShaders: vertex declaration %d failed\n", int(row - VertexDeclTable));
        return gfx::E_FAIL;
      }
    }
  }
  for (ShaderRow* row = VertexShaderTable; row->file; ++row) {
    if (!row->slot) continue;
    auto** slot = static_cast<gfx::VertexShader**>(row->slot);
    if (FAILED(DeviceD3D->CreateVertexShader(row->file, slot))) {
      *slot = nullptr;
      if (row->required) {
        g_FailedRow = row->file;
        DebugLog("CreateShaders: %s failed\n", row->file);
        return gfx::E_FAIL;
      }
    }
  }
  for (ShaderRow* row = PixelShaderTable; row->file; ++row) {
    if (!row->slot) continue;
    auto* pair = static_cast<gfx::PixelShader**>(row->slot);
    // Both members are made from the same file. When an optional row fails for member 0, member 1
    // is still tried, so one of the pair can exist without the other.
    for (int m = 0; m < 2; ++m) {
      if (FAILED(DeviceD3D->CreatePixelShader(row->file, &pair[m]))) {
        pair[m] = nullptr;
        if (row->required) {
          g_FailedRow = row->file;
          DebugLog("CreateShaders: %s failed\n", row->file);
          return gfx::E_FAIL;
        }
        DebugLog("CreateShaders: optional %s not made\n", row->file);
      }
    }
  }
  return gfx::D3D_OK;
}

// Walks the slot arrays rather than the tables, so it works the same after a creation that stopped
// halfway and whichever instancing rows are in place. The loops take references because
// SafeRelease has to clear the slot itself, not a copy.
void ReleaseShaders() {
  for (auto& d : VertexDecls) gfx::SafeRelease(d);
  for (auto& s : VertexShaders) gfx::SafeRelease(s);
  for (auto& pair : PixelShaders)
    for (auto& s : pair) gfx::SafeRelease(s);
}
