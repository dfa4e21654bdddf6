#pragma once

#include <cstdint>

#include "state/hud_list.h"

// The info panels of a race view: the top group (race position, lap time,
// damage; "stdstuff\info_top.lua" on "info_top.tga") in every view and the
// mission group at the bottom of the single view (damage against its limit,
// waypoints, time left, ramps, hits, tank explosions, damage caused;
// "stdstuff\info_btm.lua" on "info_btm.tga"). Each panel applies while the
// race or the objective asks for it; panels slide in and fade, and slide
// out when they stop applying.
//
// Reference units: every position in a panel is given in the panel's
// design frame, its reference rectangle. A reference point (u, v) of a panel
// drawn at origin (ox, oy) lands at (ox + tx u, oy + ty v) HUD units, with
// tx = scale x width / (x1 - x0) and ty = scale x height / (y1 - y0) of the
// reference rectangle; text sizes in reference units are multiplied by ty.

// One panel's layout (the label keys are the top group's, the icon keys the
// bottom group's).
struct InfoPanelLayout {
  float ReferenceRect[4] = {0, 0, 0, 0};
  float ElementWidth = 0, ElementHeight = 0;  // HUD units
  float OffsetDir[2] = {0, 0};                // from the previous shown panel to this one
  float BgCoords[4] = {0, 0, 0, 0};           // left u, top v, right u, bottom v
  float BgPosition[4] = {0, 0, 0, 0};         // reference units
  float TextPosition[2] = {0, 0};
  int32_t TextAlign = 0;
  float TextSize = 0;
  uint32_t TextColor = 0;
  float IconCoords[4] = {0, 0, 0, 0};
  float IconPosition[4] = {0, 0, 0, 0};
};

// A panel of an element: applies, its fade and its place relative to the
// element's top-left corner (HUD units).
struct InfoPanelState {
  uint8_t Shown = 0;
  float Blend = 0;
  float X = 0, Y = 0;
};

// ---- The top group ---------------------------------------------------------------------
enum : int { kInfoPosition, kInfoLapTime, kInfoDamage, kInfoTopPanels };

struct InfoTopLayoutRecord {
  float Offset[2] = {0, 0};
  InfoPanelLayout Panels[kInfoTopPanels];
  // Position: the car count "/N" and the position number over it.
  float NumCarsPosition[2] = {0, 0};
  int32_t NumCarsAlign = 2;
  float NumCarsSize = 20;
  uint32_t NumCarsColor = 0xFFFFFFFFu;
  float PosBlendTime = 0.5f;
  float PosOffset[2] = {0, 5};
  float PosSize1 = 30, PosSize2 = 40, PosSize3 = 40;
  uint32_t PosColor1 = 0xFFFFFFFFu, PosColor2 = 0xFF00FF00u, PosColor3 = 0xFFFF0000u;
  // LapTime.
  float TimePosition[2] = {0, 0};
  int32_t TimeAlign = 2;
  float TimeSize = 20;
  uint32_t TimeColor = 0xFFFFFFFFu, TimeColorBest = 0xFF00FF00u;
  float TimeHoldTime = 3, TimeHoldBestTime = 5, TimeBlendTime = 0.5f;
  // Damage.
  float DamPosition[2] = {0, 0};
  int32_t DamAlign = 2;
  float DamSize = 20;
  uint32_t DamColor = 0xFFFFFFFFu;
};
extern InfoTopLayoutRecord InfoTopLayout;

// The states of the lap time: 0 live, 1 a finished lap held, 2 fading out,
// 3 a best lap held, 4 fading out, 5 the live time fading in.
enum : int32_t {
  kTimeLive,
  kTimeHoldLap,
  kTimeFadeOut,
  kTimeHoldBest,
  kTimeFadeOutBest,
  kTimeFadeIn,
};

// The top group (kind 1). `Scale` sizes it in split screen.
class HUDElement_Info1 : public HUDElement {
 public:
  explicit HUDElement_Info1(float scale);
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  float Scale;
  InfoPanelState Panels[kInfoTopPanels];
  int32_t ShownPosition = 0, PreviousPosition = 0, CarsShown = 0;
  float PositionTimer = 0;
  float ShownTime = 0;
  int32_t TimeState = kTimeLive;
  float TimeTimer = 0;
  float PreviousBestLap = 0;
  int32_t LapSeen = 0;
  int32_t DamagePercent = 0;

 private:
  void SelectPanels();
  void StepTimeState(float seconds);
  void LayOut(bool settle, float seconds);
};

// The opacity factor and colour of the time text in a state.
float LapTimeOpacity(int32_t state, float timer);
uint32_t LapTimeColour(int32_t state);

// ---- The bottom group --------------------------------------------------------------------
enum : int {
  kInfoBtmDamage,
  kInfoBtmWaypoints,
  kInfoBtmTime,
  kInfoBtmRamps,
  kInfoBtmCollisions,
  kInfoBtmTankBooms,
  kInfoBtmDamageCaused,
  kInfoBtmPanels
};
// The four counters, by counter index: waypoints, ramps, collisions, tank
// explosions.
enum : int { kCounterWaypoints, kCounterRamps, kCounterCollisions, kCounterTankBooms, kInfoCounters };

