/*
 * Carries out Direct3D 9 style device calls on an OpenGL 4.5 core context made for an SDL window.
 * State set on the device gathers in inherited members with dirty bits; a draw turns it into GL in
 * a fixed order: pending deletes, targets, viewport, render states, textures, program, vertex
 * streams, then the GL call. Framebuffers, programs, samplers and vertex arrays are made on first
 * use and cached, and DeleteNow clears cache entries that name a dying object. GL work belongs to
 * the device thread, so deletes, uploads and shader compiles asked for elsewhere wait for it.
 */
#include "platform/gfx/gl_device.h"

#include <SDL2/SDL.h>

// Must stand before the GL header: with it glcorearb.h declares the entry points as ordinary
// functions, which the code below calls directly instead of through pointers loaded at run time.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gfx/formats.h"
#include "platform/gfx/gl_internal.h"
#include "platform/gfx/shader_source.h"
#include "platform/log.h"

#ifndef GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
// Only the DXT1 name is tested, so the three sRGB names are defined as a set when the header lacks
// them.
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT 0x8C4D
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT 0x8C4F
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#endif

namespace platform::gfx {
namespace {

// The bit of a program's key that marks the pixel program without its alpha
// test (shader ids stay far below it).
constexpr uint64_t kProgramWithoutAlphaTest = uint64_t(1) << 63;

// ---- Formats -------------------------------------------------------------------

struct GlFormat {
  // A zero `internal` marks a format without a GL counterpart, and a zero `srgb_internal` one that
  // is stored linearly whatever the sampler asks. `format` and `type` describe the texels on the
  // CPU side, for uploads as well as read-backs.
  GLenum internal = 0, srgb_internal = 0, format = 0, type = 0;
  // What a shader receives in red, green, blue and alpha. Formats with fewer channels use it to
  // supply the fill values Direct3D gives, so the shaders need no knowledge of the texture's
  // format.
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  GLenum compressed = 0, srgb_compressed = 0;  // S3TC formats
};

GlFormat LookUp(D3DFORMAT f) {
  GlFormat g;
  auto set = [&](GLenum in, GLenum fmt, GLenum type, GLenum srgb = 0) {
    g.internal = in, g.format = fmt, g.type = type, g.srgb_internal = srgb;
  };
  auto swz = [&](GLint r, GLint gg, GLint b, GLint a) {
    g.swizzle[0] = r, g.swizzle[1] = gg, g.swizzle[2] = b, g.swizzle[3] = a;
  };
  switch (f) {
    // GL_BGRA with the reversed 8888 type reads each texel as a little-endian word 0xAARRGGBB,
    // which is how Direct3D stores it, so rows are uploaded without swapping bytes.
    case D3DFMT_A8R8G8B8:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_SRGB8_ALPHA8);
      break;
    // The X byte can hold anything and is stored as it comes; the swizzle makes sampling return
    // alpha 1 regardless.
    case D3DFMT_X8R8G8B8:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_SRGB8_ALPHA8);
      swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_A8B8G8R8:
      set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_SRGB8_ALPHA8);
      break;
    case D3DFMT_X8B8G8R8:
      set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_SRGB8_ALPHA8);
      swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_R5G6B5:
      set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
      break;
    case D3DFMT_X1R5G5B5:
      set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
      swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_A1R5G5B5:
      set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
      break;
    case D3DFMT_A4R4G4B4:
      set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
      break;
    // Core GL has no alpha-only texture, so the value sits in the red channel and is routed to
    // alpha, with colour reading as black.
    case D3DFMT_A8:
      set(GL_R8, GL_RED, GL_UNSIGNED_BYTE);
      swz(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
      break;
    case D3DFMT_L8:
      set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_SR8_EXT);
      swz(GL_RED, GL_RED, GL_RED, GL_ONE);
      break;
    case D3DFMT_A8L8:
      set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE);
      swz(GL_RED, GL_RED, GL_RED, GL_GREEN);
      break;
    case D3DFMT_G16R16:
      set(GL_RG16, GL_RG, GL_UNSIGNED_SHORT);
      swz(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
      break;
    case D3DFMT_A16B16G16R16:
      set(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT);
      break;
    case D3DFMT_R16F:
      set(GL_R16F, GL_RED, GL_HALF_FLOAT);
      swz(GL_RED, GL_ONE, GL_ONE, GL_ONE);
      break;
    case D3DFMT_G16R16F:
      set(GL_RG16F, GL_RG, GL_HALF_FLOAT);
      swz(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
      break;
    case D3DFMT_A16B16G16R16F:
      set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
      break;
    case D3DFMT_R32F:
      set(GL_R32F, GL_RED, GL_FLOAT);
      swz(GL_RED, GL_ONE, GL_ONE, GL_ONE);
      break;
    case D3DFMT_G32R32F:
      set(GL_RG32F, GL_RG, GL_FLOAT);
      swz(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
      break;
    case D3DFMT_A32B32G32R32F:
      set(GL_RGBA32F, GL_RGBA, GL_FLOAT);
      break;
    // The BGRA format and type are for texels that DecodeDxtBlock has unpacked, when the driver
    // has no S3TC; `compressed` and `srgb_compressed` are used when it has. RealizeImage and
    // UploadImage must make the same choice, or the storage and the data would not match.
    case D3DFMT_DXT1:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_SRGB8_ALPHA8);
      g.compressed = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
      g.srgb_compressed = GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT;
      break;
    case D3DFMT_DXT3:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_SRGB8_ALPHA8);
      g.compressed = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
      g.srgb_compressed = GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT;
      break;
    case D3DFMT_DXT5:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_SRGB8_ALPHA8);
      g.compressed = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
      g.srgb_compressed = GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
      break;
    case D3DFMT_D16:
      set(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
      break;
    case D3DFMT_D24X8:
      set(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
      break;
    case D3DFMT_D24S8:
      set(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
      break;
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE:
      set(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
      break;
    default:
      break;
  }
  return g;
}

// Direct3D's compare codes run from 1 (never) to 8 (always) and index the table directly; 4, for
// instance, gives GL_LEQUAL. Code 0 and codes above 8 let everything pass.
GLenum GlCompare(DWORD f) {
  static const GLenum map[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                               GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? map[f] : GL_ALWAYS;
}

// `alpha` is set for the factors of the alpha channel, where a colour factor means the matching
// alpha: D3DBLEND_SRCCOLOR there multiplies by source alpha. The two BOTH codes set source and
// destination together, so ApplyRenderStates resolves them before calling; here they would fall to
// GL_ONE.
GLenum GlBlend(DWORD b, bool alpha) {
  switch (b) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return alpha ? GL_DST_ALPHA : GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
      return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
      return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
    default:
      return GL_ONE;
  }
}

GLenum GlBlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// The names cross over: Direct3D's INCRSAT and DECRSAT stop at the limits, which GL calls plain
// INCR and DECR, while Direct3D's INCR and DECR wrap around and need GL's _WRAP forms.
GLenum GlStencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO:
      return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
      return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
      return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
      return GL_DECR;
    case D3DSTENCILOP_INVERT:
      return GL_INVERT;
    case D3DSTENCILOP_INCR:
      return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum GlAddress(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
      return GL_MIRROR_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

// Triangle lists take the default branch, as does any code that is not listed.
GLenum GlPrimitive(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// Turns 0xAARRGGBB into floats in GL's order of red, green, blue, alpha. 0x80FF0000 becomes 1, 0,
// 0 and about 0.502.
void ColourFloats(D3DCOLOR c, float out[4]) {
  out[0] = float((c >> 16) & 255) / 255.0f;
  out[1] = float((c >> 8) & 255) / 255.0f;
  out[2] = float(c & 255) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

// Attribute format of a declaration type: size, GL type, normalised.
struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};
AttribFormat DeclFormat(uint8_t t) {
  switch (t) {
    case D3DDECLTYPE_FLOAT1:
      return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2:
      return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3:
      return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4:
      return {4, GL_FLOAT, GL_FALSE};
    // GL_BGRA stands in the size slot: GL then reads four bytes as blue, green, red, alpha, the
    // order a D3DCOLOR has in memory. GL accepts it here because the type is unsigned byte and the
    // values are normalised.
    case D3DDECLTYPE_D3DCOLOR:
      return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4:
      return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N:
      return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2:
      return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4:
      return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT2N:
      return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N:
      return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N:
      return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N:
      return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2:
      return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4:
      return {4, GL_HALF_FLOAT, GL_FALSE};
    default:
      return {4, GL_FLOAT, GL_FALSE};
  }
}

// Vertex elements of a fixed-function vertex format (stream 0).
std::vector<D3DVERTEXELEMENT9> FvfElements(DWORD fvf) {
  std::vector<D3DVERTEXELEMENT9> e;
  uint16_t off = 0;
  // Places an element at the running offset and moves the offset on, so the calls below must
  // follow the order in which a fixed-function vertex stores its parts. XYZRHW with diffuse and
  // one two-float texture set gives offsets 0, 16 and 20, and a 28-byte vertex.
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t bytes) {
    e.push_back({0, off, type, 0, usage, index});
    off = uint16_t(off + bytes);
  };
  if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
    add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
  else if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ)
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
  // The size codes take two bits per set starting at bit 16, so eight sets reach bit 31 and a
  // larger count would shift past the word.
  uint32_t sets = std::min<uint32_t>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
  for (uint32_t i = 0; i < sets; ++i) {
    uint32_t code = (fvf >> (16 + 2 * i)) & 3;  // 0: 2 floats, 1: 3, 2: 4, 3: 1
    static const uint8_t types[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                     D3DDECLTYPE_FLOAT1};
    static const uint16_t bytes[4] = {8, 12, 16, 4};
    add(types[code], D3DDECLUSAGE_TEXCOORD, uint8_t(i), bytes[code]);
  }
  return e;
}

// The fixed-function subset as one program driven by uniforms.
const char* kFixedVertex = R"(#version 450 core
layout(location = 0) in vec4 aPos;
layout(location = 5) in vec4 aDiffuse;
layout(location = 6) in vec4 aSpecular;
layout(location = 7) in vec4 aTex0;
layout(location = 8) in vec4 aTex1;
uniform mat4 ec_FF_Wvp;
uniform bool ec_FF_Rhw;
uniform vec4 ec_FF_Viewport;
uniform bool ec_FF_HasDiffuse;
uniform bool ec_FF_HasSpecular;
uniform vec2 ec_HalfPixel;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec4 vTex0;
out vec4 vTex1;
void main() {
  if (ec_FF_Rhw) {
    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = vec2((aPos.x - ec_FF_Viewport.x) / ec_FF_Viewport.z * 2.0 - 1.0,
                    1.0 - (aPos.y - ec_FF_Viewport.y) / ec_FF_Viewport.w * 2.0);
    gl_Position = vec4(ndc * w, aPos.z * w, w);
  } else {
    gl_Position = ec_FF_Wvp * vec4(aPos.xyz, 1.0);
  }
  gl_Position.xy += ec_HalfPixel * gl_Position.w;
  vDiffuse = ec_FF_HasDiffuse ? aDiffuse : vec4(1.0);
  vSpecular = ec_FF_HasSpecular ? aSpecular : vec4(0.0);
  vTex0 = aTex0;
  vTex1 = aTex1;
})";

// Runs two texture stages in order, `current` starting as the diffuse colour. Colour op 1 ends the
// chain, 2 and 3 pick an argument, 4 to 6 multiply by a factor of 1, 2 or 4, and 7 adds. In an
// argument the low four bits pick the source, 16 inverts it and 32 spreads its alpha. The alpha
// test works on whole steps of 0 to 255, so alpha 0.5 is compared as 128; functions 0 and 8 skip
// it, and 1 discards every pixel.
const char* kFixedPixel = R"(#version 450 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec4 vTex0;
in vec4 vTex1;
layout(location = 0) out vec4 oC0;
uniform sampler2D s0;
uniform sampler2D s1;
uniform ivec4 ec_FF_Colour[2];  // op, arg1, arg2, texcoord index
uniform ivec4 ec_FF_Alpha[2];
uniform vec4 ec_FF_Factor;
uniform int ec_AlphaFunc;
uniform int ec_AlphaRef;
vec4 Arg(int a, vec4 current, vec4 tex) {
  int base = a & 15;
  vec4 v = base == 0 ? vDiffuse : base == 1 ? current : base == 2 ? tex : base == 3 ? ec_FF_Factor
         : base == 4 ? vSpecular : current;
  if ((a & 16) != 0) v = 1.0 - v;
  if ((a & 32) != 0) v = vec4(v.a);
  return v;
}
vec4 Op(int op, vec4 a, vec4 b) {
  return op == 2 ? a : op == 3 ? b : op == 4 ? a * b : op == 5 ? 2.0 * a * b : op == 6 ? 4.0 * a * b
       : op == 7 ? a + b : a;
}
void main() {
  vec4 current = vDiffuse;
  for (int i = 0; i < 2; ++i) {
    if (ec_FF_Colour[i].x == 1) break;
    vec4 uv = ec_FF_Colour[i].w == 0 ? vTex0 : vTex1;
    vec4 tex = i == 0 ? texture(s0, uv.xy) : texture(s1, uv.xy);
    vec3 c = clamp(Op(ec_FF_Colour[i].x, Arg(ec_FF_Colour[i].y, current, tex),
                      Arg(ec_FF_Colour[i].z, current, tex)).rgb, 0.0, 1.0);
    float a = current.a;
    if (ec_FF_Alpha[i].x != 1)
      a = clamp(Op(ec_FF_Alpha[i].x, Arg(ec_FF_Alpha[i].y, current, tex), Arg(ec_FF_Alpha[i].z, current, tex)).a,
                0.0, 1.0);
    current = vec4(c, a);
  }
  oC0 = current;
  if (ec_AlphaFunc > 0 && ec_AlphaFunc < 8) {
    int a = int(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5);
    bool pass = ec_AlphaFunc == 2 ? a < ec_AlphaRef : ec_AlphaFunc == 3 ? a == ec_AlphaRef
              : ec_AlphaFunc == 4 ? a <= ec_AlphaRef : ec_AlphaFunc == 5 ? a > ec_AlphaRef
              : ec_AlphaFunc == 6 ? a != ec_AlphaRef : ec_AlphaFunc == 7 ? a >= ec_AlphaRef : false;
    if (!pass) discard;
  }
})";

