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
constexpr E El(uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index) {
  return {stream, offset, type, 0, usage, index};
}

const E kDecl0[] = {El(0, 0, F4, POS, 0), El(0, 16, COL, CLR, 0), El(0, 20, F2, TEX, 0), END};
const E kDecl1[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), El(0, 16, F2, TEX, 0), END};
const E kDecl2[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), END};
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
const E kDecl8[] = {El(0, 0, F3, POS, 0),    El(0, 12, F3, NRM, 0),    El(0, 24, F2, TEX, 0),
                    El(0, 32, UB4, BIDX, 0), El(0, 36, UB4N, BWGT, 0), END};
const E kDecl9[] = {El(0, 0, F3, POS, 0), El(0, 12, F2, TEX, 0), El(0, 20, F2, TEX, 1),
                    El(0, 28, COL, CLR, 0), END};
const E kDecl10[] = {El(0, 0, F3, POS, 0), El(0, 12, F1, PSZ, 0), El(0, 16, COL, CLR, 0), END};
const E kDecl11[] = {El(0, 0, F3, POS, 0), El(0, 12, F1, PSZ, 0), El(0, 16, COL, CLR, 0),
                     El(0, 20, COL, CLR, 1), END};
const E kDecl12[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 32, F2, TEX, 0), El(1, 0, F1, TEX, 1),
                     END};
const E kDecl13[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0),
                     El(2, 0, F3, POS, 1), El(2, 12, F3, NRM, 1), END};
const E kDecl14[] = {El(0, 0, F3, POS, 0),  El(0, 12, F3, POS, 1),  El(0, 24, F3, NRM, 0),
                     El(0, 36, F2, TEX, 0), El(0, 44, COL, CLR, 0), END};
const E kDecl16[] = {El(0, 0, F3, POS, 0),  El(0, 12, F3, NRM, 0),  El(0, 24, F2, TEX, 0),
                     El(0, 32, F3, POS, 1), El(0, 44, COL, CLR, 0), END};
const E kDecl21[] = {El(0, 0, F3, POS, 0),  El(0, 12, COL, CLR, 0), El(0, 16, COL, CLR, 1),
                     El(0, 20, F2, TEX, 0), El(0, 28, F3, TEX, 1),  END};
const E kDecl22[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), El(0, 20, F2, TEX, 0), END};
const E kDecl23[] = {El(0, 0, F3, POS, 0), El(0, 12, UB4, TEX, 0), El(0, 16, COL, CLR, 0),
                     El(0, 20, COL, CLR, 1), END};
const E kDecl24[] = {El(0, 0, F2, POS, 0), END};
const E kDecl25[] = {El(0, 0, F3, POS, 0), El(0, 12, COL, CLR, 0), El(0, 16, F2, TEX, 0),
                     El(0, 24, F2, TEX, 1), END};

// Instancing variants of declarations 17 to 20: their stream-0 elements and
// the three rows of the instance's 4x3 world matrix from stream 2.
#define EC_INSTANCE_ROWS El(2, 0, F4, TEX, 5), El(2, 16, F4, TEX, 6), El(2, 32, F4, TEX, 7)
const E kDecl17Inst[] = {El(0, 0, F3, POS, 0),  El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0),
                         El(0, 32, F2, TEX, 1), EC_INSTANCE_ROWS,      END};
const E kDecl18Inst[] = {El(0, 0, F3, POS, 0), El(0, 12, F3, NRM, 0), El(0, 24, F2, TEX, 0), EC_INSTANCE_ROWS,
                         END};
const E kDecl16Inst[] = {El(0, 0, F3, POS, 0),
                         El(0, 12, F3, NRM, 0),
                         El(0, 24, F2, TEX, 0),
                         El(0, 32, F3, POS, 1),
                         El(0, 44, COL, CLR, 0),
                         EC_INSTANCE_ROWS,
                         END};
#undef EC_INSTANCE_ROWS

#define DECL(list, n) \
  { list, &VertexDecls[n], 1 }
