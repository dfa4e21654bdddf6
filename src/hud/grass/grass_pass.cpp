/*
 * DrawGrass draws the grass of the current view in a single indexed call. It first picks one car
 * to bend the grass and a set of whole cells that fits the view's quad budget, then expands each
 * instance into four vertices in one of two dynamic buffers. Vertices carry only the foot, table
 * indices and colours; corner shapes, wind and the car's box go to the shader as constants.
 * GrassBuffers keeps the fill position between calls, so later draws append behind earlier ones.
 * The current view, its matrices and the shadow register must be set before the call.
 */
#include "hud/grass/grass_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/settings.h"
#include "frame/sort.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/grass_buffers.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/grass_file.h"

namespace {

constexpr int kGrassVertexDecl = 23;
constexpr int kGrassVertexShader = 24;
constexpr int kGrassPixelShader = 35;
// The stream source is bound with this stride, so it has to equal the size of GrassVertex; the
// assertion below enforces that.
constexpr uint32_t kGrassStride = 32;
constexpr float kPi = 3.14159265f;

// One grass vertex (declaration 23): the instance's foot, the corner data
// (type x 4 + corner, size index, wind index, 0), the lit and ambient colours.
struct GrassVertex {
  float Pos[3];
  uint8_t Corner[4];
  uint32_t Lit;
  uint32_t Ambient;
  // These are written as zero and fill the vertex up to 32 bytes.
  uint32_t Spare[2];
};
static_assert(sizeof(GrassVertex) == kGrassStride);

uint32_t Widen(uint16_t c, uint32_t alpha) {
  // Each 5-bit channel moves to the top of its byte, so 31 becomes 248. Bit 15 is dropped here;
  // GrassLitColour reads it separately.
  return alpha << 24 | uint32_t((c >> 10) & 31) << 19 | uint32_t((c >> 5) & 31) << 11 | uint32_t(c & 31) << 3;
}

float Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The camera's cell coordinate along one axis (the grid line nearest to it),
// held far outside any grid for cameras far away.
int32_t CameraCell(float c, int32_t cells) {
  const double v = std::floor(double(c) / kGrassCellSize + double(cells / 2) + 0.5);
  // Written this way the test also catches NaN, and both limits apply before the conversion to
  // int, which would be undefined for values out of range.
  if (!(v > -1e6)) return -1000000;
  return v > 1e6 ? 1000000 : int32_t(v);
}

// The ground-plane bounds of a view: its forward direction and the two
// frustum edges that bound it left and right; false when the view is
// degenerate for culling (looking straight up or down, an edge parallel to
// the vertical, a bound pointing backwards).
struct GroundBounds {
  float f[2];  // x, z
  // These are unit directions on the ground, meaningful only after ViewGroundBounds has returned
  // true.
  float left[2], right[2];
};

bool Ground(const float* v, float out[2]) {
  const float len = std::sqrt(v[0] * v[0] + v[2] * v[2]);
  // A vector that is almost vertical has no usable ground direction; the negated test rejects NaN
  // as well.
  if (!(len > 0.001f)) return false;
  out[0] = v[0] / len;
  out[1] = v[2] / len;
  return true;
}

void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool ViewGroundBounds(const ViewRecord& view, GroundBounds* b) {
  const float forward[3] = {view.CamRot[2], view.CamRot[5], view.CamRot[8]};
  if (!Ground(forward, b->f)) return false;
  const float* left = view.SidePlanes[0];
  const float* right = view.SidePlanes[1];
  const float* top = view.SidePlanes[2];
  const float* bottom = view.SidePlanes[3];
  // Top-left, top-right, bottom-right, bottom-left.
  const float* pairs[4][2] = {{top, left}, {right, top}, {bottom, right}, {left, bottom}};
  // An edge counts as left only if its sine is below 0.1, and as right only if it is above -0.1.
  // If all four edges lie clearly to one side, one bound stays unset and the view is not culled.
  float low = 0.1f, high = -0.1f;
  bool haveLow = false, haveHigh = false;
  for (const auto& p : pairs) {
    float edge[3], e[2];
    Cross(p[0], p[1], edge);
    if (!Ground(edge, e)) return false;
    // This is the sine of the ground angle from the forward direction to the edge. With forward
    // (0, 1) it is simply the edge's x, so the lowest value is the leftmost edge.
    const float s = b->f[1] * e[0] - b->f[0] * e[1];
    if (s < low) {
      low = s;
      b->left[0] = e[0], b->left[1] = e[1];
      haveLow = true;
    }
    if (s > high) {
      high = s;
      b->right[0] = e[0], b->right[1] = e[1];
      haveHigh = true;
    }
  }
  if (!haveLow || !haveHigh) return false;
  // Both bounds must lie less than 90 degrees from the forward direction.
  return b->left[0] * b->f[0] + b->left[1] * b->f[1] > 0 && b->right[0] * b->f[0] + b->right[1] * b->f[1] > 0;
}

// The cell stays when its corner furthest along d lies beyond `limit`.
bool CellBeyond(int32_t column, int32_t row, const float* c, const float* d, float limit) {
  // Taking the next grid line where d is positive selects the corner furthest along d. If even
  // that corner is not past the limit, no part of the cell is.
  const int32_t x = column - Grass.GridWidth / 2 + (d[0] > 0 ? 1 : 0);
  const int32_t z = row - Grass.GridHeight / 2 + (d[1] > 0 ? 1 : 0);
  const float cx = float(x) * kGrassCellSize - c[0], cz = float(z) * kGrassCellSize - c[2];
  return cx * d[0] + cz * d[1] > limit;
}

}  // namespace

