#pragma once

#include <cstdint>

struct ViewRecord;

// The replay overlays over a view: the scrolling replay bars with the replay
// logo, and the bar of five replay control buttons. The control bar's state
// (shown, fade, selected button) is ReplayPlayback's BarShown, BarFade and
// SelectedButton; the button highlights are ReplayButtonFlash.

// What the bars look like at a time: strength d (0 draws nothing), the
// texture's scroll offset, the top band's bottom and the bottom band's top
// (pixels from the view's top) and the logo's alpha.
struct ReplayBarsLayout {
  float Strength;
  float Offset;
  float TopBottom;
  float BottomTop;
  uint32_t LogoAlpha;
};
ReplayBarsLayout LayoutReplayBars(float time, float endTime, bool ending, float viewHeight, float topMargin,
                                  float bottomMargin);

// One control button's rectangle (pixels from the view's corner) and its
// icon column in the button texture.
struct ReplayButtonRect {
  float X0, Y0, X1, Y1;
  int32_t Column;
};
ReplayButtonRect LayoutReplayControlButton(int32_t button, float viewWidth, float viewHeight, float fade,
                                           bool paused);

// Moves the highlights toward the selected button (a negative selection
// resets them and selects the middle button).
void StepReplayButtonHighlights(float dt);

void DrawReplayLetterbox(const ViewRecord& view);
void DrawReplayControlBar(const ViewRecord& view);
