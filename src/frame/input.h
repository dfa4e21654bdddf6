#pragma once

// Input devices and polling: keyboard, mouse and up to four game-controller
// ports, polled once per frame into the player input records.

bool InitInput();
void ReleaseInput();
// Polls every device; with readOnly false the poll also pumps the window
// messages and feeds the GUI controller.
void PollInput(bool readOnly);