uint32_t GrassAmbientColour(uint16_t ambient) {
  return Widen(ambient, 0);
}

uint32_t GrassLitColour(uint16_t lit, uint16_t ambient, bool shadows) {
  const uint32_t colour = Widen(lit, 255);
  // With shadows on, the stored shade bits are ignored and the colour stays at full strength.
  if (shadows) return colour;
  // The lit colour's top bit counts 2 and the ambient colour's counts 1. A channel of 248 stays
  // 248 for k 0, becomes 165 for k 1 and 83 for k 2; k 3 gives black.
  const int k = 2 * (lit >> 15) + (ambient >> 15);
  if (k == 0) return colour;
  if (k == 3) return 0xFF000000u;
  const float m = k == 1 ? 2.0f / 3.0f : 1.0f / 3.0f;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= uint32_t(std::floor(float((colour >> shift) & 255) * m + 0.5f)) << shift;
  return out;
}

int GrassBendingCar(const ViewRecord& view, const float* camera) {
  if (CarCount <= 0) return -1;
  const int count = std::min(CarCount, kCarSlots);
  // An invalid watched index falls back to car 0, which exists because an empty list has already
  // returned.
  const int watched = view.WatchedCar >= 0 && view.WatchedCar < count ? view.WatchedCar : 0;
  const float d0 = Distance(camera, CarArray[watched].Pos) - 50;
  // Another car must be at least 50 units closer to the camera than the watched one, and within
  // 500. If the watched car is 400 away, one at 340 wins and one at 360 does not. With the watched
  // car nearer than 200 the limit is 0, so no other can win.
  float limit = d0 < 150 ? 0 : std::min(d0, 500.0f);
  int bend = watched;
  for (int i = 0; i < count; ++i) {
    if (i == watched) continue;
    const float d = Distance(camera, CarArray[i].Pos);
    if (d < limit) {
      bend = i;
      // Lowering the limit makes the nearest of the qualifying cars win.
      limit = d;
    }
  }
  return bend;
}

int32_t GrassViewBudget() {
  const int32_t budget = GrassBuffers.QuadBudget;
  if (!RaceInfo.SplitScreen) return budget;
  return CarCount > 2 ? budget / 2 : 3 * budget / 16;
}

