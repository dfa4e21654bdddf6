#pragma once

#include <cstddef>
#include <cstdint>

// The race's fixed overlays besides the HUD lists: the names over the other
// cars, the jump-zone message, the stop request, the objective timer with
// its stopwatch and segment gauge, the short status label and the result at
// the end of a car's race. They draw per view in screen pixels, laid out
// against the view's safe rectangle (ClipRect). Besides them: the start
// lights (lamps of the start-light model switched with the countdown), the
// jump zone's marker model in the scene, and the reset of all of it at
// every race start.

struct AutoStruct;

// The name tags are drawn while set; the F4 key toggles it.
extern uint8_t NameTagsShown;

// StatusScaling for the current view, active about (x, y) in screen pixels:
// the screen height over 600 on both axes while the settings measure the
// aspect from the view (every settings read turns it on), else the width
// over 800 across (three quarters of it in a wide window).
void SetStatusScaling(float centreX, float centreY);
void ResetStatusScaling();

// The car the current view watches, or null.
AutoStruct* CurrentWatchedCar();

// Text `number` of the front end's data set in the current language; "" when
// there is none. The pointer holds until the next text is asked for.
const char* HudText(int number);

// "m:ss.hh" of a time in seconds (hundredths truncated); 0:00.00 for a time
// that is not a finite number at or above 0.
void FormatRaceTime(float seconds, char* out, size_t size);

// Per view, from DrawViewOverlays: the other cars' driver names, centred 6
// pixels below the top of each car, up to 1000 units away.
void DrawNameTags();

// The segments of the round gauge for a run-out share `fraction`: one per
// ten degrees of the share that is left, rounded, 0..36 (0 when the share is
// not a number).
int32_t SegmentGaugeSegments(float fraction);
// The gauge at a screen point: a red sector from the top, counter-clockwise,
// with a soft rim; scaled by StatusScaling while it is active.
void DrawSegmentGauge(float x, float y, float fraction);

void DrawJumpZoneText();
// The stop request of the watched car (text 582).
void DrawCarStatusText();
// The objective timer of the watched car: label, stopwatch, gauge and the
// seconds left.
void DrawStatusTexts();
// The jump-zone text, then the watched car's status label growing in,
// holding and fading out over its 2.75 s.
void DrawStatusTextTimed();
// The end of the watched car's race: its result text, then after 4 s (5 s
// when it was destroyed) the race moves on to its after-race state.
void RunFinishSequence();
// The look of the status label at `seconds` left: its alpha and size.
void StatusLabelLook(float seconds, int32_t* alpha, float* size);

// Once per race frame after the views, for the car the current view
// watches: the lamp pairs and beeps of the start countdown, then the
// running light, the blinking on the last half lap and off at the finish.
void UpdateStartLights();

// At every race start and restart: every car's status label timer and
// finish timer 0, its camera-flight fade at 1 s (the race opens with a fade
// from black) and its start lights reset; the flight kept on that fade, the
// mirror's switches cleared, the HUD shown.
void ResetRaceDisplay();

// The jump zone's marker in the scene pass, sized to the watched car.
void DrawJumpZoneMarker();
