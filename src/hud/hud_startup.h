#pragma once

// What the start-up and the renderer call of the HUD.

// The six layout scripts, run by InitRenderer in this order.
void LoadCombiLayout();
void LoadMapLayout();
void LoadInfoTopLayout();
void LoadInfoBtmLayout();
void LoadDistInfoLayout();
void LoadEventLayout();

// The HUD's sounds, made from the names the layout scripts give.
void CreateCombiSounds();
void CreateInfoBtmSounds();
void CreateEventSounds();
void DestroyCombiSounds();
void DestroyInfoBtmSounds();
void DestroyEventSounds();

// Device objects of the 2D text, the 2D batch and every HUD element.
void CreateAllHUDDeviceObjects();
void ReleaseAllHUDDeviceObjects();

// The minimap button texture of the front end's language; nothing without
// the front-end object. The file chosen is kept in MapButtonsTextureName.
void LoadMapButtonsTexture();
extern const char* MapButtonsTextureName;

// What the HUD reads of the front end, installed by the game at start-up.
struct HudHooks {
  // The front-end object's data-set language row (2 German, 3 English, 4
  // French); -1 while there is no front-end object.
  int (*frontEndLanguage)() = nullptr;
};
extern HudHooks g_HudHooks;
