#pragma once

#include <cstdint>

// Texture animations of the terrain materials: 16 records for the whole run.
// Each terrain material names one by index (0: none); every record makes two
// 2x4 texture matrices (u row and v row; (u, v) becomes
// (row1 . (u, v, 1, 0), row2 . (u, v, 1, 0))). A scenario load sets their
// settings from the .qad file.

constexpr int kTexAnimCount = 16;

struct TexAnim {
  char name1[64] = {};  // not used
  int32_t mode = 2;     // 0 scroll u, 1 scroll v, 2 rotate about the centre, 3 flip-book
  int32_t setting1 = 0;
  int32_t targets = 0;    // bit 0 writes the first matrix, bit 1 the second
  int32_t period = 5000;  // ms per full cycle of the phase; 0: the phase stands
  int32_t tick = 0;       // ms between steps; 0: continuous
  int32_t steps = 8;      // steps per cycle when ticking
  int32_t setting7 = 0;
  int32_t setting8 = 100;
  int32_t columns = 4;  // flip-book grid
  int32_t rows = 4;
  float phase = 0;  // [0, 1)
  float tickTimer = 0;
  float stepTarget = 0;
  float stepRemainder = 0;
  char name2[68] = {};  // not used
  int32_t tail[4] = {1, 1, 0, 0};
  float matrix1[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  float matrix2[8] = {1, 0, 0, 0, 0, 1, 0, 0};
};

extern TexAnim TexAnims[kTexAnimCount];

// Sets the record to its defaults (the values above).
void InitTexAnim(TexAnim* anim);

// Advances records 1 to 15 by FrameTime (record 0 never animates); once per
// race frame, not during replay playback.
void UpdateTexAnims();
// Advances one record by dt seconds: steps at its tick (when ticking), moves
// its phase on by dt / period, at most to the step's end while ticking, and
// writes the matrices its targets name.
void UpdateTexAnim(TexAnim* anim, float dt);
