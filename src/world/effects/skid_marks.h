#pragma once

// Skid marks: the tyre tracks the cars leave on the ground. None are laid
// yet, so there is nothing to draw; the level renderer already calls the
// drawing in its place (pass 0 of a normal view, before the cars).
// `otherView` is set for every view but the first of a frame.
void DrawSkidMarks(bool otherView);
