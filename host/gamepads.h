// Gamepads that come and go while the player runs, as a web page sees them.
// The desktop opens its joysticks once, at start (OpenJoysticks).
#pragma once

// Opens each gamepad the browser revealed since the last call and closes
// each it took away; called once per pass, before the pass reads them.
void OpenRevealedGamepads();