void PickGrassCells(const ViewRecord& view, GrassCellPick* pick) {
  pick->Count = 0;
  pick->Quads = 0;
  const GrassRecord& g = Grass;
  const float* c = view.CamPos;
  const int32_t range = GrassDetail > 4 ? 6 : 4;
  const int32_t cx = CameraCell(c[0], g.GridWidth), cz = CameraCell(c[2], g.GridHeight);
  // The range is counted from the nearest grid line, so 6 spans 12 columns and at most 12 x 12 =
  // 144 cells. The pairs array must hold that many. Outside the grid the ranges come out empty.
  const int32_t x0 = std::max(cx - range, 0), x1 = std::min(cx + range, g.GridWidth);
  const int32_t z0 = std::max(cz - range, 0), z1 = std::min(cz + range, g.GridHeight);

  GroundBounds b{};
  const bool cull = ViewGroundBounds(view, &b);
  // These are the bounds turned a quarter turn toward the inside of the view. With forward (0, 1),
  // a left bound of (-0.7, 0.7) gives (0.7, 0.7), which points right.
  const float leftIn[2] = {b.left[1], -b.left[0]};
  const float rightIn[2] = {-b.right[1], b.right[0]};

  SortPair pairs[kGrassMaxCandidates];
  int count = 0;
  for (int32_t row = z0; row < z1; ++row) {
    for (int32_t column = x0; column < x1; ++column) {
      const int32_t cell = row * g.GridWidth + column;
      if (g.Cells[cell].Count == 0) continue;
      // A cell must reach past the projection distance in front and lie partly inside both side
      // bounds. If no bounds were found, every non-empty cell in range stays a candidate.
      if (cull && (!CellBeyond(column, row, c, b.f, view.ProjDist) ||
                   !CellBeyond(column, row, c, leftIn, 0) || !CellBeyond(column, row, c, rightIn, 0)))
        continue;
      const float mx = float(column - g.GridWidth / 2) * kGrassCellSize + 128 - c[0];
      const float mz = float(row - g.GridHeight / 2) * kGrassCellSize + 128 - c[2];
      // The key is the squared ground distance from the camera to a point within the cell; height
      // plays no part.
      pairs[count++] = SortPair{int32_t(std::floor(mx * mx + mz * mz)), cell};
    }
  }
  HeapSortPairs(pairs, count);

  const int64_t budget = GrassViewBudget();
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t n = g.Cells[pairs[i].value].Count;
    // Cells are taken whole, and the first that does not fit ends the search. With a budget of
    // 1000 and cells of 600, 300, 200 and 50 in sorted order, the first two are taken and the last
    // is not tried.
    if (sum + n > budget) break;
    sum += n;
    pick->Cells[pick->Count++] = pairs[i].value;
  }
  pick->Quads = int32_t(sum);
}

