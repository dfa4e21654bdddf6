#pragma once

#include <cstddef>
#include <cstdint>

class VecFont;

// What the start-up, the renderer and the device-loss handling call of the
// HUD, and the HUD's shadowed text.

// The six layout scripts, run by InitRenderer in this order, each right
// after the texture its element draws from.
void LoadCombiLayout();
void LoadMapLayout();
void LoadInfoTopLayout();
void LoadInfoBtmLayout();
void LoadDistInfoLayout();
void LoadEventLayout();

// The HUD's sounds, made from the names the layout scripts gave, once after
// sound, input and the engine fonts; destroyed at shutdown.
void CreateCombiSounds();
void CreateInfoBtmSounds();
void CreateEventSounds();
void DestroyCombiSounds();
void DestroyInfoBtmSounds();
void DestroyEventSounds();

// The 2D batch's buffers, then CreateDeviceObjects on every element of the
// five view lists (head to tail, view 0 first) and of the map-screen list.
// At start-up and after a device reset.
void CreateAllHUDDeviceObjects();
// ReleaseDeviceObjects on every element of the five view lists (tail to
// head) and of the map-screen list, then the 2D batch's buffers. Before a
// device reset and at shutdown.
void ReleaseAllHUDDeviceObjects();

// The text centred on (x, y) twice through DrawFontText: a black shadow with
// the colour's alpha at (x + 0.02 size, y + 0.02 size), thickened by
// 0.04 size and kept in the batch, then the text in its colour with the
// caller's keep.
void DrawShadowedText(const VecFont& font, uint32_t colour, const char* text, float x, float y, float size,
                      bool keep);

// The map-button texture of the front end's language ("mapbuttons_de.tga"
// for German, "mapbuttons_fr.tga" for French, else "mapbuttons_en.tga" of
// "stdstuff"), the previous one released first; nothing without the
// front-end object. The file chosen is kept in MapButtonsTextureName; a
// texture that does not load leaves MapButtonsTexture null. Released at
// shutdown.
void LoadMapButtonsTexture();
void ReleaseMapButtonsTexture();
extern const char* MapButtonsTextureName;

// What the HUD asks of the front end and race control, installed by the game
// at start-up. A null hook gives nothing.
struct HudHooks {
  // The front-end object's data-set language row (2 German, 3 English, 4
  // French); -1 while there is no front-end object.
  int (*frontEndLanguage)() = nullptr;
  // The current objective's target position (world units); false while no
  // objective runs or it has no target.
  bool (*objectiveTargetPos)(float* position) = nullptr;
  // The model slot of the waypoints' stop marker, -1 while not loaded.
  int32_t (*stopMarkerModel)() = nullptr;
  // Text `number` of the data set in the current language (null: none); the
  // pointer holds until the next text is asked for.
  const char* (*text)(int number) = nullptr;
  // The panels' labels: the text of table 0, row 1, column `column`, copied
  // into `out` (at most size - 1 characters; empty when there is none).
  void (*labelText)(int column, char* out, size_t size) = nullptr;
  // The camera-flight fade ends the stunt-camera flight at its darkest.
  void (*releaseStuntCameraPath)() = nullptr;
  // Places the current view's camera for the car it watches (the chase
  // camera, which looks backwards in a mirror view).
  void (*placeViewCamera)() = nullptr;
  // Colours the next checkpoint gate of the current view's watched car.
  void (*updateGateColours)() = nullptr;
};
extern HudHooks g_HudHooks;
