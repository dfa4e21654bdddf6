#pragma once

// The developer's test bodies, drawn in every view. None are made yet.
void DrawTestBodies();
