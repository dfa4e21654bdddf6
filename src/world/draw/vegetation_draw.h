#pragma once

#include <cstdint>

// Drawing the vegetation: tree models (trunk meshes and camera-facing leaf
// cards from the shared vegetation buffers, three detail levels by distance
// in units of the tree's size) and impostor trees (instanced, three level
// rows by distance). The object list calls these between BeginModelDrawing
// and EndModelDrawing; they share the model drawing's state cache.
//
// Rotations map a tree-space column vector to world space (as DrawModel's).

// The trunk of a tree of type `treeType` (a tree model slot). False when
// the tree is not drawn at all in this view (culled, or beyond the view's
// first fade band), true otherwise, also when there is nothing to draw (far
// within the band, no texture, an empty level). `leafVariant` shades it.
bool DrawTreeModel(const float* rotation, float x, float y, float z, float scale, int treeType,
                   int leafVariant);
// After the trunks of a pass: the texture wrap they switched on goes off.
void EndTreeModels();
// The leaf cards of the same tree (pass 0). Returns the card triangles
// drawn.
int DrawTreeImpostorRow(int treeType, const float* rotation, float x, float y, float z, float scale,
                        int variant);
// The object list drew something else: the next leaf cards set their state
// again.
void ForgetLeafCardState();
// The level row an impostor placement is drawn with, or -1 (culled, beyond
// 15360 units, or no groups at that level).
int DrawTreeImpostor(const float* rotation, int impostorType, float x, float y, float z, float scale);
// Draws `count` instances of one level row of an impostor type; their 3x4
// matrices stand in this frame's instance records from `first` (counted
// from the records locked last).
void DrawVegetationBatch(int impostorType, int row, int first, int count);

// The sideways lean of the leaf cards of a tree at (x, z) at time t:
// 0.075 sin(2 pi (frac(((x + z) / 100 + t) / 2 pi) - 0.5)) - 0.0375, the sine
// as its Taylor polynomial to the ninth power.
float LeafSway(float x, float z, float t);
// The Taylor polynomial of sin to the ninth power.
float SineNinthOrder(float a);
