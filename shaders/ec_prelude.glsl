// Prelude of every program of the graphics layer (added before the program's
// own text; do not include it yourself).
//
// Vertex inputs: element usage and usage index of the vertex declaration
// choose the location, e.g. `layout(location = EC_TEXCOORD1) in vec2 uv1;`.
// D3DCOLOR elements arrive as (r, g, b, a) in 0..1, UBYTE4 as 0..255 floats.
#define EC_POSITION0 0
#define EC_BLENDWEIGHT0 1
#define EC_TANGENT0 1
#define EC_BLENDINDICES0 2
#define EC_NORMAL1 2
#define EC_NORMAL0 3
#define EC_PSIZE0 4
#define EC_FOG0 4
#define EC_COLOR0 5
#define EC_COLOR1 6
#define EC_TEXCOORD0 7
#define EC_TEXCOORD1 8
#define EC_TEXCOORD2 9
#define EC_TEXCOORD3 10
#define EC_TEXCOORD4 11
#define EC_TEXCOORD5 12
#define EC_TEXCOORD6 13
#define EC_TEXCOORD7 14
#define EC_POSITION1 15

// Register files. Each stage has its own: vc/vb are the vertex stage's
// float and bool registers, pc/pb the pixel stage's. A program reads them by
// register number, e.g. `vc[20]` for c20 of a vertex program.
// Samplers are declared by the program itself with the names s0 ... s15 and
// the type that fits the bound texture: sampler2D, samplerCube, or
// sampler2DShadow for a depth texture (compared against the reference).
#ifdef EC_VERTEX_SHADER
uniform vec4 vc[256];
uniform bool vb[16];
uniform vec2 ec_HalfPixel;  // the layer's half-pixel offset, in clip units
#define main ec_program_main
#endif

#ifdef EC_PIXEL_SHADER
uniform vec4 pc[224];
uniform bool pb[16];
layout(location = 0) out vec4 oC0;  // colour output of render target 0
layout(location = 1) out vec4 oC1;
layout(location = 2) out vec4 oC2;
layout(location = 3) out vec4 oC3;
uniform int ec_AlphaFunc;   // D3DRS_ALPHAFUNC while alpha test is on, else 0
uniform int ec_AlphaRef;    // D3DRS_ALPHAREF, 0..255
uniform bool ec_PointSprite;
// Texture coordinate of a point sprite while D3DRS_POINTSPRITEENABLE is on
// (0,0 at the sprite's top-left), otherwise the coordinate passed in.
vec2 ec_SpriteCoord(vec2 uv) { return ec_PointSprite ? gl_PointCoord : uv; }
#define main ec_program_main
#endif