struct InfoCounterLayout {
  float CountPosition[2] = {0, 0};
  int32_t CountAlign = 0;
  float CountSize = 0;
  uint32_t CountColor = 0;
  float NumBlendTime = 0;
  float NumOffset[2] = {0, 0};
  float NumSize1 = 0, NumSize2 = 0;
  uint32_t NumColor1 = 0, NumColor2 = 0;
};

// The damage against a limit ("Damage" and "DamageCaused").
struct InfoLimitLayout {
  float MaxPosition[2] = {0, 0};
  int32_t MaxAlign = 2;
  float MaxSize = 20;
  uint32_t MaxColor = 0xFFFFFFFFu;
  float DamOffset[2] = {0, 5};
  float DamSize = 30;
  uint32_t DamColor1 = 0xFF00FF00u, DamColor2 = 0xFFFF0000u;
};

constexpr int kInfoSoundNameSize = 256;

struct InfoBtmLayoutRecord {
  float Offset[2] = {0, 0};
  InfoPanelLayout Panels[kInfoBtmPanels];
  InfoCounterLayout Counters[kInfoCounters];
  float TimePosition[2] = {0, 0};
  int32_t TimeAlign = 2;
  float TimeSize = 20;
  uint32_t TimeColor[4] = {0xFF00FF00u, 0xFFFFFF00u, 0xFFFF0000u, 0x80FF0000u};
  float TimeThreshold2 = 20, TimeBlendTime2 = 3;
  float TimeThreshold3 = 10, TimeBlendTime3 = 1;
  float TimeThreshold4 = 5;
  InfoLimitLayout Damage, DamageCaused;
  char SoundTimer[kInfoSoundNameSize] = {};
  float TimerSoundNumSeconds = 5;
};
extern InfoBtmLayoutRecord InfoBtmLayout;

struct InfoCounter {
  int32_t Value = 0;
  int32_t Maximum = 0;
  float Timer = 0;
};

// The mission group (kind 3). The hit-count objective writes the hit car,
// the target car and the hits required.
class HUDElement_Info2 : public HUDElement {
 public:
  HUDElement_Info2();
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  InfoPanelState Panels[kInfoBtmPanels];
  InfoCounter Counters[kInfoCounters];
  float TimeLeft = 0;  // never negative
  int32_t DamagePercent = 0;
  int32_t DamageLimit = 0;
  int32_t HitCar = 0, TargetCar = 1, HitsRequired = 0;
  int32_t DamageCaused = 0, DamageCausedLimit = 0;

 private:
  void SelectPanels();
  // The values; counters that changed start their highlight when `blend`.
  void ReadValues(bool blend, float seconds);
  void LayOut(bool settle, float seconds);
};

// The colour of the time left at `seconds`.
uint32_t TimeLeftColour(float seconds);

class HUDSound;
extern HUDSound* InfoBtmTimerSound;

// ---- Shared by the panels and the distance bar ---------------------------------------

// The slot walk: panels in order, each shown one placed from the previous
// shown one along its direction; a hidden panel's slot lies its own width to
// the left of where it would go. Gives each panel's slot and the smallest x
// and y and the largest bottom of the shown panels (each starting at 0).
struct PanelSlotInput {
  bool shown;
  float width, height;
  float dx, dy;
};
struct PanelSlots {
  float x[8], y[8];
  float minX, minY, maxBottom;
};
void LayoutPanelSlots(const PanelSlotInput* panels, int count, PanelSlots* out);

// A text colour faded by m (0..256): its alpha becomes the top byte of
// (colour >> 8) x m.
uint32_t FadeTextColour(uint32_t colour, uint32_t m);
// Each channel floor(a (1 - k) + b k + 0.5).
uint32_t BlendArgb(uint32_t a, uint32_t b, float k);
// A rectangle that fades: below alpha 1 it moves away from the view's
// centre by 50 (1 - a)^2 units (nothing for a rectangle at the centre).
void SlideAway(const HUDList& list, float alpha, float* x0, float* y0, float* x1, float* y1);

// The shadowed text of the panels in "stdstuff\VecFont_BI.vtf".
void DrawPanelText(const char* text, float x, float y, float size, uint32_t colour, int32_t align);
// A number centred over a "/N" text at an anchor (the race position over
// the car count): the count placed by its alignment, the number centred at
// the offset from it. Sizes in reference units; `tx`, `ty` the mapping.
struct CountedNumber {
  float anchorX, anchorY;  // mapped
  int32_t countAlign;
  float countSize;
  uint32_t countColour;
  float offsetX, offsetY;
  float baseSize;  // the number's unhighlighted size, which places it
  float size;
  uint32_t colour;
};
void DrawCountedNumber(const CountedNumber& c, const char* number, const char* count, float tx, float ty);