// On failure the driver's message is logged, cut to the buffer's size, and the shader object stays
// alive: deleting it is left to the caller.
bool CompileGl(GLuint shader, const char* name, const std::string& text) {
  const char* src = text.c_str();
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    Log("gfx: shader \"%s\" does not compile:\n%s\n", name, log);
    return false;
  }
  return true;
}

// The unit's whole set of sampler states is the key, so units with equal states share one GL
// sampler. `compare` is kept apart from them because it comes from the bound texture, which must
// be a depth format, and not from any sampler state.
struct SamplerKey {
  DWORD states[kSamplerStateCount];
  bool compare;
  bool operator==(const SamplerKey& o) const {
    // Compares the array and the flag separately: a memcmp over the whole struct would also
    // compare the padding after the bool, whose bytes are not defined.
    return compare == o.compare && std::memcmp(states, o.states, sizeof states) == 0;
  }
};
struct SamplerKeyHash {
  size_t operator()(const SamplerKey& k) const {
    size_t h = k.compare;
    for (DWORD s : k.states) h = h * 1000003u ^ s;
    return h;
  }
};

struct FboKey {
  GLuint colour[kMaxRenderTargets][3];  // name, level, layer (+1 when a cube face; renderbuffer: level = ~0)
  GLuint depth[3];
  // A raw comparison works because the struct holds nothing but GLuint and so has no padding.
  // Unused slots must be zero, which FramebufferFor ensures by starting from an empty key.
  bool operator==(const FboKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// Must stay in step with LookUp: each format listed here has an sRGB storage format there, and the
// DXT ones an sRGB block format too. RealizeImage picks the block format on this answer without
// testing it for zero.
bool SrgbFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

}  // namespace

unsigned GlInternalFormat(D3DFORMAT format) {
  return LookUp(format).internal;
}

// A chain of refusals: a request that none of them catches is accepted. The tests combine, so a
// usage with several flags must pass each one that applies to it.
bool GlFormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format, bool srgb_decode) {
  const FormatInfo& f = GetFormatInfo(format);
  if (f.format == D3DFMT_UNKNOWN || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32) return false;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && !f.depth) return false;
  if (f.depth && !(usage & D3DUSAGE_DEPTHSTENCIL) && type != D3DRTYPE_TEXTURE) return false;
  if ((usage & D3DUSAGE_RENDERTARGET) &&
      (!f.colour || f.compressed || format == D3DFMT_A8L8 || format == D3DFMT_L8))
    return false;
  if (f.depth && type == D3DRTYPE_CUBETEXTURE) return false;
  // Reading as sRGB needs the decode extension, because the sampler switches decoding on and off
  // while the texture stays the same. Render targets are refused because RealizeImage gives them
  // linear storage.
  if ((usage & D3DUSAGE_QUERY_SRGBREAD) &&
      (!(srgb_decode && SrgbFormat(format)) || (usage & D3DUSAGE_RENDERTARGET)))
    return false;
  // No path in this backend turns on GL's sRGB conversion for framebuffer writes, so the query is
  // turned down for every format.
  if (usage & D3DUSAGE_QUERY_SRGBWRITE) return false;
  if ((usage & D3DUSAGE_QUERY_VERTEXTEXTURE) && !f.floating) return false;
  return true;
}

// ---- The device -----------------------------------------------------------------------

class GlDevice final : public Device {
 public:
  static HRESULT Create(SDL_Window* window, DWORD flags, D3DPRESENT_PARAMETERS* params, Device** out);
  ~GlDevice() override;

  void ForgetBackendState() override;
  HRESULT LockBuffer(detail::BufferStore& store, UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT UnlockBuffer(detail::BufferStore& store) override;
  void DestroyBackendObject(detail::BackendHandle& handle, int kind) override;
  void OnImageUnlocked(detail::ImageStore& store, uint32_t sub) override;

 protected:
  HRESULT BackendReset(const D3DPRESENT_PARAMETERS& params) override;
  HRESULT BackendPresent() override;
  void BackendClear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                    DWORD stencil) override;
  void BackendDraw(const DrawCall& call) override;
  HRESULT BackendCompileShader(Shader& shader, const std::string* source, const char* file) override;
  HRESULT BackendReadTarget(Surface& source, Surface& dest) override;
  HRESULT BackendReadFront(Surface& dest) override;
  HRESULT BackendStretchRect(Surface& source, const RECT& source_rect, Surface& dest, const RECT& dest_rect,
                             D3DTEXTUREFILTERTYPE filter) override;
  HRESULT BackendColorFill(Surface& surface, const RECT& rect, D3DCOLOR colour) override;
  bool BackendFormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const override;
  void BackendAfterReset() override { SetupSwap(params_); }
  DWORD BackendMultisampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const override;
  void BackendCaps(D3DCAPS9* caps) const override;

 private:
  struct Program {
    GLuint name = 0;
    // A pair that fails to link is kept with this flag set, so the error is logged when the pair
    // is first used and later draws with it are skipped without linking again.
    bool failed = false;
    bool fixed = false;
    // Let DeleteNow find the programs built from a shader that is going away.
    uint32_t vs_id = 0, ps_id = 0;
    // Uniform locations; -1 means the linked program has no such uniform, and the upload code
    // tests for it. The sizes next to them are the array lengths GL reports and limit how many
    // registers are sent.
    GLint vc = -1, vb = -1, pc = -1, pb = -1;
    GLint vc_size = 0, vb_size = 0, pc_size = 0, pb_size = 0;
    GLint half_pixel = -1, alpha_func = -1, alpha_ref = -1, sprite = -1;
    // The values last sent to this program. Uniforms belong to a program and survive a switch to
    // another one, so the record is kept per program and not per device.
    float sent_half[2] = {0, 0};
    int sent_func = -1, sent_ref = -1, sent_sprite = -1;
    // Fixed-function uniforms.
    GLint ff_wvp = -1, ff_rhw = -1, ff_viewport = -1, ff_diffuse = -1, ff_specular = -1, ff_colour = -1,
          ff_alpha = -1, ff_factor = -1;
  };
  struct VaoState {
    GLuint vao = 0;
    std::vector<D3DVERTEXELEMENT9> elements;
    // One bit for each stream that some element reads; ApplyStreams leaves the other streams
    // alone.
    uint32_t stream_mask = 0;
    GLuint ib = 0;
    // From here down, and `ib` above, the fields mirror what the GL vertex array holds, so that
    // ApplyStreams can skip calls that would change nothing. Zero means no buffer attached.
    GLuint buffer[kMaxStreams] = {};
    GLintptr offset[kMaxStreams] = {};
    GLsizei stride[kMaxStreams] = {};
    GLuint divisor[kMaxStreams] = {};
  };

  GlDevice() = default;
  bool InitGl(SDL_Window* window, bool own_window);
  void SetupSwap(const D3DPRESENT_PARAMETERS& p);
  void DrainDeletes();
  void DeleteNow(GLuint name, int kind, uint32_t extra);

  // Resources.
  void RealizeImage(detail::ImageStore& s);
  void UploadImage(detail::ImageStore& s);
  void RealizeBuffer(detail::BufferStore& s, GLenum target);
  void UploadBuffer(detail::BufferStore& s);
  bool SrgbCapable(D3DFORMAT f) const;

  // Draw preparation.
  GLuint FramebufferFor(Surface* const* colour, uint32_t count, Surface* depth);
  void ApplyTargets();
  void ApplyViewportAndScissor();
  void ApplyRenderStates();
  bool ApplyProgram(bool fixed);
  Program* LinkProgram(Shader* vs, Shader* ps, bool alpha_test);
  void CompilePixelVariant(const Shader& ps, const std::string& text);
  void UploadConstants(Program& p, bool full);
  void ApplyInternalUniforms(Program& p);
  VaoState* CurrentVao();
  void ApplyStreams(VaoState& v, const DrawCall& call, GLuint up_buffer, GLintptr up_offset);
  void ApplyTextures();
  GLuint SamplerFor(uint32_t unit, bool compare);
  bool Prepare();
  GLintptr StreamData(GLuint* buffer, GLsizeiptr* capacity, GLintptr* cursor, const void* data, size_t bytes);

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool own_window_ = false;
  bool s3tc_ = false, srgb_decode_ = false;
  float max_aniso_ = 1.0f;
  GLint max_samples_ = 1;
  bool cw_front_is_ccw_ = false;  // whether D3D's clockwise faces are GL's counter-clockwise ones (InitGl)

  std::unique_ptr<detail::ImageStore> front_;  // last presented picture
  // Searched in order by FramebufferFor. Entries stay until a texture or renderbuffer they name is
  // deleted.
  std::vector<std::pair<FboKey, GLuint>> fbos_;
  // The framebuffer bound for drawing, or ~0 when the binding is not known and must be made again.
  GLuint current_fbo_ = ~0u;
  std::unordered_map<uint64_t, Program*> programs_;  // by vs id, ps id and kProgramWithoutAlphaTest
  // Each pixel program compiled once more without the alpha test in its
  // epilogue, by pixel shader id (0 where that failed). A program that may
  // discard loses the rasteriser's early depth write, so draws with the test
  // off use this one.
  std::unordered_map<uint32_t, GLuint> pixel_without_alpha_test_;
  Program* fixed_program_ = nullptr;
  Program* current_program_ = nullptr;
  std::vector<VaoState*> vaos_;  // indexed by BackendHandle::target - 1
  // Vertex arrays for draws made without a declaration, one per vertex format code. They stay
  // until the device is destroyed.
  std::unordered_map<DWORD, VaoState*> fvf_vaos_;
  VaoState* current_vao_ = nullptr;
  std::unordered_map<SamplerKey, GLuint, SamplerKeyHash> samplers_;
  GLuint bound_textures_[kMaxSamplers] = {};
  GLuint bound_samplers_[kMaxSamplers] = {};
  // Growing buffers that StreamData fills with vertices and indices passed by pointer. Each has
  // its capacity and its write position in the fields below.
  GLuint up_vertices_ = 0, up_indices_ = 0;
  GLsizeiptr up_vertex_capacity_ = 0, up_index_capacity_ = 0;
  GLintptr up_vertex_cursor_ = 0, up_index_cursor_ = 0;