// Rows are written with two digits ("08"); 1##n - 100 is the row as a
// decimal number.
#define VS(n) \
  { "vs_" #n ".glsl", &VertexShaders[1##n - 100], 1 }
#define PS(n) \
  { "ps_" #n ".glsl", &PixelShaders[1##n - 100], 1 }
#define PS_OPT(n) \
  { "ps_" #n ".glsl", &PixelShaders[1##n - 100], 0 }

const VertexDeclRow kPlainDeclRows[] = {DECL(kDecl6, 17), DECL(kDecl7, 18), DECL(kDecl16, 19),
                                        DECL(kDecl16, 20)};
const VertexDeclRow kInstancedDeclRows[] = {DECL(kDecl17Inst, 17), DECL(kDecl18Inst, 18),
                                            DECL(kDecl16Inst, 19), DECL(kDecl16Inst, 20)};
const ShaderRow kPlainVertexRows[] = {VS(19), VS(20), VS(21), VS(22), VS(23)};
const ShaderRow kInstancedVertexRows[] = {{"vs_19_inst.glsl", &VertexShaders[19], 1},
                                          {"vs_20_inst.glsl", &VertexShaders[20], 1},
                                          {"vs_21_inst.glsl", &VertexShaders[21], 1},
                                          {"vs_22_inst.glsl", &VertexShaders[22], 1},
                                          {"vs_23_inst.glsl", &VertexShaders[23], 1}};

const char* g_FailedRow = nullptr;

}  // namespace

VertexDeclRow VertexDeclTable[kVertexDeclCount + 1] = {
    DECL(kDecl0, 0),   DECL(kDecl1, 1),   DECL(kDecl2, 2),       DECL(kDecl3, 3),   DECL(kDecl3, 4),
    DECL(kDecl5, 5),   DECL(kDecl6, 6),   DECL(kDecl7, 7),       DECL(kDecl8, 8),   DECL(kDecl9, 9),
    DECL(kDecl10, 10), DECL(kDecl11, 11), DECL(kDecl12, 12),     DECL(kDecl13, 13), DECL(kDecl14, 14),
    DECL(kDecl7, 15),  DECL(kDecl16, 16), kPlainDeclRows[0],     kPlainDeclRows[1], kPlainDeclRows[2],
    kPlainDeclRows[3], DECL(kDecl21, 21), DECL(kDecl22, 22),     DECL(kDecl23, 23), DECL(kDecl24, 24),
    DECL(kDecl25, 25), DECL(kDecl25, 26), {nullptr, nullptr, 0},
};

ShaderRow VertexShaderTable[kVertexShaderCount + 1] = {
    VS(00), VS(01), VS(02), VS(03), VS(04), VS(05), VS(06), VS(07), VS(08), VS(09),
    VS(10), VS(11), VS(12), VS(13), VS(14), VS(15), VS(16), VS(17), VS(18), VS(19),
    VS(20), VS(21), VS(22), VS(23), VS(24), VS(25), VS(26), VS(27), VS(28), VS(29),
    VS(30), VS(31), VS(32), VS(33), VS(34), VS(35), VS(36), VS(37), VS(38), {nullptr, nullptr, 0},
};

ShaderRow PixelShaderTable[kPixelShaderCount + 1] = {
    PS(00),     PS(01),
    PS(02),     PS(03),
    PS(04),     PS(05),
    PS(06),     PS(07),
    PS(08),     PS(09),
    PS(10),     PS(11),
    PS(12),     PS(13),
    PS(14),     PS(15),
    PS(16),     PS(17),
    PS(18),     PS(19),
    PS(20),     PS(21),
    PS_OPT(22), PS(23),
    PS(24),     PS(25),
    PS(26),     PS(27),
    PS(28),     PS(29),
    PS(30),     PS(31),
    PS(32),     PS(33),
    PS(34),     PS(35),
    PS(36),     PS(37),
    PS(38),     PS(39),
    PS(40),     PS(41),
    PS(42),     PS(43),
    PS(44),     PS(45),
    PS(46),     PS(47),
    PS(48),     PS(49),
    PS(50),     PS(51),
    PS(52),     PS(53),
    PS(54),     PS(55),
    PS(56),     PS(57),
    PS(58),     PS(59),
    PS(60),     PS(61),
    PS(62),     PS(63),
    PS(64),     PS(65),
    PS(66),     PS(67),
    PS(68),     PS(69),
    PS(70),     PS(71),
    PS(72),     PS_OPT(73),
    PS_OPT(74), PS_OPT(75),
    PS_OPT(76), PS_OPT(77),
    PS_OPT(78), PS_OPT(79),
    PS_OPT(80), PS_OPT(81),
    PS_OPT(82), PS_OPT(83),
    PS_OPT(84), {nullptr, nullptr, 0},
};

const char* FailedShaderRow() {
  return g_FailedRow;
}

gfx::HRESULT CreateShaders() {
  g_FailedRow = nullptr;
  if (!DeviceD3D) return gfx::E_FAIL;
  // The instancing rows replace the plain ones in the tables; a device made
  // without instancing (a restart with other settings) gets the plain rows back.
  for (int i = 0; i < 4; ++i)
    VertexDeclTable[17 + i] = GeometryInstancing ? kInstancedDeclRows[i] : kPlainDeclRows[i];
  for (int i = 0; i < 5; ++i)
    VertexShaderTable[19 + i] = GeometryInstancing ? kInstancedVertexRows[i] : kPlainVertexRows[i];
  for (VertexDeclRow* row = VertexDeclTable; row->elements; ++row) {
    if (!row->slot) continue;
    if (FAILED(DeviceD3D->CreateVertexDeclaration(row->elements, row->slot))) {
      *row->slot = nullptr;
      if (row->required) {
        g_FailedRow = "vertex declaration";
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

void ReleaseShaders() {
  for (auto& d : VertexDecls) gfx::SafeRelease(d);
  for (auto& s : VertexShaders) gfx::SafeRelease(s);
  for (auto& pair : PixelShaders)
    for (auto& s : pair) gfx::SafeRelease(s);
}
