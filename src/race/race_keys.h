#pragma once

// Switches of the race keys.

// True while the race's mouse-cursor mode is on (the cursor is shown and
// typing keys do not drive).
extern bool MouseCursorMode;
