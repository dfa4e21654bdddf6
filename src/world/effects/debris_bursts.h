#pragma once

// Debris bursts: pieces of the explosion debris model thrown out by a blast
// and falling under gravity. None are raised yet, so there is nothing to
// draw; the level renderer already calls the drawing in its place (pass 0,
// after the objects).
void DrawDebrisBursts();
