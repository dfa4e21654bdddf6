#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "state/hud_list.h"

// The two panels of the map screen, the list MapScreenHUD that race control
// draws over the paused race seen from high above: the information panel,
// which draws the race line, the route of the route guidance and pictures
// of the waypoints, the objective, the career's map points and the cars onto
// the 3D view, with name labels; and the legend of the map screen's buttons
// in the bottom-right corner, which unfolds on a key. Pictures come from
// "stdstuff\mapinfos.tga" and the map-button texture of the language.

// The information panel (kind 'info'): both switches on and both fades at 1
// when made.
class HUDElement_MapInfos : public HUDElement {
 public:
  HUDElement_MapInfos();
  void Update(float seconds) override;
  void Draw() override;

  uint8_t KeyPressed = 0;      // the info key was handled this frame
  uint8_t ShowMarkers = 1;     // race line, route and pictures
  uint8_t CareerComplete = 0;  // set when the map screen opens
  uint8_t ShowLabels = 1;      // name labels
  float MarkersFade = 1;
  float LabelsFade = 1;
};

// The legend of the map buttons (kind 'lgnd'), folded when made.
class HUDElement_MapButtons : public HUDElement {
 public:
  HUDElement_MapButtons();
  void Update(float seconds) override;
  void Draw() override;

  uint8_t KeyPressed = 0;  // the legend key was handled this frame
  uint8_t LegendOpen = 0;
  float LegendFade = 0;
};

// The map screen's keys, once per frame each: the legend key folds or
// unfolds the legend; the info key steps (markers, labels) through (off,
// off), (on, off), (on, on) and back. A key already handled this frame, or
// a list without the element, does nothing.
void PressMapLegendKey();
void PressMapInfoKey();

// The map-button texture of the front end's language (null when it did not
// load; LoadMapButtonsTexture, hud/hud_startup.h).
extern platform::gfx::Texture* MapButtonsTexture;

// A picture of "mapinfos.tga": its texture rectangle and its sizes in HUD
// units with the overview camera at its highest and at its lowest.
struct MapInfoPicture {
  float U0, V0, U1, V1;
  float SizeHigh, SizeLow;
};
extern const MapInfoPicture MapInfoPlainPoint, MapInfoTarget, MapInfoCurrentPoint, MapInfoChangePoint,
    MapInfoOtherCar, MapInfoCollectable, MapInfoStopPoint, MapInfoPlayerCar;

// The name labels of the map screen, at most `capacity` (the panel takes
// 256): every present car a player drives (in a mission the data set's text
// 25, else the driver's name of the car's race entry), then in a free-roam
// case every map point but the collectables that shows and whose route
// exists, named by its location; texts of at most 63 characters, empty ones
// dropped. Drawn from the last to the first.
constexpr int32_t kMaxMapLabels = 256;
struct MapLabel {
  float Pos[3];
  char Text[64];
};
int32_t CollectMapScreenLabels(MapLabel* out, int32_t capacity);

// The overview camera's height within its limits as a fraction: 1 at its
// lowest allowed height (the highest terrain + the near plane + 1), 0 at
// its highest (the lowest terrain + the far plane - 1), clamped to 0..1.
float OverviewHeightFraction(float cameraHeight, float nearPlane);
