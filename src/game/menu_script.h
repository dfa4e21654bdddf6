#pragma once

// The demo's walk through the menus: a scripted sequence of button presses and
// typed text, given to the GUI controller as the input poll gives a player's;
// in a race the walk holds Escape on the game's keyboard until the pause menu
// opens, and F11 comes as the window's key message. The first
// run goes from the start menu into the music manager (one track onto the
// playlist, which is saved on the way back), through a new profile "Demo",
// lowers the effects volume in the game options, binds the nitro to the key N
// on the keyboard's controls, goes into a career race, pauses it, looks at the
// map screen, pauses again and leaves it for the case menu, looks at the
// career's locations, starts a single race through the track and car choice,
// pauses and quits it, visits the split-screen options, tracks and car choice
// (the keyboard's player joins and leaves), returns to the start menu,
// switches the language to French and lowers the grass in the graphics setup,
// which starts the game again. The second run loads the profile, shows the
// volume and the binding as the first run left them ("MenuScript: the focused
// row shows ...") and quits. Each screen reached is in the log
// ("FE_MainDialog: opened"); a step that waits longer than 60 s ends the game
// with "MenuScript: stuck" and the exit status 1. Nobody watches the videos:
// they are skipped after their first pictures. Started by the command line's
// "--menu-demo".
extern bool MenuDemoRun;

// The game's input system with the walk's keyboard laid over the real one,
// so the binding capture reads the walk's key through the real poll: made
// before the input starts, removed after it is released.
void InstallMenuScriptInput();
void RemoveMenuScriptInput();

// Adds the script's invisible driver to the front end's GUI.
void StartMenuScript();

// True once the walk has done its last step.
bool MenuWalkComplete();
