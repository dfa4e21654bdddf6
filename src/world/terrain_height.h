#pragma once

// The loaded terrain's height at (x, z), world units: the triangle of the
// cell's draw groups that holds the point; `fallback` outside the grid or
// where no triangle does.
float GroundHeightAt(float x, float z, float fallback);
