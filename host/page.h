// What the player tells its web page, beside the canvas.
#pragma once

// Writes the pad's bindings, in the menu's order, into the page's line of
// keys, so that it names what the settings hold rather than a copy of the
// defaults.
void ShowPadKeys();
