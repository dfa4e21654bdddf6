#pragma once

#include "gui/element.h"

// The standard screen background of the front end and the decorations
// dialogs put on it. The screen area is 1280 x 720 units.

// Lays a background under a dialog: unless a race is loaded (and the
// backdrop is not forced), the full-screen picture; while a race is loaded,
// black bars over what the display shows outside the 1280 x 720 area; then
// the cross pattern (circling while no race is loaded), the top and bottom
// bars and the title.
class FE_BackGround : public QorGui::Element {
 public:
  struct Params {
    const char* title = nullptr;  // a text or a reference "[n]"; null: none
    uint8_t forceBackdrop = 0;
  };
  // Created as the dialog's first child, so everything else lies on top.
  static FE_BackGround* Create(QorGui::Element* dialog, const Params& params);

 private:
  FE_BackGround(QorGui::Element* dialog, const Params& params);
};

// One picture piece of a dialog's decoration: where it goes, the part of the
// decoration picture it shows, and when and how long it grows in.
struct DecorPiece {
  float x, y;
  float width, height;
  float left, top, right, bottom;  // texture rectangle
  float delay;
  float length;
};

// A 580 x 420 half-transparent backdrop picture that fades in over a second.
QorGui::Element* FE_AddDecorBackdrop(QorGui::Element* parent, float x, float y, const char* pictureFile);
// One image per piece, each growing upward, eased, after its delay.
void FE_AddDecorPieces(QorGui::Element* parent, const char* pictureFile, const DecorPiece* pieces, int count);