  // Guards pending_deletes_, which other threads append to. The atomic flag lets the device thread
  // see that the list is empty without taking the lock.
  std::mutex delete_mutex_;
  std::vector<std::pair<int, std::pair<GLuint, uint32_t>>> pending_deletes_;
  std::atomic<bool> has_pending_deletes_{false};
};

GlDevice::~GlDevice() {
  // The deletes below need the context current on this thread. References are dropped and the
  // queue is drained first, while the caches DeleteNow looks through still exist; the caches
  // follow, and the context goes last.
  SDL_GL_MakeCurrent(window_, context_);
  ReleaseAllBindings();
  ReleaseSwapSurfaces();
  DrainDeletes();
  if (front_) DeleteNow(front_->gl.name, kTextureObject, 0);
  for (auto& [key, fbo] : fbos_) glDeleteFramebuffers(1, &fbo);
  for (auto& [key, p] : programs_) {
    glDeleteProgram(p->name);
    delete p;
  }
  for (auto& [id, name] : pixel_without_alpha_test_)
    if (name) glDeleteShader(name);
  if (fixed_program_) glDeleteProgram(fixed_program_->name), delete fixed_program_;
  for (VaoState* v : vaos_)
    if (v) glDeleteVertexArrays(1, &v->vao), delete v;
  for (auto& [fvf, v] : fvf_vaos_) glDeleteVertexArrays(1, &v->vao), delete v;
  for (auto& [key, s] : samplers_) glDeleteSamplers(1, &s);
  glDeleteBuffers(1, &up_vertices_);
  glDeleteBuffers(1, &up_indices_);
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
  if (own_window_) SDL_DestroyWindow(window_);
}

// SDL reads these when it creates a window or a context, so they must be set before either. Depth
// and stencil are zero because drawing goes to framebuffer objects and the window only receives
// the finished picture.
void SetGlContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Starts SDL's video part if it is not running yet and returns null on failure. The window remains
// the caller's: a device made on it does not destroy it.
SDL_Window* CreateHiddenGlWindow(int width, int height) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log("gfx: no video: %s\n", SDL_GetError());
    return nullptr;
  }
  SetGlContextAttributes();
  SDL_Window* w = SDL_CreateWindow("gfx", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) Log("gfx: no window: %s\n", SDL_GetError());
  return w;
}

HRESULT CreateGlDevice(SDL_Window* window, DWORD flags, D3DPRESENT_PARAMETERS* params, Device** out) {
  return GlDevice::Create(window, flags, params, out);
}

// Fills in the defaults in the caller's own structure, so after success `params` holds the size
// and format really used. On failure `*out` is null, provided the three pointers were given.
HRESULT GlDevice::Create(SDL_Window* window, DWORD flags, D3DPRESENT_PARAMETERS* params, Device** out) {
  if (!window || !params || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    Log("gfx: the window was not made for OpenGL\n");
    return D3DERR_INVALIDCALL;
  }
  GlDevice* d = new GlDevice();
  d->behaviour_flags_ = flags;
  if (!d->InitGl(window, false)) {
    delete d;
    return D3DERR_NOTAVAILABLE;
  }
  D3DPRESENT_PARAMETERS& p = *params;
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  int dw = 0, dh = 0;
  // The display mode is set before the switch to full screen so that SDL uses it for the switch.
  // The drawable size is asked for afterwards, so a zero width or height takes the size the window
  // has by then.
  if (!p.Windowed) {
    SDL_DisplayMode mode{};
    mode.w = int(p.BackBufferWidth);
    mode.h = int(p.BackBufferHeight);
    mode.refresh_rate = int(p.FullScreen_RefreshRateInHz);
    SDL_SetWindowDisplayMode(window, &mode);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
  }
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  // At least 1, because texture storage cannot be made with a zero side.
  if (!p.BackBufferWidth) p.BackBufferWidth = UINT(std::max(dw, 1));
  if (!p.BackBufferHeight) p.BackBufferHeight = UINT(std::max(dh, 1));
  if (!GetFormatInfo(p.BackBufferFormat).colour ||
      (p.EnableAutoDepthStencil && !GetFormatInfo(p.AutoDepthStencilFormat).depth)) {
    delete d;
    return D3DERR_INVALIDCALL;
  }
  // Must come before SetupSwap, which uses back_buffer_ and auto_depth_.
  d->InitCommon(p);
  d->SetupSwap(p);
  *out = d;
  return D3D_OK;
}

bool GlDevice::InitGl(SDL_Window* window, bool own_window) {
  window_ = window;
  own_window_ = own_window;
  // Repeated here because the context takes the values in force now, and other SDL calls may have
  // changed them since the window was made.
  SetGlContextAttributes();
  context_ = SDL_GL_CreateContext(window);
  if (!context_) {
    Log("gfx: no OpenGL 4.5 core context: %s\n", SDL_GetError());
    return false;
  }
  KeepGlDriverLoaded();
  SDL_GL_MakeCurrent(window, context_);
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  // The two extensions steer later work: without S3TC the DXT blocks are decoded at upload, and
  // without sRGB decode no texture gets sRGB storage.
  for (GLint i = 0; i < n; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (!std::strcmp(e, "GL_EXT_texture_compression_s3tc")) s3tc_ = true;
    if (!std::strcmp(e, "GL_EXT_texture_sRGB_decode")) srgb_decode_ = true;
  }
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &max_aniso_);
  // Discards the error a driver without anisotropic filtering raises for the query above;
  // max_aniso_ then keeps its starting value of 1.
  glGetError();
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples_);
  Log("gfx: %s, %s%s%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
      reinterpret_cast<const char*>(glGetString(GL_VERSION)), s3tc_ ? ", S3TC" : ", DXT decoded at upload",
      srgb_decode_ ? ", sRGB decode" : "");
  // Gives clip space Direct3D's conventions: row 0 is the top of the picture and depth runs from 0
  // to 1. Viewports, scissor rectangles and copies can therefore use Direct3D coordinates
  // unchanged, and the flip is left to BackendPresent.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Level data is packed without gaps between rows. A row of three 2-byte texels is 6 bytes, where
  // GL's default alignment of 4 would step 8 and skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Rows are stored top-down, so GL's lower-left origin is the sprite's top-left.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // glClipControl's upper-left origin flips the window's y and, with it, the
  // winding GL computes, so GL's clockwise is clockwise on screen.
  cw_front_is_ccw_ = false;
  return true;
}

// Runs at creation and again after a reset, and makes the front picture afresh each time. Every
// interval other than IMMEDIATE is treated as one wait for the vertical blank.
void GlDevice::SetupSwap(const D3DPRESENT_PARAMETERS& p) {
  SDL_GL_SetSwapInterval(p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  if (front_) DeleteNow(front_->gl.name, kTextureObject, 0);
  front_ = std::make_unique<detail::ImageStore>();
  front_->device = this;
  front_->type = D3DRTYPE_SURFACE;
  // Size and format follow the back buffer, because BackendPresent exchanges the two textures
  // instead of copying one to the other.
  front_->format = p.BackBufferFormat;
  front_->width = p.BackBufferWidth;
  front_->height = p.BackBufferHeight;
  front_->usage = D3DUSAGE_RENDERTARGET;
  front_->pool = D3DPOOL_DEFAULT;
  front_->cpu_backed = false;
  front_->lockable = false;
  // The picture has a single subresource, so the per-level arrays get one entry each. Nothing is
  // marked dirty, as its content is produced on the GPU.
  front_->cpu.resize(1);
  front_->locked.assign(1, 0);
  front_->dirty.assign(1, 0);
  RealizeImage(*front_);
  RealizeImage(back_buffer_->store());
  if (auto_depth_) RealizeImage(auto_depth_->store());
  // The first picture is black, as a fresh swap chain.
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, front_->gl.name, 0);
  float black[4] = {0, 0, 0, 1};
  glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
  glDeleteFramebuffers(1, &fbo);
}

void GlDevice::ForgetBackendState() {
  Device::ForgetBackendState();
  // From here on the cached bindings are set to values no GL object has, so the next draw binds
  // everything again. Zero would not do for the textures and samplers, since it stands for an
  // empty unit.
  current_fbo_ = ~0u;
  current_program_ = nullptr;
  current_vao_ = nullptr;
  for (GLuint& b : bound_textures_) b = ~0u;
  for (GLuint& b : bound_samplers_) b = ~0u;
  for (auto& [key, p] : programs_) p->sent_func = p->sent_ref = p->sent_sprite = -1;
  // Marks the whole register files as changed, so the next upload sends all of them and not just
  // the range set since the last draw.
  vs_float_dirty_.Add(0, kVertexFloatRegisters);
  ps_float_dirty_.Add(0, kPixelFloatRegisters);
  vs_bool_dirty_ = ps_bool_dirty_ = true;
}

// ---- Deletion -------------------------------------------------------------------------

void GlDevice::DestroyBackendObject(detail::BackendHandle& h, int kind) {
  // For vertex arrays and shaders `target` identifies the object, so they go on even without a
  // name: a shader whose compile is still pending has none, yet may own cached programs.
  if (h.name == 0 && kind != kVertexArrayObject && kind != kShaderObject) return;
  uint32_t extra = h.target;
  GLuint name = h.name;
  // Textures and renderbuffers arrive under one kind; the flag has to be read before the handle is
  // cleared.
  if (kind == kTextureObject && h.renderbuffer) kind = kRenderbufferObject;
  // Cleared before the object is deleted or queued, so that a second call on the same handle finds
  // no name to delete.
  h = {};
  // GL may be called only where the context is current. From any other thread the delete is
  // queued, and DrainDeletes carries it out at the next draw, clear, present or copy.
  if (OnDeviceThread() && SDL_GL_GetCurrentContext() == context_) {
    DeleteNow(name, kind, extra);
  } else {
    std::lock_guard<std::mutex> lock(delete_mutex_);
    pending_deletes_.push_back({kind, {name, extra}});
    has_pending_deletes_.store(true, std::memory_order_release);
  }
}

void GlDevice::DrainDeletes() {
  if (!has_pending_deletes_.load(std::memory_order_acquire)) return;
  std::vector<std::pair<int, std::pair<GLuint, uint32_t>>> list;
  {
    std::lock_guard<std::mutex> lock(delete_mutex_);
    // The list is taken out whole, so the lock is held only briefly and the GL calls run after it
    // is released.
    list.swap(pending_deletes_);
    has_pending_deletes_.store(false);
  }
  for (auto& [kind, v] : list) DeleteNow(v.first, kind, v.second);
}

