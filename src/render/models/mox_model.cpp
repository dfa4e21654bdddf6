#include "render/models/mox_model.h"

#include "frame/math3d.h"
#include "render/textures.h"

MoxModel* ModelTable[kModelTableSize] = {};
MoxModel* AltModelTable[kModelTableSize] = {};
CollBase* ModelHullTable[kModelTableSize] = {};
int32_t ModelCount = 0;

void TransformNodeHierarchy(MoxModel* model, const float* parent, int node, const NodeControl* controls) {
  // Siblings in a loop, children by recursion: the loader bounds the nesting
  // depth, while a sibling chain may be as long as the node table.
  while (node >= 0 && node < model->NodeCount) {
    MoxNode& n = model->Nodes[node];
    const float* local = n.Local;
    float turned[16];
    if (controls && ControlKind(n) != 0) {
      const NodeControl& c = controls[node];
      if (c.Angles[0] != 0.0f || c.Angles[1] != 0.0f || c.Angles[2] != 0.0f) {
        float r[16];
        MatrixFromEuler4(r, c.Angles[0], c.Angles[1], c.Angles[2]);
        MulMatrix4(n.Local, r, turned);  // the rotation applied first
        local = turned;
      }
    }
    MulMatrix4(parent, local, n.World);
    n.WorldPosition[0] = n.World[12];
    n.WorldPosition[1] = n.World[13];
    n.WorldPosition[2] = n.World[14];
    if (n.FirstChild >= 0) TransformNodeHierarchy(model, n.World, n.FirstChild, controls);
    node = n.NextSibling;
  }
}

void ReleaseMoxModel(MoxModel* model) {
  if (!model) return;
  for (int32_t i = 0; i < model->MaterialCount && model->Materials; ++i)
    for (gfx::Texture*& t : model->Materials[i].Texture) ReleaseTexture(t);
  ReleaseTexture(model->DirtTexture);
  ReleaseTexture(model->ScratchTexture);
  gfx::SafeRelease(model->VertexBuffer);
  gfx::SafeRelease(model->DamageStream);
  gfx::SafeRelease(model->PoseStreams[0]);
  gfx::SafeRelease(model->PoseStreams[1]);
  gfx::SafeRelease(model->IndexBuffer);
  delete model;  // the arrays go with it
}
