#pragma once

// The music playlist of the menus. There is no music stream yet: the
// playlist cannot be loaded and the default one stays empty.

// Replaces the playlist by the paths of "SavedGame\Playlist.txt"; false when
// the file cannot be read.
bool LoadPlaylist();
// Fills the playlist with the default tracks of the "Music" folder.
void BuildDefaultPlaylist();
