/*
 * Fills the HUD lists of the views and of the map screen with the elements a race needs, each
 * placed in HUD units against its list's safe rectangle. CreateHUDElements first empties the
 * lists, then builds either the single-view or the split-screen set, and the map screen's panels
 * in both cases. The builders read the list sizes, the layouts and RaceInfo as they stand, so
 * these have to be set up before the call. The variables at the end hold the mirror state that
 * other race code shares.
 */
#include "hud/race_hud.h"

#include "frame/settings.h"
#include "hud/countdown.h"
#include "hud/gauges/combi.h"
#include "hud/gauges/split_gauges.h"
#include "hud/hud_element.h"
#include "hud/info_panels.h"
#include "hud/map/map_screen.h"
#include "hud/map/minimap.h"
#include "hud/mirror.h"
#include "hud/waypoint_arrow.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/views.h"

namespace {

// Gives the element its rectangle and inserts it at the head of the list; an
// element the list refuses is deleted.
template <typename Element>
Element* Add(HUDList& list, Element* e, float x0, float y0, float x1, float y1) {
  e->X0 = x0;
  e->Y0 = y0;
  e->X1 = x1;
  e->Y1 = y1;
  if (list.Insert(e, nullptr)) return e;
  delete e;
  return nullptr;
}

AutoStruct* CarAt(int32_t index) {
  return index >= 0 && index < kCarSlots ? &CarArray[index] : nullptr;
}

// The countdown is 150 units wide and high.
void AddCountdown(HUDList& list, AutoStruct* car, float cx, float cy) {
  Add(list, new HUDElement_Countdown(car), cx - 75, cy - 75, cx + 75, cy + 75);
}

void BuildSingleView() {
  HUDList& list = Views[0].ViewHud;
  const float sx0 = list.SafeRectUnits[0], sy0 = list.SafeRectUnits[1];
  const float sx1 = list.SafeRectUnits[2], sy1 = list.SafeRectUnits[3];
  const float wu = list.UnitsWidth;

  // The info panel goes in before the mirror, because the mirror's left limit is read from its X1
  // after the insert. If the list refuses the panel, the limit falls back to sx0.
  HUDElement_Info1* info = Add(list, new HUDElement_Info1(1.0f), sx0, sy0, sx0, sy0);
  if (RaceInfo.Mission) Add(list, new HUDElement_Info2, sx0, sy1 - 100, sx0 + 100, sy1);

  // The mirror at the top centre, kept between the top info panel and the
  // minimap.
  float m[4] = {wu / 2 - 160, sy0, wu / 2 + 160, sy0 + 80};
  // With wu 800 the mirror starts at 240 to 560. A right limit of 500 moves it to 180 to 500 with
  // its width kept. A left limit of 200 then moves it to 200 to 520, and the last cut leaves 200
  // to 500, so it shrinks only where the gap is too narrow.
  const float right = sx1 - MapLayout.ElementWidth;
  if (m[2] > right) {
    m[0] -= m[2] - right;
    m[2] = right;
  }
  const float left = info ? info->X1 : sx0;
  if (left > m[0]) {
    m[2] += left - m[0];
    m[0] = left;
    if (m[2] > right) m[2] = right;
  }
  Add(list, new HUDElement_Mirror, m[0], m[1], m[2], m[3]);

  Add(list, new HUDElement_Waypoint, wu / 2 - 160, sy0 + 80, wu / 2 + 160, sy0 + 140);
  auto* map = new HUDElement_Map2;
  map->ZoomSlow = MapLayout.MinZoom;
  map->ZoomFast = MapLayout.MaxZoom;
  Add(list, map, sx1 - MapLayout.ElementWidth, sy0, sx1, sy0 + MapLayout.ElementHeight);
  const float w = CombiLayout.ElementWidth, h = CombiLayout.ElementHeight;
  Add(list, new HUDElement_Combi, (wu - w) / 2, sy1 - h, (wu + w) / 2, sy1);
  AddCountdown(list, CarAt(Views[0].WatchedCar), wu / 2, 175);
}

void BuildSplitScreen() {
  // Slot 0 stands for the whole screen here, so the players' views start at slot 1 and at most
  // kViewSlots - 1 of them fit.
  const int views = ViewCount < kViewSlots ? ViewCount : kViewSlots - 1;
  float s = 0.85f;
  if (views >= 3 || (GameSwitches.SplitSideBySide && !WideWindow)) s = 0.7f;
  for (int i = 1; i <= views; ++i) {
    HUDList& list = Views[i].ViewHud;
    const float sx0 = list.SafeRectUnits[0], sy0 = list.SafeRectUnits[1];
    const float sx1 = list.SafeRectUnits[2], sy1 = list.SafeRectUnits[3];
    Add(list, new HUDElement_Info1(s), sx0, sy0, sx0 + 100, sy0 + 100);
    auto* map = new HUDElement_Map2;
    map->ZoomSlow = MapLayout.MinZoom * s;
    map->ZoomFast = MapLayout.MaxZoom * s;
    Add(list, map, sx1 - s * MapLayout.ElementWidth, sy0, sx1, sy0 + s * MapLayout.ElementHeight);
    // With nitro the rectangle's top is 60 units up, above the nitro gauge's top at 48.75; without
    // it the rectangle has no height.
    Add(list, new HUDElement_MiniTacho, sx1 - 90, RaceInfo.NitroAllowed ? sy1 - 60 : sy1, sx1, sy1);
    Add(list, new HUDElement_MiniSpeedMarker, sx0, sy1, sx0, sy1);
    if (RaceInfo.NitroAllowed) Add(list, new HUDElement_Nitro, sx1 - 80, sy1 - 48.75f, sx1 - 5, sy1 - 30);
  }
  // One countdown over the whole screen, for the first car.
  HUDList& whole = Views[0].ViewHud;
  const float wu = whole.UnitsWidth, hu = whole.UnitsHeight;
  if (views == 2 && GameSwitches.SplitSideBySide)
    AddCountdown(whole, CarAt(0), wu / 2, 175);
  else
    AddCountdown(whole, CarAt(0), wu / 2, hu / 2);
}

void BuildMapScreen() {
  HUDList& list = MapScreenHUD;
  const float* s = list.SafeRectUnits;
  Add(list, new HUDElement_MapInfos, s[0], s[1], s[2], s[3]);
  Add(list, new HUDElement_MapButtons, s[2], s[3], s[2], s[3]);
}

}  // namespace

void CreateHUDElements() {
  for (ViewRecord& v : Views) {
    v.ViewHud.DeleteElements();
    v.ViewHud.Visible = 1;
  }
  MapScreenHUD.DeleteElements();
  MapScreenHUD.Visible = 1;
  if (RaceInfo.SplitScreen)
    BuildSplitScreen();
  else
    BuildSingleView();
  BuildMapScreen();
}

uint8_t ScriptShowMirror = 0;
float MirrorSlideOffset = 0.0f;
uint8_t MirrorTargetBehind = 0;
uint8_t MirrorTargetBehindPrev = 0;
