// What the page's own script (web/shell.html) asks of the player, between
// two passes: the buttons its touch controls hold, the settings button, and
// the settings written at once when the page goes away. Linked into the
// program itself, so that the link keeps these calls though nothing in the
// player calls them.
#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <emscripten.h>

#include "host/input.h"
#include "host/page.h"
#include "overlay/settings.h"

namespace {

// Eight names of at most a few dozen characters each.
constexpr int PadKeysTextSize = 1024;

} // namespace

void ShowPadKeys() {
    char text[PadKeysTextSize] = "";
    size_t length = 0;
    for (int row = 0; row < PadButtons && length < sizeof text; row++)
        if (const BindingCode* binding = ButtonOfMenuRow(row)) {
            const int wrote = std::snprintf(text + length, sizeof text - length, "%s%s", length ? ", " : "",
                                            BindingName(*binding));
            if (wrote > 0) length += size_t(wrote);
        }
    EM_ASM(
        {
            var line = document.getElementById('padkeys');
            if (line) line.textContent = UTF8ToString($0);
        },
        text);
}

extern "C" {

// Controller bits, as the pad reads them; held until the page says again.
EMSCRIPTEN_KEEPALIVE void SetTouchButtons(int held) {
    PlatformHeldButtons = uint8_t(held);
}

// As Escape: opens or closes the overlay, or ends a binding being taken.
EMSCRIPTEN_KEEPALIVE void PressSettingsButton() {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&event);
}

// A page that is closed or hidden may never run another pass, which would
// have written a change half a second after it was made.
EMSCRIPTEN_KEEPALIVE void StoreSettingsNow() {
    SaveSettings();
}

} // extern "C"
