#pragma once

// The career's hooks: the mission scripts' requester and dialog text box
// (front end) and the race's question whether the career holds a mission
// result. Called by InstallGameHooks.
void InstallCareerHooks();
