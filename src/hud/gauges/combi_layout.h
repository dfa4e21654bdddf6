#pragma once

#include <cstdint>

// The layout of the combined gauge, its speed-limit display and its nitro
// gauge, read from "stdstuff\tachos\combi.lua" once at start-up (after the
// gauge texture "stdstuff\tachos\combi.tga") and shared by every instance.
//
// Layout space: the positions and radii below are in the space of
// ReferenceRect, which is mapped onto a gauge's rectangle on screen, x and y
// each on their own. Angles are radians from straight up, clockwise on
// screen (the script gives degrees). Texture rectangles (u0, v0, u1, v1) are
// coordinates of the gauge texture; their defaults are whole pixels of a
// 768 x 1024 picture. The order of a rectangle's coordinates says whether the
// picture lies along v (upright) or along u (turned).
//
// Values that the dials divide by are checked when the script is read: a
// value that would divide by zero, never end a loop or take the square root
// of a negative number keeps its default, with a log line naming the script.

// A texture or layout rectangle: x0 (u0), y0 (v0), x1 (u1), y1 (v1).
using LayoutRect = float[4];

// The speedometer (table Speed).
struct CombiSpeedLayout {
  float CenterPosition[2];
  float ErrorMul;                    // share of the needle's distance left after one second
  float MinAngle, MaxAngle;          // the needle's arc: speed 0 and where the scale starts to scroll
  float MinAngleDraw, MaxAngleDraw;  // where scale and numbers are drawn
  float StepSize;                    // speed units between two numbered marks
  float StepAngle;
  float BlendSize;   // half-width of the soft change from moving needle to moving scale
  int32_t Segments;  // scale quads per step
  float NeedleOuterRadius, NeedleInnerRadius;
  float ScaleOuterRadius, ScaleInnerRadius;
  float TextOuterRadius, TextOuterRadius2;  // circles the step and intermediate numbers touch
  float TextSize, TextSpacing;
  uint32_t TextColor;
  int32_t TextSubSteps;  // intermediate numbers between two step numbers
  float TextSize2, TextSpacing2;
  uint32_t TextColor2;
  LayoutRect MaskCoords, MaskPosition;
  LayoutRect NeedleCoords;
  LayoutRect ScaleCoords[3];  // the cap below 0, the piece of one step, (unused)
  LayoutRect DigitsCoords[10], DigitsCoords2[10];
};

// The speed-limit display (table SpeedMarker).
struct CombiMarkerLayout {
  float ElementPosRel[2];  // centre as fractions of the view's safe rectangle
  float ElementWidth, ElementHeight;
  float MinAngleDraw, MaxAngleDraw;
  float BgAlphaPercentage, NeedleAlphaPercentage, ScaleAlphaPercentage, TextAlphaPercentage;  // fractions
  float MarkerSpeed;          // speed units per second
  float MarkerTurnSpeed;      // radians per second
  float MarkerTurnBlendArea;  // speed units
  float MarkerMinAngle, MarkerMaxAngle;
  float MarkerOuterRadius, MarkerInnerRadius;
  float MarkerFadeInTime, MarkerFadeOutTime;
  float SplineBaseFadeInOffset;
  float SplineBaseMaxDist;  // squared, world units
  float MarkerInterval;     // seconds of one pulse
  uint32_t MarkerColor1, MarkerColor2;
  float TextSize, TextSpacing;
  uint32_t TextColor;  // 0: the limit is not written
  LayoutRect BgCoords, BgPosition;
  LayoutRect MaskCoords, MaskPosition;
  LayoutRect MarkerCoords;
  LayoutRect DigitsCoords[10];
};

// The nitro gauge (table Nitro).
struct CombiNitroLayout {
  float CenterPosition[2];
  float ErrorMul;
  float MinAngle, MaxAngle;  // empty ("E") and full ("F")
  int32_t Segments;          // quads per scale piece
  float NeedleOuterRadius, NeedleInnerRadius;
  float ScaleOuterRadius, ScaleInnerRadius;
  float TextOuterRadius, TextSize;
  uint32_t TextColor;
  LayoutRect MaskCoords, MaskPosition;
  LayoutRect NeedleCoords;
  LayoutRect ScaleCoords[3];  // before empty, the repeated piece, after full
  LayoutRect CharECoords, CharFCoords;
  LayoutRect OverlayCoords, OverlayPosition;
  // Derived from NumSteps (which is not kept): 1 / NumSteps and the angle of
  // one repeated piece, (MaxAngle - MinAngle) / NumSteps.
  float StepFraction, StepAngle;
};

// The rev counter (table Touring).
struct CombiRevLayout {
  float CenterPosition[2];
  float NeedleErrMul, ScaleErrMul;
  float MinAngle, MaxAngle;  // the needle's arc: high revs, low revs
  float MinAngleDraw, MaxAngleDraw;
  float StepSize;   // rpm between two numbered marks
  float StepAngle;  // negative: the revs rise anticlockwise
  int32_t Segments;
  float NeedleOuterRadius, NeedleInnerRadius;
  float ScaleOuterRadius, ScaleInnerRadius;
  uint32_t ScaleColor, ScaleColor2, ScaleColor3;  // below the yellow line, to the red line, beyond
  float YelloLineRelative, YelloLineRoundTo, YelloLineOffset;
  float RedLineRelative, RedLineRoundTo, RedLineOffset;
  float TextOuterRadius, TextSize, TextSpacing;
  uint32_t TextColor, TextColor2, TextColor3;
  LayoutRect MaskCoords, MaskPosition;
  LayoutRect NeedleCoords;
  LayoutRect ScaleCoords[3];  // (unused), the piece of one step, the cap below 0 rpm
  LayoutRect DigitsCoords[10];
  LayoutRect OverlayCoords, OverlayPosition;
};

// The gear display (table Gear).
struct CombiGearLayout {
  float CenterPosition[2];
  float BlendTime;      // the glyph shrinks from TextSize2 to TextSize after a change
  float BlendTimeHint;  // the shift hint's colour builds up or dies away
  float TextSize, TextSize2;
  uint32_t TextColor, TextColorN, TextColorHint, TextColorR;
  LayoutRect DigitsCoords[10];
  LayoutRect CharNCoords, CharRCoords;
};

struct CombiLayoutRecord {
  CombiLayoutRecord();

  float ReferenceRect[4];
  float ElementWidth, ElementHeight;  // the gauge on screen, HUD units
  LayoutRect BgCoords, BgPosition;
  CombiSpeedLayout Speed;
  CombiMarkerLayout SpeedMarker;
  CombiNitroLayout Nitro;
  CombiRevLayout Touring;
  CombiGearLayout Gear;
  // The speed-limit display's two sounds (table Sounds): the WAV files and
  // when they start within the fade-in and the fade-out.
  char SoundBlendIn[256];
  char SoundBlendOut[256];
  float SoundBlendInStart, SoundBlendOutStart;
};
extern CombiLayoutRecord CombiLayout;
