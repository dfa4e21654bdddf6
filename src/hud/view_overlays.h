#pragma once

#include <cstddef>
#include <cstdint>

// What a view shows over its HUD list: the race overlays in their order,
// the arrow that warns a driver going the wrong way, and the full-view
// flashes and fades of the watched car (in split screen per view; in a
// single view the race frame draws the fades after the views). A fade
// covers the viewport with one colour and makes the view's HUD list fade
// out while it is covered. Also the car's message ticker and camera label,
// which race control fills and the HUD does not draw.

struct AutoStruct;

// While set, the camera-flight fade leaves the stunt-camera flight running.
// Set at every race start; cleared by the first frame without that fade.
extern uint8_t KeepFlightOnFade;

// Per rendered view after its HUD list, from the race frame.
void DrawViewOverlays();

// Hides the current view's HUD list (it fades out from its next update) and
// fills the viewport with `colour` (ARGB).
void FillViewOverlay(uint32_t colour);

// The watched car's full-view fades, in this order when drawn together: the
// end of a camera flight (dark, then clearing), the flash after a reset onto
// the road, and the grey of a scheduled set-back (player's car only).
void DrawStuntCameraFade();
void DrawResetFlash();
void DrawFadeOverlay();

// The colour of the reset flash at `seconds` left of its 2 s.
uint32_t ResetFlashColour(float seconds);

// The wrong-way check of the direction arrow: the car heads against the
// race line's direction and moves against it faster than 1 unit a second.
bool DrivesWrongWay(const AutoStruct& car);

// The car's ticker: "+ text +" behind a lead-in of blanks that fills the
// ring to 32 characters; a message that does not fit the 256-character ring
// (with one character to spare) is dropped whole.
void AddTickerMessage(AutoStruct* car, const char* text);
void ClearTicker(AutoStruct* car);
// The ticker's characters from its head, as a text (at most size - 1).
void TickerText(const AutoStruct& car, char* out, size_t size);

// The camera set chosen with F5: its name in upper case (at most 98
// characters), shown for 4.5 s.
void ShowCameraName(const char* name, AutoStruct* car);

// At the end of every race, replay and map-screen frame; draws nothing.
void DrawDeveloperOverlay();