void DrawGrass() {
  GrassBuffersRecord& buffers = GrassBuffers;
  const GrassRecord& g = Grass;
  if (!DeviceD3D || !CurrentView || !buffers.Buffers[0] || !buffers.Buffers[1] || !g.Cells ||
      g.GridWidth <= 0 || g.GridHeight <= 0)
    return;
  gfx::Device* d = DeviceD3D;
  const ViewRecord& view = *CurrentView;
  const float* camera = view.CamPos;
  const float forward[3] = {view.CamRot[2], view.CamRot[5], view.CamRot[8]};

  // 1. to 5. The bending car and the cells.
  const int bend = GrassBendingCar(view, camera);
  GrassCellPick pick;
  PickGrassCells(view, &pick);
  const int32_t quads = pick.Quads;
  // Leaving here keeps the buffers and the device state untouched when nothing is visible.
  if (quads <= 0) return;

  // 6. The wind.
  const float t = ReplayMode ? ReplayTime : RaceClock;
  float wind[16][4];
  for (int i = 0; i < 16; ++i) {
    // The sixteen entries are 22.5 degrees apart on a circle of radius 0.05 and turn together with
    // the clock. Instances with different wind indices therefore sway out of step.
    const float theta = float(i) * kPi / 8 + t;
    wind[i][0] = 0.05f * std::sin(theta);
    wind[i][1] = 0.05f * std::cos(theta);
    wind[i][2] = wind[i][3] = 0;
  }

  // 7. Append to the current buffer while the quads fit, else take the other
  // one from its start.
  if (buffers.FillPosition + quads > buffers.QuadBudget) {
    buffers.Current ^= 1;
    buffers.FillPosition = 0;
  }
  gfx::VertexBuffer* vb = buffers.Buffers[buffers.Current];
  void* data = nullptr;
  // Discarding hands out fresh memory when a buffer is restarted. The other flag promises not to
  // touch vertices already written, which the GPU may still be reading, so writing must begin at
  // FillPosition.
  const gfx::DWORD lockFlags = buffers.FillPosition == 0 ? gfx::D3DLOCK_DISCARD : gfx::D3DLOCK_NOOVERWRITE;
  if (FAILED(vb->Lock(0, 0, &data, lockFlags)) || !data) return;

  // 8. Sizes 0.5 to 2.0 with more than four types, else 0.75 to 1.5; the
  // quads shrink away between the near and far distance.
  const float nearDist = GrassDetail > 4 ? 940.0f : 640.0f, farDist = GrassDetail > 4 ? 1280.0f : 895.0f;
  const bool manyTypes = g.TypeCount > 4;
  // The first two values form a line over distance that is 1 at the near distance and 0 at the far
  // one: with 940 and 1280, a distance of 1110 gives 0.5. The last two are step and base for size
  // index 0 to 15, so 0.5 + 15 x 0.1 = 2.0.
  const float scaleMod[4] = {1 / (nearDist - farDist), -farDist / (nearDist - farDist),
                             manyTypes ? 0.1f : 0.05f, manyTypes ? 0.5f : 0.75f};

  // 9. The vertices.
  gfx::BOOL shadowsRegister = 0;
  // The setting is read back from the device, so the vertex colours and the shader variant chosen
  // below agree with what is currently bound.
  d->GetPixelShaderConstantB(1, &shadowsRegister, 1);
  const bool shadows = shadowsRegister != 0;
  auto* out = static_cast<GrassVertex*>(data) + size_t(buffers.FillPosition) * 4;
  for (int i = 0; i < pick.Count; ++i) {
    const GrassCell& cell = g.Cells[pick.Cells[i]];
    const GrassInstance* in = g.Instances + cell.First;
    for (int32_t k = 0; k < cell.Count; ++k, ++in, out += 4) {
      // The vertex is built in a local copy, so the locked memory is only written and not read
      // back.
      GrassVertex v;
      std::memcpy(v.Pos, in->Pos, sizeof v.Pos);
      v.Corner[0] = uint8_t(in->Type * 4);
      v.Corner[1] = uint8_t(in->SizeIndex & 15);
      v.Corner[2] = in->WindIndex;
      v.Corner[3] = 0;
      v.Lit = GrassLitColour(in->LitColour, in->AmbientColour, shadows);
      v.Ambient = GrassAmbientColour(in->AmbientColour);
      v.Spare[0] = v.Spare[1] = 0;
      for (uint8_t corner = 0; corner < 4; ++corner) {
        out[corner] = v;
        // The sum indexes the corner table set below: type 3 with corner 2 gives entry 14.
        out[corner].Corner[0] = uint8_t(v.Corner[0] + corner);
      }
    }
  }
  vb->Unlock();

  // 10. Constants and states.
  d->SetStreamSource(0, vb, 0, kGrassStride);
  d->SetVertexDeclaration(VertexDecls[kGrassVertexDecl]);
  d->SetVertexShader(VertexShaders[kGrassVertexShader]);
  d->SetPixelShader(PixelShaders[kGrassPixelShader][shadows ? 0 : 1]);
  d->SetVertexShaderConstantF(20, ViewProjMatrixT, 4);
  const float cameraPos[4] = {camera[0], camera[1], camera[2], 0};
  d->SetVertexShaderConstantF(24, cameraPos, 1);
  // Adding this to a position gives its offset from a point 100 units behind the camera.
  const float behind[4] = {100 * forward[0] - camera[0], 100 * forward[1] - camera[1],
                           100 * forward[2] - camera[2], 0};
  d->SetVertexShaderConstantF(25, behind, 1);

  // Without a bending car both constants stay zero, but they are still sent, so no values from an
  // earlier draw remain.
  float carInv[3][4] = {}, clamp[4] = {0, 0, 0, 0};
  if (bend >= 0) {
    const AutoStruct& car = CarArray[bend];
    const float* m = car.Rot;  // world = m x local
    const float* box = car.Handling.LocalBox;
    // The local box need not be centred on the car's origin, so its centre is moved into world
    // space separately.
    const float centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    float wc[3];
    for (int r = 0; r < 3; ++r)
      wc[r] = car.Pos[r] + m[r * 3] * centre[0] + m[r * 3 + 1] * centre[1] + m[r * 3 + 2] * centre[2];
    for (int k = 0; k < 3; ++k) {
      // The inverse of a rotation is its transpose, so the columns of m become the rows here. The
      // fourth value shifts the origin so that the box centre maps to 0.
      const float axis[3] = {m[k], m[3 + k], m[6 + k]};
      carInv[k][0] = axis[0];
      carInv[k][1] = axis[1];
      carInv[k][2] = axis[2];
      carInv[k][3] = -(axis[0] * wc[0] + axis[1] * wc[1] + axis[2] * wc[2]);
    }
    // These are the half sizes of the box plus a margin on each axis. A box from -1 to 1 along the
    // first axis gives 1 + 4 = 5.
    clamp[0] = (box[3] - box[0]) / 2 + 4;
    clamp[1] = (box[4] - box[1]) / 2 + 10;
    clamp[2] = (box[5] - box[2]) / 2 + 2;
    clamp[3] = -0.2f;
  }
  d->SetVertexShaderConstantF(64, &carInv[0][0], 3);
  d->SetVertexShaderConstantF(67, clamp, 1);
  d->SetVertexShaderConstantF(68, scaleMod, 1);

  float types[64][4] = {};
  // Each type fills four of the 64 entries, so kGrassMaxTypes must not exceed 16.
  for (int j = 0; j < g.TypeCount && j < kGrassMaxTypes; ++j) {
    const GrassType& ty = g.Types[j];
    const float w = ty.Width / 2, h = ty.Height;
    // The order is bottom left, top left, top right, bottom right. The foot lies in the middle of
    // the lower edge, and V1 belongs to the ground.
    const float corners[4][4] = {
        {-w, 0, ty.U0, ty.V1}, {-w, h, ty.U0, ty.V0}, {w, h, ty.U1, ty.V0}, {w, 0, ty.U1, ty.V1}};
    std::memcpy(types[j * 4], corners, sizeof corners);
  }
  d->SetVertexShaderConstantF(80, &types[0][0], 64);
  d->SetVertexShaderConstantF(144, &wind[0][0], 16);

  // The ambient light of the grass is fixed; the sun's comes from the scenario.
  const float grassAmb[4] = {2.0f, 2.0f, 2.0f, 2.0f};
  const float grassSun[4] = {GrsSunR * GrassSun, GrsSunG * GrassSun, GrsSunB * GrassSun, GrassSun};
  d->SetPixelShaderConstantF(10, grassAmb, 1);
  d->SetPixelShaderConstantF(11, grassSun, 1);

  for (gfx::D3DSAMPLERSTATETYPE a : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV, gfx::D3DSAMP_ADDRESSW})
    d->SetSamplerState(0, a, gfx::D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_POINT);
  // Alpha testing with depth writes cuts out the blades without blending, so the quads need no
  // back-to-front order.
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
  d->SetRenderState(gfx::D3DRS_ALPHAREF, 128);
  d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATEREQUAL);
  d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  const uint32_t srgb = SetSamplerSrgbMask(0x1);
  d->SetTexture(0, g.Textures[0]);
  d->SetIndices(QuadIndexBuffer);

  // 11. One draw of at most the quads the index buffer holds.
  const uint32_t drawn = uint32_t(std::min<int32_t>(quads, int32_t(kQuadIndexCount)));
  // The indices start at 0, and the base vertex moves them to this draw's part of the buffer. Each
  // quad has four vertices and two triangles.
  d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, buffers.FillPosition * 4, 0, drawn * 4, 0, drawn * 2);
  FrameTriangleCount += 2 * uint32_t(quads);
  // Advancing only after the draw lets the next one append directly behind these quads.
  buffers.FillPosition += quads;
  // Wrapping, the alpha test and the sRGB mask are put back here; the filters, shaders and other
  // states stay as set above.
  for (gfx::D3DSAMPLERSTATETYPE a : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV, gfx::D3DSAMP_ADDRESSW})
    d->SetSamplerState(0, a, gfx::D3DTADDRESS_WRAP);
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  SetSamplerSrgbMask(srgb);
}