void GlDevice::DeleteNow(GLuint name, int kind, uint32_t extra) {
  switch (kind) {
    case kTextureObject:
    case kRenderbufferObject: {
      if (!name) return;
      bool rb = kind == kRenderbufferObject;
      // GL hands out freed names again, so a framebuffer left in the cache could later match a new
      // object with the old name. Textures and renderbuffers number their names separately, hence
      // the check on the level slot, where ~0 marks a renderbuffer.
      for (size_t i = 0; i < fbos_.size();) {
        const FboKey& k = fbos_[i].first;
        bool uses = k.depth[0] == name && (k.depth[1] == ~0u) == rb;
        for (auto& c : k.colour) uses |= c[0] == name && (c[1] == ~0u) == rb;
        if (uses) {
          if (current_fbo_ == fbos_[i].second) current_fbo_ = ~0u, dirty_ |= kDirtyTargets;
          glDeleteFramebuffers(1, &fbos_[i].second);
          // Fills the gap with the last entry, and `i` stays put so that the moved entry is
          // examined too.
          fbos_[i] = fbos_.back();
          fbos_.pop_back();
        } else {
          ++i;
        }
      }
      if (rb) {
        glDeleteRenderbuffers(1, &name);
      } else {
        // GL unbinds a deleted texture from the current context's units, so the record is set to
        // zero to agree with it.
        for (GLuint& b : bound_textures_)
          if (b == name) b = 0;
        glDeleteTextures(1, &name);
      }
      break;
    }
    case kBufferObject:
      if (!name) return;
      // Clears the name from the record of each vertex array, so that a new buffer that happens to
      // get the same name is seen as a change and attached. GL itself detaches a deleted buffer
      // only from the vertex array bound at the time.
      for (VaoState* v : vaos_)
        if (v) {
          if (v->ib == name) v->ib = 0;
          for (GLuint& b : v->buffer)
            if (b == name) b = 0;
        }
      for (auto& [f, v] : fvf_vaos_) {
        if (v->ib == name) v->ib = 0;
        for (GLuint& b : v->buffer)
          if (b == name) b = 0;
      }
      glDeleteBuffers(1, &name);
      break;
    case kVertexArrayObject:
      // `extra` is the index plus one, as CurrentVao stored it. The slot is emptied and not
      // erased, because other declarations hold indices into the same vector.
      if (extra && extra <= vaos_.size() && vaos_[extra - 1]) {
        VaoState* v = vaos_[extra - 1];
        if (current_vao_ == v) current_vao_ = nullptr;
        glDeleteVertexArrays(1, &v->vao);
        delete v;
        vaos_[extra - 1] = nullptr;
      }
      break;
    case kShaderObject:
      // A shader can be part of many programs, one for each partner and alpha-test setting, so the
      // whole map is searched by id. The variant without the alpha test goes with its pixel
      // shader.
      for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->second->vs_id == extra || it->second->ps_id == extra) {
          if (current_program_ == it->second) current_program_ = nullptr, dirty_ |= kDirtyShaders;
          glDeleteProgram(it->second->name);
          delete it->second;
          it = programs_.erase(it);
        } else {
          ++it;
        }
      }
      if (name) glDeleteShader(name);
      if (auto it = pixel_without_alpha_test_.find(extra); it != pixel_without_alpha_test_.end()) {
        if (it->second) glDeleteShader(it->second);
        pixel_without_alpha_test_.erase(it);
      }
      break;
  }
}

// ---- Formats and caps ---------------------------------------------------------------

bool GlDevice::SrgbCapable(D3DFORMAT f) const {
  return srgb_decode_ && SrgbFormat(f);
}

bool GlDevice::BackendFormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
  return GlFormatSupported(usage, type, format, srgb_decode_);
}

DWORD GlDevice::BackendMultisampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const {
  // The result is a count of quality levels: 1 means supported, 0 refused. A sample count passes
  // only if the driver lists exactly that number for the format, so 4 samples are not replaced by
  // 8.
  if (type == D3DMULTISAMPLE_NONE) return 1;
  GlFormat g = LookUp(format);
  if (!g.internal || type == D3DMULTISAMPLE_NONMASKABLE) return 0;
  GLint count = 0;
  glGetInternalformativ(GL_RENDERBUFFER, g.internal, GL_NUM_SAMPLE_COUNTS, 1, &count);
  std::vector<GLint> samples(size_t(std::max(count, 0)));
  if (count > 0) glGetInternalformativ(GL_RENDERBUFFER, g.internal, GL_SAMPLES, count, samples.data());
  for (GLint s : samples)
    if (s == GLint(type)) return 1;
  return 0;
}

void GlDevice::BackendCaps(D3DCAPS9* c) const {
  *c = D3DCAPS9{};
  c->DeviceType = D3DDEVTYPE_HAL;
  c->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
  c->TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  // The driver's limit, held to at most 16384 on either side.
  c->MaxTextureWidth = c->MaxTextureHeight = DWORD(std::min(size, 16384));
  c->MaxAnisotropy = DWORD(max_aniso_);
  c->MaxStreams = kMaxStreams;
  c->VertexShaderVersion = D3DVS_VERSION(3, 0);
  c->MaxVertexShaderConst = kVertexFloatRegisters;
  c->PixelShaderVersion = D3DPS_VERSION(3, 0);
  c->NumSimultaneousRTs = kMaxRenderTargets;
  float range[2] = {1, 1};
  glGetFloatv(GL_POINT_SIZE_RANGE, range);
  c->MaxPointSize = range[1];
}

// ---- Images ---------------------------------------------------------------------------

