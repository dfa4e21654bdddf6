#pragma once

// The demo's walk through the menus: a scripted sequence of button presses
// and typed text, given to the GUI controller as a player's would be. The
// first run goes from the start menu through a new profile "Demo", lowers
// the effects volume in the game options, binds the nitro to the key N on
// the keyboard's controls, goes into a career race, pauses it, leaves it for
// the case menu, looks at the career's locations, starts a single race
// through the track and car choice, pauses and quits it, visits the
// split-screen options, tracks and car choice (the keyboard's player joins
// and leaves), returns to the start menu, switches the language to French and lowers the grass in the
// graphics setup, which starts the game again. The second run loads the profile, shows the volume and the
// binding as the first run left them ("MenuScript: the focused row shows ...") and quits. Each screen reached
// is in the log ("FE_MainDialog: opened"); a step that waits longer than 60 s ends the game with "MenuScript:
// stuck". Started by the command line's "--menu-demo".
extern bool MenuDemoRun;

// The game's input system with the walk's keyboard laid over the real one,
// so the binding capture reads the walk's key through the real poll: made
// before the input starts, removed after it is released.
void InstallMenuScriptInput();
void RemoveMenuScriptInput();

// Adds the script's invisible driver to the front end's GUI.
void StartMenuScript();
