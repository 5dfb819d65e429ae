// Gamepads in a web page. A browser shows a page a gamepad only once a
// button is pressed on it while the page is open, so at start there is
// none to open. Each pass opens what the browser has revealed since, in the
// slot of its device index, and lets go of what it took away: a binding
// names the slot, so a gamepad unplugged and plugged in again takes up its
// bindings again.
#include "host/gamepads.h"

#include <SDL.h>

#include "host/input.h"

namespace {

bool IsOpen(int device) {
    return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device)) != nullptr;
}

// The device's own slot, or the first free one when another gamepad holds
// it still (one taken away before it, whose slot went to the next).
int SlotFor(int device) {
    if (!Joysticks[device]) return device;
    for (int slot = 0; slot < MaxJoysticks; slot++)
        if (!Joysticks[slot]) return slot;
    return -1;
}

} // namespace

void OpenRevealedGamepads() {
    for (int slot = 0; slot < MaxJoysticks; slot++)
        if (Joysticks[slot] && !SDL_JoystickGetAttached(Joysticks[slot])) {
            SDL_JoystickClose(Joysticks[slot]);
            Joysticks[slot] = nullptr;
        }
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count && device < MaxJoysticks; device++) {
        if (IsOpen(device)) continue;
        const int slot = SlotFor(device);
        if (slot < 0) return;
        Joysticks[slot] = SDL_JoystickOpen(device);
        // Shutdown closes the slots below the count.
        if (slot >= JoystickCount) JoystickCount = slot + 1;
    }
}