void GlDevice::RealizeImage(detail::ImageStore& s) {
  // Does nothing when the object exists, so callers ask for it freely before each use. The two
  // CPU-only pools never get a GL object, and their name stays 0.
  if (s.gl.name || (s.pool == D3DPOOL_SYSTEMMEM || s.pool == D3DPOOL_SCRATCH)) return;
  GlFormat g = LookUp(s.format);
  const FormatInfo& f = GetFormatInfo(s.format);
  // From 2 up, the multisample type is the number of samples; the values for none and nonmaskable
  // both give 0 here.
  GLsizei samples = s.multisample > D3DMULTISAMPLE_NONMASKABLE ? GLsizei(s.multisample) : 0;
  // A plain surface that is multisampled or holds depth is drawn into or copied but never bound to
  // a sampler, so a renderbuffer is enough. Depth textures, which shadow maps sample, go on to the
  // texture path.
  if (s.type == D3DRTYPE_SURFACE && (samples || f.depth)) {
    glCreateRenderbuffers(1, &s.gl.name);
    if (samples)
      glNamedRenderbufferStorageMultisample(s.gl.name, samples, g.internal, GLsizei(s.width),
                                            GLsizei(s.height));
    else
      glNamedRenderbufferStorage(s.gl.name, g.internal, GLsizei(s.width), GLsizei(s.height));
    s.gl.renderbuffer = true;
    s.gl.target = GL_RENDERBUFFER;
    return;
  }
  GLenum target = s.type == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  glCreateTextures(target, 1, &s.gl.name);
  s.gl.target = target;
  // With sRGB storage the sampler can still choose to decode or to read the raw values. Render
  // targets stay linear.
  bool sampled_srgb = SrgbCapable(s.format) && !(s.usage & D3DUSAGE_RENDERTARGET);
  GLenum internal = g.internal;
  if (f.compressed && s3tc_)
    internal = sampled_srgb ? g.srgb_compressed : g.compressed;
  else if (sampled_srgb && g.srgb_internal)
    internal = g.srgb_internal;
  glTextureStorage2D(s.gl.name, GLsizei(s.levels), internal, GLsizei(s.width), GLsizei(s.height));
  glTextureParameteriv(s.gl.name, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
  glTextureParameteri(s.gl.name, GL_TEXTURE_MAX_LEVEL, GLint(s.levels) - 1);
}

void GlDevice::UploadImage(detail::ImageStore& s) {
  // Tested without the lock, because this runs for each bound texture on every draw and usually
  // finds nothing to do.
  if (!s.any_dirty.load(std::memory_order_acquire)) return;
  RealizeImage(s);
  if (!s.gl.name || s.gl.renderbuffer) return;
  std::lock_guard<std::mutex> lock(s.mutex);
  // Cleared before the levels are visited; the loop at the end sets it again if one had to be left
  // out, so that a later call comes back for it.
  s.any_dirty.store(false, std::memory_order_relaxed);
  GlFormat g = LookUp(s.format);
  const FormatInfo& f = GetFormatInfo(s.format);
  std::vector<uint32_t> decoded;
  for (uint32_t face = 0; face < s.faces; ++face)
    for (uint32_t level = 0; level < s.levels; ++level) {
      // Subresources run face by face, each with all its levels: with 3 levels, level 1 of face 2
      // is number 2 * 3 + 1 = 7.
      uint32_t sub = face * s.levels + level;
      // A locked level is still being written, so it keeps its dirty mark and waits for a later
      // upload.
      if (!s.dirty[sub] || s.locked[sub] || s.cpu[sub].empty()) continue;
      s.dirty[sub] = 0;
      GLsizei w = GLsizei(s.LevelWidth(level)), h = GLsizei(s.LevelHeight(level));
      const uint8_t* data = s.cpu[sub].data();
      bool cube = s.type == D3DRTYPE_CUBETEXTURE;
      if (f.compressed && s3tc_) {
        // Compressed uploads must name the texture's exact internal format. Asking GL returns the
        // linear or sRGB choice RealizeImage made, without working it out again; all levels share
        // it.
        GLint internal = 0;
        glGetTextureLevelParameteriv(s.gl.name, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        // GL addresses the faces of a cube as layers of a 3D region, so the face number goes in as
        // the z offset.
        if (cube)
          glCompressedTextureSubImage3D(s.gl.name, GLint(level), 0, 0, GLint(face), w, h, 1, GLenum(internal),
                                        GLsizei(s.cpu[sub].size()), data);
        else
          glCompressedTextureSubImage2D(s.gl.name, GLint(level), 0, 0, w, h, GLenum(internal),
                                        GLsizei(s.cpu[sub].size()), data);
        continue;
      }
      if (f.compressed) {
        // No S3TC in the driver: decode the blocks to BGRA texels.
        decoded.assign(size_t(w) * size_t(h), 0);
        // Sizes that are not multiples of 4 still have whole blocks at their edges: a 6x6 level
        // has 2x2 blocks. The test in the inner loop drops the texels that fall outside the level.
        uint32_t bw = (uint32_t(w) + 3) / 4, bh = (uint32_t(h) + 3) / 4, block[16];
        for (uint32_t by = 0; by < bh; ++by)
          for (uint32_t bx = 0; bx < bw; ++bx) {
            DecodeDxtBlock(s.format, data + (by * bw + bx) * f.bytes, block);
            for (uint32_t y = 0; y < 4; ++y)
              for (uint32_t x = 0; x < 4; ++x)
                if (bx * 4 + x < uint32_t(w) && by * 4 + y < uint32_t(h))
                  decoded[(by * 4 + y) * uint32_t(w) + bx * 4 + x] = block[y * 4 + x];
          }
        data = reinterpret_cast<const uint8_t*>(decoded.data());
      }
      if (cube)
        glTextureSubImage3D(s.gl.name, GLint(level), 0, 0, GLint(face), w, h, 1, g.format, g.type, data);
      else
        glTextureSubImage2D(s.gl.name, GLint(level), 0, 0, w, h, g.format, g.type, data);
      if (!s.cpu_backed) std::vector<uint8_t>().swap(s.cpu[sub]);  // the GPU holds it now
    }
  for (uint8_t d : s.dirty)
    if (d) s.any_dirty.store(true, std::memory_order_relaxed);
}

void GlDevice::OnImageUnlocked(detail::ImageStore& s, uint32_t) {
  // Targets keep no CPU copy of their own: texels copied into one
  // (UpdateTexture, UpdateSurface) go to the GPU now, before anything is
  // drawn into it, or they would later cover what was drawn. Off the device
  // thread they wait until the target is next bound.
  if (s.cpu_backed || !OnDeviceThread() || SDL_GL_GetCurrentContext() != context_) return;
  UploadImage(s);
}

// ---- Buffers ---------------------------------------------------------------------------

void GlDevice::RealizeBuffer(detail::BufferStore& s, GLenum) {
  // Makes storage of the full size with undefined content; the bytes follow in UploadBuffer.
  if (s.gl.name) return;
  glCreateBuffers(1, &s.gl.name);
  glNamedBufferData(s.gl.name, s.size, nullptr,
                    (s.usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

void GlDevice::UploadBuffer(detail::BufferStore& s) {
  RealizeBuffer(s, 0);
  if (!s.any_dirty.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(s.mutex);
  // Leaves any_dirty set, so the data goes up at the next use after the unlock.
  if (s.locked) return;
  s.any_dirty.store(false, std::memory_order_relaxed);
  // Only the range from dirty_lo up to, but not including, dirty_hi is sent.
  if (s.dirty_lo < s.dirty_hi && !s.cpu.empty())
    glNamedBufferSubData(s.gl.name, s.dirty_lo, s.dirty_hi - s.dirty_lo, s.cpu.data() + s.dirty_lo);
  s.dirty_lo = s.dirty_hi = 0;
  // A dynamic buffer keeps no CPU copy once it is on the device thread.
  if (s.usage & D3DUSAGE_DYNAMIC) std::vector<uint8_t>().swap(s.cpu);
}

HRESULT GlDevice::LockBuffer(detail::BufferStore& s, UINT offset, UINT size, void** data, DWORD flags) {
  // Dynamic buffers locked on the device thread are mapped straight from GL. Static buffers and
  // other threads go through the base class, as mapping needs the current context.
  if (!(s.usage & D3DUSAGE_DYNAMIC) || !OnDeviceThread())
    return Device::LockBuffer(s, offset, size, data, flags);
  if (!data) return D3DERR_INVALIDCALL;
  // Size 0 asks for everything from the offset to the end. An offset at or past the end leaves 0,
  // which the next line turns down.
  if (size == 0) size = offset < s.size ? s.size - offset : 0;
  // Added in 64 bits, since offset plus size could wrap in 32 bits and pass the check.
  if (uint64_t(offset) + size > s.size || size == 0 || s.locked) return D3DERR_INVALIDCALL;
  // Bytes written earlier from another thread must reach the GL buffer before it is mapped, or
  // they would be uploaded later over what the caller writes now.
  UploadBuffer(s);
  if (flags & D3DLOCK_DISCARD) ++stats_.discard_locks;
  if (flags & D3DLOCK_NOOVERWRITE) ++stats_.nooverwrite_locks;
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (flags & D3DLOCK_DISCARD) {
    glNamedBufferData(s.gl.name, s.size, nullptr, GL_STREAM_DRAW);  // a fresh store; the old one drains
    // Both flagged kinds skip GL's wait for earlier draws: after DISCARD the store is new, and
    // with NOOVERWRITE the caller promises to leave data in use alone. A lock with neither flag
    // waits, and can be read as well unless the buffer is write-only.
    access |= GL_MAP_UNSYNCHRONIZED_BIT;
  } else if (flags & D3DLOCK_NOOVERWRITE) {
    access |= GL_MAP_UNSYNCHRONIZED_BIT;
  } else if (!(s.usage & D3DUSAGE_WRITEONLY)) {
    access |= GL_MAP_READ_BIT;
  }
  void* p = glMapNamedBufferRange(s.gl.name, offset, size, access);
  if (!p) return D3DERR_INVALIDCALL;
  // `mapped` tells UnlockBuffer that this lock came from GL and must be unmapped, not handed to
  // the base class.
  s.locked = s.mapped = true;
  s.lock_offset = offset;
  s.lock_size = size;
  s.lock_flags = flags;
  *data = p;
  return D3D_OK;
}

HRESULT GlDevice::UnlockBuffer(detail::BufferStore& s) {
  if (!s.mapped) return Device::UnlockBuffer(s);
  if (!s.locked) return D3DERR_INVALIDCALL;
  glUnmapNamedBuffer(s.gl.name);
  s.locked = s.mapped = false;
  return D3D_OK;
}

GLintptr GlDevice::StreamData(GLuint* buffer, GLsizeiptr* capacity, GLintptr* cursor, const void* data,
                              size_t bytes) {
  // Rounds up to 16 bytes so that the next piece starts aligned: 20 bytes take up 32.
  GLsizeiptr need = GLsizeiptr((bytes + 15) & ~size_t(15));
  // A buffer that is missing or too small is replaced by one of twice the need, and at least 1
  // MiB, so growth is rare. This changes the GL name, so callers must read it after the call.
  if (!*buffer || need > *capacity) {
    if (*buffer) glDeleteBuffers(1, buffer);
    *capacity = std::max<GLsizeiptr>(need * 2, 1 << 20);
    glCreateBuffers(1, buffer);
    glNamedBufferData(*buffer, *capacity, nullptr, GL_STREAM_DRAW);
    *cursor = 0;
  } else if (*cursor + need > *capacity) {
    // At the end of the buffer a fresh store is taken, because draws already issued may still read
    // the old one. Between such points the position only moves forward, which is why the map below
    // can skip the wait.
    glNamedBufferData(*buffer, *capacity, nullptr, GL_STREAM_DRAW);
    *cursor = 0;
  }
  GLintptr at = *cursor;
  void* p = glMapNamedBufferRange(*buffer, at, GLsizeiptr(bytes),
                                  GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (p) {
    std::memcpy(p, data, bytes);
    glUnmapNamedBuffer(*buffer);
  }
  *cursor += need;
  return at;
}

// ---- Targets ---------------------------------------------------------------------------

GLuint GlDevice::FramebufferFor(Surface* const* colour, uint32_t count, Surface* depth) {
  // Zeroed because the comparison covers every slot, used or not.
  FboKey key{};
  auto describe = [&](Surface* s, GLuint out[3]) {
    detail::ImageStore& st = s->store();
    RealizeImage(st);
    UploadImage(st);  // texels copied in off the device thread come first
    out[0] = st.gl.name;
    // The level ~0 marks a renderbuffer, which has no levels. In the next slot a cube face is
    // stored plus one, so that 0 can mean a plain 2D texture.
    out[1] = st.gl.renderbuffer ? ~0u : s->level();
    out[2] = st.type == D3DRTYPE_CUBETEXTURE ? s->face() + 1 : 0;
  };
  for (uint32_t i = 0; i < count; ++i)
    if (colour[i]) describe(colour[i], key.colour[i]);
  if (depth) describe(depth, key.depth);
  for (auto& [k, fbo] : fbos_)
    if (k == key) return fbo;
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  auto attach = [&](GLenum point, const GLuint d[3]) {
    if (d[1] == ~0u)
      glNamedFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, d[0]);
    else if (d[2])
      glNamedFramebufferTextureLayer(fbo, point, d[0], GLint(d[1]), GLint(d[2] - 1));
    else
      glNamedFramebufferTexture(fbo, point, d[0], GLint(d[1]));
  };
  GLenum buffers[kMaxRenderTargets];
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    buffers[i] = GL_NONE;
    if (i < count && colour[i]) {
      attach(GL_COLOR_ATTACHMENT0 + i, key.colour[i]);
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
  }
  // Slots without a surface are set to GL_NONE, so what a pixel shader writes to them is dropped.
  glNamedFramebufferDrawBuffers(fbo, GLsizei(kMaxRenderTargets), buffers);
  // Blits and glReadPixels take their colour from the first target; a depth-only framebuffer has
  // none and must say so.
  glNamedFramebufferReadBuffer(fbo, count && colour[0] ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  if (depth)
    attach(GetFormatInfo(depth->store().format).stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
           key.depth);
  // An incomplete framebuffer is logged but still cached, so the message does not come back with
  // every draw.
  GLenum status = glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) Log("gfx: incomplete framebuffer 0x%x\n", status);
  fbos_.push_back({key, fbo});
  return fbo;
}

void GlDevice::ApplyTargets() {
  // Texels copied into a bound target off the device thread land before
  // anything is drawn over them.
  for (Surface* t : targets_)
    if (t && t->store().any_dirty.load(std::memory_order_acquire)) UploadImage(t->store());
  // Rebinds when the targets changed or when the binding is unknown; DeleteNow and BackendPresent
  // cause both.
  if (!(dirty_ & kDirtyTargets) && current_fbo_ != ~0u) return;
  dirty_ &= ~kDirtyTargets;
  GLuint fbo = FramebufferFor(targets_, kMaxRenderTargets, depth_stencil_);
  if (fbo != current_fbo_) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    current_fbo_ = fbo;
  }
}

void GlDevice::ApplyViewportAndScissor() {
  if (dirty_ & kDirtyViewport) {
    glViewport(GLint(viewport_.X), GLint(viewport_.Y), GLsizei(viewport_.Width), GLsizei(viewport_.Height));
    glDepthRangef(viewport_.MinZ, viewport_.MaxZ);
  }
  // GL rejects a negative size, so a rectangle with its edges crossed becomes an empty one and
  // nothing is drawn.
  if (dirty_ & kDirtyScissor)
    glScissor(scissor_.left, scissor_.top, std::max(0, scissor_.right - scissor_.left),
              std::max(0, scissor_.bottom - scissor_.top));
  dirty_ &= ~(kDirtyViewport | kDirtyScissor);
}

void GlDevice::ApplyRenderStates() {
  const DWORD* rs = render_states_;
  if (dirty_ & kDirtyDepth) {
    // Without a depth surface there is nothing to test against, so the test stays off whatever the
    // state says. In GL that also stops depth writes.
    if (rs[D3DRS_ZENABLE] && depth_stencil_)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(GlCompare(rs[D3DRS_ZFUNC]));
  }
  if (dirty_ & kDirtyBlend) {
    if (rs[D3DRS_ALPHABLENDENABLE])
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    // These two codes in the source state set both factors, and what D3DRS_DESTBLEND holds is
    // ignored.
    if (src == D3DBLEND_BOTHSRCALPHA) src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
    if (src == D3DBLEND_BOTHINVSRCALPHA) src = D3DBLEND_INVSRCALPHA, dst = D3DBLEND_SRCALPHA;
    bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE];
    // Without separate alpha blending the alpha channel takes the colour factors, which GlBlend
    // then translates to their alpha forms.
    DWORD asrc = separate ? rs[D3DRS_SRCBLENDALPHA] : src, adst = separate ? rs[D3DRS_DESTBLENDALPHA] : dst;
    glBlendFuncSeparate(GlBlend(src, false), GlBlend(dst, false), GlBlend(asrc, true), GlBlend(adst, true));
    glBlendEquationSeparate(GlBlendOp(rs[D3DRS_BLENDOP]),
                            GlBlendOp(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
    float f[4];
    ColourFloats(rs[D3DRS_BLENDFACTOR], f);
    glBlendColor(f[0], f[1], f[2], f[3]);
  }
  if (dirty_ & kDirtyStencil) {
    if (rs[D3DRS_STENCILENABLE] && depth_stencil_ && GetFormatInfo(depth_stencil_->store().format).stencil)
      glEnable(GL_STENCIL_TEST);
    else
      glDisable(GL_STENCIL_TEST);
    // Direct3D's front faces are clockwise on screen.
    GLenum cw_face = cw_front_is_ccw_ ? GL_FRONT : GL_BACK, ccw_face = cw_front_is_ccw_ ? GL_BACK : GL_FRONT;
    GLint ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
    glStencilFuncSeparate(cw_face, GlCompare(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
    glStencilOpSeparate(cw_face, GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                        GlStencilOp(rs[D3DRS_STENCILPASS]));
    // When two-sided mode is off, counter-clockwise faces get the same function and operations as
    // clockwise ones. The reference value and the masks are common to both sides in either mode.
    bool two = rs[D3DRS_TWOSIDEDSTENCILMODE];
    glStencilFuncSeparate(ccw_face, GlCompare(rs[two ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref,
                          rs[D3DRS_STENCILMASK]);
    glStencilOpSeparate(ccw_face, GlStencilOp(rs[two ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                        GlStencilOp(rs[two ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                        GlStencilOp(rs[two ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
  }
  if (dirty_ & kDirtyRaster) {
    DWORD cull = rs[D3DRS_CULLMODE];
    if (cull == D3DCULL_NONE) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glFrontFace(GL_CCW);
      // CULL_CCW removes what is counter-clockwise on screen.
      bool remove_screen_ccw = cull == D3DCULL_CCW;
      // GL_CCW as front face makes GL's front the faces that are counter-clockwise on screen. With
      // D3DCULL_CCW the comparison is true against false, so GL_FRONT is culled and the clockwise
      // faces remain; D3DCULL_CW gives GL_BACK.
      glCullFace(remove_screen_ccw == cw_front_is_ccw_ ? GL_BACK : GL_FRONT);
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                     : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                             : GL_FILL);
    const DWORD masks[4] = {rs[D3DRS_COLORWRITEENABLE], rs[D3DRS_COLORWRITEENABLE1],
                            rs[D3DRS_COLORWRITEENABLE2], rs[D3DRS_COLORWRITEENABLE3]};
    // Each target has its own mask: bit 0 is red, 1 green, 2 blue and 3 alpha, so 7 writes colour
    // and keeps the alpha already there.
    for (GLuint i = 0; i < 4; ++i)
      glColorMaski(i, masks[i] & 1, (masks[i] >> 1) & 1, (masks[i] >> 2) & 1, (masks[i] >> 3) & 1);
    if (rs[D3DRS_SCISSORTESTENABLE])
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
    // Render states are DWORDs; these two carry the bits of a float, so a numeric conversion would
    // give nonsense.
    float bias = std::bit_cast<float>(rs[D3DRS_DEPTHBIAS]),
          slope = std::bit_cast<float>(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      // Direct3D adds the bias to depth directly, while GL counts it in the smallest steps of the
      // depth buffer. The factor is 2 to the power 24, the steps of a 24-bit buffer, so a bias of
      // 0.00001 becomes about 168 units.
      glPolygonOffset(slope, bias * 16777216.0f);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }
  dirty_ &= ~(kDirtyDepth | kDirtyBlend | kDirtyStencil | kDirtyRaster);
}

// ---- Programs -------------------------------------------------------------------------

HRESULT GlDevice::BackendCompileShader(Shader& shader, const std::string* source, const char* file) {
  std::string body, text, error;
  bool ok = source ? ExpandIncludes(*source, &body, &error) : LoadShaderFile(file, &body, &error);
  if (ok) ok = ComposeShader(shader.is_pixel(), body, &text, &error);
  if (!ok) {
    Log("gfx: shader \"%s\": %s\n", shader.name().c_str(), error.c_str());
    return E_FAIL;
  }
  // Set before any compile, so that deleting the shader can find its programs and variant even if
  // it has no GL name yet.
  shader.gl().target = shader.id();
  // Away from the device thread only the text is prepared. D3D_OK then says that the source was
  // found and composed; an error from the GL compiler shows up in the log at the first draw.
  if (!OnDeviceThread()) {
    shader.pending_source() = std::move(text);  // compiled at first use
    return D3D_OK;
  }
  GLuint name = glCreateShader(shader.is_pixel() ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
  if (!CompileGl(name, shader.name().c_str(), text)) {
    glDeleteShader(name);
    return E_FAIL;
  }
  shader.gl().name = name;
  if (shader.is_pixel()) CompilePixelVariant(shader, text);
  return D3D_OK;
}

void GlDevice::CompilePixelVariant(const Shader& ps, const std::string& text) {
  // The lookup creates an entry holding 0 if there is none, and 0 is also what a failed compile
  // leaves. LinkProgram then falls back to the ordinary shader, which gives the same picture with
  // the test switched off.
  GLuint& variant = pixel_without_alpha_test_[ps.id()];
  if (variant) glDeleteShader(variant), variant = 0;
  const size_t line = text.find('\n');
  if (line == std::string::npos) return;
  std::string without = text;
  // The define goes after the first line because GLSL wants #version ahead of everything but
  // comments and blank space.
  without.insert(line + 1, "#define EC_NO_ALPHA_TEST 1\n");
  variant = glCreateShader(GL_FRAGMENT_SHADER);
  if (!CompileGl(variant, ps.name().c_str(), without)) glDeleteShader(variant), variant = 0;
}

GlDevice::Program* GlDevice::LinkProgram(Shader* vs, Shader* ps, bool alpha_test) {
  Program* p = new Program();
  p->vs_id = vs ? vs->id() : 0;
  p->ps_id = ps ? ps->id() : 0;
  p->fixed = !vs;
  GLuint shaders[2] = {0, 0};
  if (vs) {
    for (Shader* s : {vs, ps}) {
      // Compiles a shader that was created on another thread. The variant is built here too, while
      // the text is still held.
      if (!s->gl().name && !s->pending_source().empty()) {
        GLuint name = glCreateShader(s->is_pixel() ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
        if (CompileGl(name, s->name().c_str(), s->pending_source())) {
          s->gl().name = name;
          if (s->is_pixel()) CompilePixelVariant(*s, s->pending_source());
        } else {
          glDeleteShader(name);
        }
        // Dropped after success and failure alike, so a shader that does not compile is not tried
        // again with each new partner.
        s->pending_source().clear();
      }
    }
    shaders[0] = vs->gl().name;
    shaders[1] = ps->gl().name;
    if (!alpha_test && shaders[1]) {
      auto it = pixel_without_alpha_test_.find(ps->id());
      if (it != pixel_without_alpha_test_.end() && it->second) shaders[1] = it->second;
    }
  } else {
    shaders[0] = glCreateShader(GL_VERTEX_SHADER);
    shaders[1] = glCreateShader(GL_FRAGMENT_SHADER);
    CompileGl(shaders[0], "fixed-function vertex", kFixedVertex);
    CompileGl(shaders[1], "fixed-function pixel", kFixedPixel);
  }
  if (!shaders[0] || !shaders[1]) {
    p->failed = true;
    return p;
  }
  p->name = glCreateProgram();
  glAttachShader(p->name, shaders[0]);
  glAttachShader(p->name, shaders[1]);
  glLinkProgram(p->name);
  // The program keeps attached shaders alive, so the fixed pair can be released now and goes when
  // the program does. Shaders owned by Shader objects are left for DeleteNow.
  if (!vs) glDeleteShader(shaders[0]), glDeleteShader(shaders[1]);
  GLint ok = 0;
  glGetProgramiv(p->name, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetProgramInfoLog(p->name, sizeof log, nullptr, log);
    Log("gfx: programs \"%s\" and \"%s\" do not link:\n%s\n", vs ? vs->name().c_str() : "fixed",
        ps ? ps->name().c_str() : "fixed", log);
    p->failed = true;
    return p;
  }
  GLint count = 0;
  glGetProgramiv(p->name, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[64];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p->name, GLuint(i), sizeof name, nullptr, &size, &type, name);
    std::string n(name);
    // GL reports an array under the name of its first element, such as "vc[0]"; cutting the suffix
    // lets one comparison serve arrays and plain uniforms.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
    GLint loc = glGetUniformLocation(p->name, n.c_str());
    if (n == "vc") p->vc = loc, p->vc_size = size;
    if (n == "vb") p->vb = loc, p->vb_size = size;
    if (n == "pc") p->pc = loc, p->pc_size = size;
    if (n == "pb") p->pb = loc, p->pb_size = size;
    // Samplers are named after their unit: "s12" is bound to texture unit 12 once, here, and needs
    // no further upload. The length limit keeps out longer names that also begin with s and a
    // digit.
    if (n.size() >= 2 && n[0] == 's' && n.size() <= 3 && std::isdigit(uint8_t(n[1]))) {
      int unit = std::atoi(n.c_str() + 1);
      if (unit < int(kMaxSamplers)) glProgramUniform1i(p->name, loc, unit);
    }
  }
  p->half_pixel = glGetUniformLocation(p->name, "ec_HalfPixel");
  p->alpha_func = glGetUniformLocation(p->name, "ec_AlphaFunc");
  p->alpha_ref = glGetUniformLocation(p->name, "ec_AlphaRef");
  p->sprite = glGetUniformLocation(p->name, "ec_PointSprite");
  if (!vs) {
    p->ff_wvp = glGetUniformLocation(p->name, "ec_FF_Wvp");
    p->ff_rhw = glGetUniformLocation(p->name, "ec_FF_Rhw");
    p->ff_viewport = glGetUniformLocation(p->name, "ec_FF_Viewport");
    p->ff_diffuse = glGetUniformLocation(p->name, "ec_FF_HasDiffuse");
    p->ff_specular = glGetUniformLocation(p->name, "ec_FF_HasSpecular");
    p->ff_colour = glGetUniformLocation(p->name, "ec_FF_Colour");
    p->ff_alpha = glGetUniformLocation(p->name, "ec_FF_Alpha");
    p->ff_factor = glGetUniformLocation(p->name, "ec_FF_Factor");
  }
  return p;
}

void GlDevice::UploadConstants(Program& p, bool full) {
  // A program that has just become current missed the changes made while another was in use, and
  // the dirty ranges no longer show them, so its arrays are sent whole.
  if (full) {
    if (p.vc >= 0) glProgramUniform4fv(p.name, p.vc, p.vc_size, vs_float_[0]);
    if (p.pc >= 0) glProgramUniform4fv(p.name, p.pc, p.pc_size, ps_float_[0]);
    if (p.vb >= 0) glProgramUniform1iv(p.name, p.vb, p.vb_size, vs_bool_);
    if (p.pb >= 0) glProgramUniform1iv(p.name, p.pb, p.pb_size, ps_bool_);
  } else {
    if (p.vc >= 0 && !vs_float_dirty_.Empty() && GLint(vs_float_dirty_.lo) < p.vc_size) {
      // The range is clipped to the registers the program has: with registers 10 to 39 changed and
      // an array of 32, 22 registers are sent, starting at 10.
      GLint hi = std::min<GLint>(GLint(vs_float_dirty_.hi), p.vc_size);
      glProgramUniform4fv(p.name, p.vc + GLint(vs_float_dirty_.lo), hi - GLint(vs_float_dirty_.lo),
                          vs_float_[vs_float_dirty_.lo]);
    }
    if (p.pc >= 0 && !ps_float_dirty_.Empty() && GLint(ps_float_dirty_.lo) < p.pc_size) {
      GLint hi = std::min<GLint>(GLint(ps_float_dirty_.hi), p.pc_size);
      glProgramUniform4fv(p.name, p.pc + GLint(ps_float_dirty_.lo), hi - GLint(ps_float_dirty_.lo),
                          ps_float_[ps_float_dirty_.lo]);
    }
    if (p.vb >= 0 && vs_bool_dirty_) glProgramUniform1iv(p.name, p.vb, p.vb_size, vs_bool_);
    if (p.pb >= 0 && ps_bool_dirty_) glProgramUniform1iv(p.name, p.pb, p.pb_size, ps_bool_);
  }
  // Cleared even for registers this program does not use; a program that does use them gets a full
  // upload when it is switched in.
  vs_float_dirty_.Clear();
  ps_float_dirty_.Clear();
  vs_bool_dirty_ = ps_bool_dirty_ = false;
}

void GlDevice::ApplyInternalUniforms(Program& p) {
  // Half a pixel right and down puts pixel centres on integer coordinates.
  // The vertical shift stops 1/128 pixel short: with the upper-left origin GL
  // treats the screen's top edges as bottom edges and leaves out pixels whose
  // centres lie exactly on them, where Direct3D's top-left rule takes them
  // (the top row of every full-screen quad). Just short of the centres,
  // those pixels fall inside, and an edge shared by two quads still gives
  // its row to the lower one, as in Direct3D.
  float half[2] = {1.0f / float(viewport_.Width), -(1.0f - 1.0f / 64.0f) / float(viewport_.Height)};
  // Clip space is 2 units wide, so at a width of 640 half a pixel is 1 / 640. The shift follows
  // the viewport and is sent only when it differs from what this program last received.
  if (p.half_pixel >= 0 && (half[0] != p.sent_half[0] || half[1] != p.sent_half[1])) {
    glProgramUniform2fv(p.name, p.half_pixel, 1, half);
    p.sent_half[0] = half[0], p.sent_half[1] = half[1];
  }
  // Zero stands for a test that is off, which the shader treats as a pass.
  int func = render_states_[D3DRS_ALPHATESTENABLE] ? int(render_states_[D3DRS_ALPHAFUNC]) : 0;
  int ref = int(render_states_[D3DRS_ALPHAREF] & 0xFF);
  if (p.alpha_func >= 0 && func != p.sent_func)
    glProgramUniform1i(p.name, p.alpha_func, func), p.sent_func = func;
  if (p.alpha_ref >= 0 && ref != p.sent_ref) glProgramUniform1i(p.name, p.alpha_ref, ref), p.sent_ref = ref;
  int sprite = render_states_[D3DRS_POINTSPRITEENABLE] ? 1 : 0;
  if (p.sprite >= 0 && sprite != p.sent_sprite)
    glProgramUniform1i(p.name, p.sprite, sprite), p.sent_sprite = sprite;
  if (p.fixed) {
    D3DMATRIX wv{}, wvp{};
    // Plain row-by-column product. Direct3D multiplies row vectors from the left, so the order is
    // world, then view, then projection.
    auto mul = [](const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          float s = 0;
          for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][c];
          out.m[r][c] = s;
        }
    };
    mul(world_, view_, wv);
    mul(wv, projection_, wvp);
    // Sent without transposing: GL takes each stored row as a column, which turns Direct3D's
    // vector-times-matrix into the matrix-times-vector that the shader computes.
    glProgramUniformMatrix4fv(p.name, p.ff_wvp, 1, GL_FALSE, &wvp.m[0][0]);
    glProgramUniform1i(p.name, p.ff_rhw, (fvf_ & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW);
    glProgramUniform4f(p.name, p.ff_viewport, float(viewport_.X), float(viewport_.Y), float(viewport_.Width),
                       float(viewport_.Height));
    glProgramUniform1i(p.name, p.ff_diffuse, (fvf_ & D3DFVF_DIFFUSE) != 0);
    glProgramUniform1i(p.name, p.ff_specular, (fvf_ & D3DFVF_SPECULAR) != 0);
    // Packed as the shader's ivec4 pairs expect: operation, first argument, second argument and,
    // for colour, the texture coordinate set, cut to 0 or 1 because the vertex shader passes on
    // just two.
    GLint colour[8], alpha[8];
    for (int i = 0; i < 2; ++i) {
      const DWORD* t = stage_states_[i];
      colour[i * 4] = GLint(t[D3DTSS_COLOROP]);
      colour[i * 4 + 1] = GLint(t[D3DTSS_COLORARG1]);
      colour[i * 4 + 2] = GLint(t[D3DTSS_COLORARG2]);
      colour[i * 4 + 3] = GLint(t[D3DTSS_TEXCOORDINDEX] & 1);
      alpha[i * 4] = GLint(t[D3DTSS_ALPHAOP]);
      alpha[i * 4 + 1] = GLint(t[D3DTSS_ALPHAARG1]);
      alpha[i * 4 + 2] = GLint(t[D3DTSS_ALPHAARG2]);
      alpha[i * 4 + 3] = 0;
    }
    glProgramUniform4iv(p.name, p.ff_colour, 2, colour);
    glProgramUniform4iv(p.name, p.ff_alpha, 2, alpha);
    float f[4];
    ColourFloats(render_states_[D3DRS_TEXTUREFACTOR], f);
    glProgramUniform4fv(p.name, p.ff_factor, 1, f);
  }
}

bool GlDevice::ApplyProgram(bool fixed) {
  Program* p = nullptr;
  if (fixed) {
    // One program serves every fixed-function draw, steered by uniforms, so it always carries the
    // alpha test.
    if (!fixed_program_) fixed_program_ = LinkProgram(nullptr, nullptr, true);
    p = fixed_program_;
  } else {
    const DWORD func = render_states_[D3DRS_ALPHATESTENABLE] ? render_states_[D3DRS_ALPHAFUNC] : 0;
    // D3DCMP_ALWAYS passes every pixel, so it counts as no test and selects the variant that keeps
    // early depth writes.
    const bool alpha_test = func > 0 && func < D3DCMP_ALWAYS;
    // The vertex shader id fills the upper half and the pixel shader id the lower; the top bit
    // then tells the two alpha-test forms of the same pair apart.
    uint64_t key = uint64_t(vertex_shader_->id()) << 32 | pixel_shader_->id();
    if (!alpha_test) key |= kProgramWithoutAlphaTest;
    auto it = programs_.find(key);
    if (it == programs_.end())
      it = programs_.emplace(key, LinkProgram(vertex_shader_, pixel_shader_, alpha_test)).first;
    p = it->second;
  }
  // Leaves the dirty bits standing, so the next program that works still receives the state.
  if (p->failed) return false;
  bool changed = p != current_program_;
  if (changed) {
    glUseProgram(p->name);
    current_program_ = p;
  }
  UploadConstants(*p, changed);
  ApplyInternalUniforms(*p);
  dirty_ &= ~(kDirtyShaders | kDirtyAlphaTest | kDirtyPoints | kDirtyFixedFunction);
  return true;
}

// ---- Vertex input --------------------------------------------------------------------------

GlDevice::VaoState* GlDevice::CurrentVao() {
  auto build = [](const std::vector<D3DVERTEXELEMENT9>& elements) {
    VaoState* v = new VaoState();
    v->elements = elements;
    glCreateVertexArrays(1, &v->vao);
    for (const D3DVERTEXELEMENT9& e : elements) {
      GLuint loc = GLuint(AttributeLocation(e.Usage, e.UsageIndex));
      AttribFormat f = DeclFormat(e.Type);
      glEnableVertexArrayAttrib(v->vao, loc);
      glVertexArrayAttribFormat(v->vao, loc, f.size, f.type, f.normalized, e.Offset);
      // The binding index is the stream number, so the format is fixed here once and ApplyStreams
      // only has to attach a buffer, offset and stride per stream.
      glVertexArrayAttribBinding(v->vao, loc, e.Stream);
      v->stream_mask |= 1u << e.Stream;
    }
    return v;
  };
  if (declaration_) {
    detail::BackendHandle& h = declaration_->gl();
    // Zero means that no vertex array was built yet. The index is stored plus one, and DeleteNow
    // undoes that.
    if (!h.target) {
      vaos_.push_back(build(declaration_->elements()));
      h.target = uint32_t(vaos_.size());
      h.name = vaos_.back()->vao;
    }
    return vaos_[h.target - 1];
  }
  auto it = fvf_vaos_.find(fvf_);
  if (it == fvf_vaos_.end()) it = fvf_vaos_.emplace(fvf_, build(FvfElements(fvf_))).first;
  return it->second;
}

void GlDevice::ApplyStreams(VaoState& v, const DrawCall& call, GLuint up_buffer, GLintptr up_offset) {
  if (&v != current_vao_) {
    glBindVertexArray(v.vao);
    current_vao_ = &v;
  }
  // Instancing is on for an indexed draw whose geometry stream counts
  // instances, whatever the count: a single instance still reads its one
  // record from the instance streams.
  const bool instancing =
      call.indexed && !call.up_vertices && (streams_[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA);
  for (uint32_t s = 0; s < kMaxStreams; ++s) {
    // Skipping unread streams also spares the upload of buffers that are set but not used by this
    // layout.
    if (!(v.stream_mask & (1u << s))) continue;
    GLuint buffer = 0;
    GLintptr offset = 0;
    GLsizei stride = 0;
    // Vertices passed by pointer take the place of stream 0, whatever buffer is set there.
    if (call.up_vertices && s == 0) {
      buffer = up_buffer, offset = up_offset, stride = GLsizei(call.up_stride);
    } else if (VertexBuffer* vb = streams_[s].buffer) {
      UploadBuffer(vb->store());
      buffer = vb->store().gl.name;
      offset = streams_[s].offset;
      stride = GLsizei(streams_[s].stride);
    }
    GLuint divisor = 0;
    UINT f = streams_[s].frequency;
    // The low 30 bits hold how many instances share one record: 1 moves on with each instance. A
    // divisor of 0 means one record per vertex, and is restored when instancing ends.
    if (instancing && (f & D3DSTREAMSOURCE_INSTANCEDATA)) divisor = f & 0x3FFFFFFF;
    if (buffer != v.buffer[s] || offset != v.offset[s] || stride != v.stride[s]) {
      glVertexArrayVertexBuffer(v.vao, s, buffer, offset, stride);
      v.buffer[s] = buffer, v.offset[s] = offset, v.stride[s] = stride;
    }
    if (divisor != v.divisor[s]) {
      glVertexArrayBindingDivisor(v.vao, s, divisor);
      v.divisor[s] = divisor;
    }
  }
}

// ---- Textures and samplers ----------------------------------------------------------------

GLuint GlDevice::SamplerFor(uint32_t unit, bool compare) {
  SamplerKey key{};
  std::memcpy(key.states, sampler_states_[unit], sizeof key.states);
  key.compare = compare;
  auto it = samplers_.find(key);
  if (it != samplers_.end()) return it->second;
  const DWORD* s = sampler_states_[unit];
  GLuint name = 0;
  glCreateSamplers(1, &name);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(GlAddress(s[D3DSAMP_ADDRESSU])));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(GlAddress(s[D3DSAMP_ADDRESSV])));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GLint(GlAddress(s[D3DSAMP_ADDRESSW])));
  float border[4];
  ColourFloats(s[D3DSAMP_BORDERCOLOR], border);
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, border);
  // Anisotropic filtering ranks above linear in the enumeration, so it counts as linear here.
  bool min_linear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  GLenum min = min_linear ? GL_LINEAR : GL_NEAREST;
  // With mip filtering off neither test applies, and `min` stays a filter without mipmaps, which
  // reads just the top level.
  if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
    min = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
    min = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(min));
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER,
                      s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  // Anisotropic filtering only where there are mip levels to filter: without
  // them Direct3D takes at most MAXANISOTROPY taps of the top level, where
  // the software rasteriser's filter walks the pixel's whole footprint in
  // the top level, which for a small or steeply tilted quad (a car's shadow
  // far off in the mirror) runs to millions of texels per pixel. Plain
  // linear filtering of the top level is the bounded match.
  float aniso = 1.0f;
  if ((s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC) &&
      s[D3DSAMP_MIPFILTER] != D3DTEXF_NONE)
    aniso = std::clamp(float(s[D3DSAMP_MAXANISOTROPY]), 1.0f, max_aniso_);
  glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, aniso);
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, std::bit_cast<float>(s[D3DSAMP_MIPMAPLODBIAS]));
  // Direct3D's state is the index of the largest level that may be used, which is GL's lowest
  // level of detail: 2 keeps levels 0 and 1 from being sampled.
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
  if (srgb_decode_)
    glSamplerParameteri(name, GL_TEXTURE_SRGB_DECODE_EXT,
                        s[D3DSAMP_SRGBTEXTURE] ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
  if (compare) {
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // A depth texture then returns the result of the comparison, 1 where the reference depth is no
    // farther than the stored one.
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  samplers_.emplace(key, name);
  return name;
}

void GlDevice::ApplyTextures() {
  uint32_t check = dirty_textures_ | dirty_samplers_;
  for (uint32_t unit = 0; unit < kMaxSamplers; ++unit) {
    BaseTexture* t = textures_[unit];
    bool changed = check & (1u << unit);
    // A unit that holds a texture is visited on every draw even if its bindings did not change,
    // since its texels may have been written since the last one.
    if (!t && !changed) continue;
    GLuint name = 0;
    bool compare = false;
    if (t) {
      detail::ImageStore& s = t->store();
      RealizeImage(s);
      UploadImage(s);
      name = s.gl.name;
      compare = GetFormatInfo(s.format).depth;
    }
    // Compared by GL name, not by texture object, because one object's name can change, as when
    // BackendPresent swaps the back buffer's texture.
    if (name != bound_textures_[unit]) {
      glBindTextureUnit(unit, name);
      bound_textures_[unit] = name;
    }
    if (changed) {
      GLuint sampler = SamplerFor(unit, compare);
      if (sampler != bound_samplers_[unit]) {
        glBindSampler(unit, sampler);
        bound_samplers_[unit] = sampler;
      }
    }
  }
  dirty_textures_ = dirty_samplers_ = 0;
}

// ---- Drawing ------------------------------------------------------------------------------

bool GlDevice::Prepare() {
  // First, because deleting can drop the current framebuffer or a bound texture from the records,
  // and the steps after it put things right.
  DrainDeletes();
  ApplyTargets();
  ApplyViewportAndScissor();
  ApplyRenderStates();
  ApplyTextures();
  return true;
}

void GlDevice::BackendDraw(const DrawCall& call) {
  bool fixed = !vertex_shader_ && !pixel_shader_;
  if (!fixed && (!vertex_shader_ || !pixel_shader_)) return;  // half fixed-function: not supported
  Prepare();
  if (!ApplyProgram(fixed)) return;
  VaoState* v = CurrentVao();
  GLuint up_buffer = 0;
  GLintptr up_offset = 0;
  if (call.up_vertices) {
    // Indices count from the start of the caller's array, so everything up to the highest vertex
    // is copied, including the part before min_index. With min_index 10 and 20 vertices that is
    // 30.
    UINT count = call.indexed ? call.min_index + call.num_vertices : call.vertex_count;
    up_offset = StreamData(&up_vertices_, &up_vertex_capacity_, &up_vertex_cursor_, call.up_vertices,
                           size_t(count) * call.up_stride);
    // Read after StreamData, which may have replaced the buffer.
    up_buffer = up_vertices_;
  }
  ApplyStreams(*v, call, up_buffer, up_offset);
  GLenum mode = GlPrimitive(call.type);
  if (!call.indexed) {
    // For vertices passed by pointer the position in the stream buffer is already in the binding's
    // offset, so drawing starts at 0.
    glDrawArrays(mode, call.up_vertices ? 0 : GLint(call.start), GLsizei(call.vertex_count));
    return;
  }
  GLuint ib = 0;
  GLintptr index_offset = 0;
  GLenum index_type = GL_UNSIGNED_SHORT;
  if (call.up_indices) {
    uint32_t size = call.up_index_format == D3DFMT_INDEX32 ? 4 : 2;
    index_type = size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    index_offset = StreamData(&up_indices_, &up_index_capacity_, &up_index_cursor_, call.up_indices,
                              size_t(call.vertex_count) * size);
    ib = up_indices_;
  } else {
    detail::BufferStore& s = indices_->store();
    UploadBuffer(s);
    ib = s.gl.name;
    bool wide = s.index_format == D3DFMT_INDEX32;
    index_type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // GL wants a byte offset where Direct3D gives an index position: start 300 with 32-bit indices
    // is byte 1200.
    index_offset = GLintptr(call.start) * (wide ? 4 : 2);
  }
  // The index buffer belongs to the vertex array, which ApplyStreams has already bound, so the
  // record is kept in it too.
  if (ib != v->ib) {
    glVertexArrayElementBuffer(v->vao, ib);
    v->ib = ib;
  }
  const void* offset = reinterpret_cast<const void*>(index_offset);
  if (call.instances > 1)
    glDrawElementsInstancedBaseVertex(mode, GLsizei(call.vertex_count), index_type, offset,
                                      GLsizei(call.instances), call.base_vertex);
  else
    glDrawElementsBaseVertex(mode, GLsizei(call.vertex_count), index_type, offset, call.base_vertex);
}

void GlDevice::BackendClear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                            DWORD stencil) {
  DrainDeletes();
  ApplyTargets();
  float c[4];
  ColourFloats(colour, c);
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    mask |= GL_COLOR_BUFFER_BIT;
    // GL clears obey the write masks and Direct3D's do not, so the masks are opened for each part
    // being cleared. The dirty bits set at the end make the next draw put the real states back.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0], c[1], c[2], c[3]);
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    mask |= GL_DEPTH_BUFFER_BIT;
    glDepthMask(GL_TRUE);
    glClearDepthf(z);
  }
  if (flags & D3DCLEAR_STENCIL) {
    mask |= GL_STENCIL_BUFFER_BIT;
    glStencilMask(0xFF);
    glClearStencil(GLint(stencil & 0xFF));
  }
  // Direct3D limits a clear to the viewport, which GL ignores when clearing. The scissor rectangle
  // does that job, cut down further by the device's own scissor when that test is on.
  glEnable(GL_SCISSOR_TEST);
  RECT vp{int32_t(viewport_.X), int32_t(viewport_.Y), int32_t(viewport_.X + viewport_.Width),
          int32_t(viewport_.Y + viewport_.Height)};
  if (render_states_[D3DRS_SCISSORTESTENABLE]) {
    vp.left = std::max(vp.left, scissor_.left), vp.top = std::max(vp.top, scissor_.top);
    vp.right = std::min(vp.right, scissor_.right), vp.bottom = std::min(vp.bottom, scissor_.bottom);
  }
  auto clear_rect = [&](RECT r) {
    r.left = std::max(r.left, vp.left), r.top = std::max(r.top, vp.top);
    r.right = std::min(r.right, vp.right), r.bottom = std::min(r.bottom, vp.bottom);
    // Rectangles that fall outside the viewport are dropped. With a 640x480 viewport, a rectangle
    // from (600, 400) to (700, 500) clears 40 by 80 pixels.
    if (r.left >= r.right || r.top >= r.bottom) return;
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(mask);
  };
  if (count == 0)
    clear_rect(vp);
  else
    for (DWORD i = 0; i < count; ++i) clear_rect(rects[i]);
  dirty_ |= kDirtyScissor | kDirtyRaster | kDirtyDepth | kDirtyStencil;
}

HRESULT GlDevice::BackendPresent() {
  DrainDeletes();
  detail::ImageStore& back = back_buffer_->store();
  GLuint back_fbo = FramebufferFor(&back_buffer_, 1, nullptr);
  // Blits obey the scissor test, so one left on would cut the presented picture.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  dirty_ |= kDirtyRaster | kDirtyScissor;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  GLint w = GLint(back.width), h = GLint(back.height);
  if (back.multisample > D3DMULTISAMPLE_NONMASKABLE) {
    // Resolve into the front picture, then show that.
    GLuint front_fbo = 0;
    glCreateFramebuffers(1, &front_fbo);
    glNamedFramebufferTexture(front_fbo, GL_COLOR_ATTACHMENT0, front_->gl.name, 0);
    // A multisampled source cannot be scaled in a blit, so this step keeps the size, and the next
    // one stretches and flips.
    glBlitNamedFramebuffer(back_fbo, front_fbo, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The target's vertical range is given from bottom to top, which turns the rows over. Linear
    // filtering is used only if the window and the back buffer differ in size.
    glBlitNamedFramebuffer(front_fbo, 0, 0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                           dw == w && dh == h ? GL_NEAREST : GL_LINEAR);
    glDeleteFramebuffers(1, &front_fbo);
  } else {
    // Rows are stored top-down; the window's first row is its bottom one.
    glBlitNamedFramebuffer(back_fbo, 0, 0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                           dw == w && dh == h ? GL_NEAREST : GL_LINEAR);
    std::swap(back.gl, front_->gl);  // the presented picture becomes the front one
    // The back buffer now has another texture, so its framebuffer must be looked up again; the one
    // made for the old texture stays cached and serves again after the next swap.
    dirty_ |= kDirtyTargets;
    current_fbo_ = ~0u;
  }
  SDL_GL_SwapWindow(window_);
  return D3D_OK;
}

HRESULT GlDevice::BackendReset(const D3DPRESENT_PARAMETERS& params) {
  // The defaults are written back through the reference, as in Create, so that BackendAfterReset
  // and the caller see the final size and format.
  D3DPRESENT_PARAMETERS& p = const_cast<D3DPRESENT_PARAMETERS&>(params);
  SDL_SetWindowFullscreen(window_, p.Windowed ? 0 : SDL_WINDOW_FULLSCREEN);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  if (!p.BackBufferWidth) p.BackBufferWidth = UINT(std::max(dw, 1));
  if (!p.BackBufferHeight) p.BackBufferHeight = UINT(std::max(dh, 1));
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  current_fbo_ = ~0u;
  return D3D_OK;
}

// ---- Copies ---------------------------------------------------------------------------------

namespace {
void ReadPixels(GLuint fbo, GLint w, GLint h, D3DFORMAT format, std::vector<uint8_t>* out) {
  GlFormat g = LookUp(format);
  // Sized without gaps between rows, which matches the pack alignment of 1 set in InitGl. Rows
  // come out top first, so nothing is turned over.
  out->assign(LevelBytes(format, uint32_t(w), uint32_t(h)), 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glReadPixels(0, 0, w, h, g.format, g.type, out->data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}
}  // namespace

HRESULT GlDevice::BackendReadTarget(Surface& source, Surface& dest) {
  // The bytes are moved as they are, without conversion, so both surfaces must have the same
  // format.
  if (source.store().format != dest.store().format) return D3DERR_INVALIDCALL;
  DrainDeletes();
  Surface* list[1] = {&source};
  GLuint fbo = FramebufferFor(list, 1, nullptr);
  std::vector<uint8_t> pixels;
  ReadPixels(fbo, GLint(source.Width()), GLint(source.Height()), source.store().format, &pixels);
  detail::ImageStore& d = dest.store();
  std::lock_guard<std::mutex> lock(d.mutex);
  // The new pixels replace the destination's stored copy as a whole, under its lock.
  d.cpu[dest.sub()] = std::move(pixels);
  return D3D_OK;
}

HRESULT GlDevice::BackendReadFront(Surface& dest) {
  if (dest.Width() != front_->width || dest.Height() != front_->height) return D3DERR_INVALIDCALL;
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, front_->gl.name, 0);
  glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
  std::vector<uint8_t> pixels;
  ReadPixels(fbo, GLint(front_->width), GLint(front_->height), D3DFMT_A8R8G8B8, &pixels);
  glDeleteFramebuffers(1, &fbo);
  // The front picture counts as opaque, so the alpha left by drawing is overwritten with 255.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  detail::ImageStore& d = dest.store();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.cpu[dest.sub()] = std::move(pixels);
  return D3D_OK;
}

HRESULT GlDevice::BackendStretchRect(Surface& source, const RECT& sr, Surface& dest, const RECT& dr,
                                     D3DTEXTUREFILTERTYPE filter) {
  DrainDeletes();
  bool depth = GetFormatInfo(source.store().format).depth;
  // Colour and depth cannot be copied into each other.
  if (depth != GetFormatInfo(dest.store().format).depth) return D3DERR_INVALIDCALL;
  Surface* s[1] = {&source};
  Surface* d[1] = {&dest};
  // A depth surface has to be attached at the depth point, so it is passed as the depth argument
  // with no colour targets at all.
  GLuint read = depth ? FramebufferFor(nullptr, 0, &source) : FramebufferFor(s, 1, nullptr);
  GLuint draw = depth ? FramebufferFor(nullptr, 0, &dest) : FramebufferFor(d, 1, nullptr);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  dirty_ |= kDirtyRaster | kDirtyScissor | kDirtyDepth;
  GLbitfield mask =
      depth ? GL_DEPTH_BUFFER_BIT | (GetFormatInfo(dest.store().format).stencil ? GL_STENCIL_BUFFER_BIT : 0)
            : GL_COLOR_BUFFER_BIT;
  // GL allows only nearest filtering for depth and stencil, so a request for linear is not
  // followed there.
  glBlitNamedFramebuffer(read, draw, sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right,
                         dr.bottom, mask, filter == D3DTEXF_LINEAR && !depth ? GL_LINEAR : GL_NEAREST);
  return D3D_OK;
}

HRESULT GlDevice::BackendColorFill(Surface& surface, const RECT& r, D3DCOLOR colour) {
  DrainDeletes();
  Surface* list[1] = {&surface};
  GLuint fbo = FramebufferFor(list, 1, nullptr);
  float c[4];
  ColourFloats(colour, c);
  // The clear below takes no rectangle of its own; the scissor confines it to the one asked for.
  // The surface need not be the current target, because the clear names its framebuffer directly.
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearNamedFramebufferfv(fbo, GL_COLOR, 0, c);
  dirty_ |= kDirtyRaster | kDirtyScissor;
  return D3D_OK;
}

}  // namespace platform::gfx
