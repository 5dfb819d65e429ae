// Gamepads that come and go, as a web page sees them: SDL's virtual
// joysticks stand for the browser's, attached and detached between passes.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "host/gamepads.h"
#include "host/input.h"

namespace {

int Attach(const char* name) {
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = 4;
    desc.naxes = 2;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// The device index of the gamepad with that name, or -1.
int DeviceNamed(const char* name) {
    for (int device = 0; device < SDL_NumJoysticks(); device++)
        if (std::strcmp(SDL_JoystickNameForIndex(device), name) == 0) return device;
    return -1;
}

// What each slot holds, by name ("-" for none), in one string.
std::string Slots() {
    std::string held;
    for (int slot = 0; slot < 3; slot++) {
        if (slot) held += ' ';
        held += Joysticks[slot] ? SDL_JoystickName(Joysticks[slot]) : "-";
    }
    return held;
}

} // namespace

TEST(Gamepads, EachRevealedGamepadTakesItsSlotAndGetsItBackWhenItReturns) {
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    ASSERT_EQ(SDL_NumJoysticks(), 0) << "a joystick of the machine's own would take the first slot";
    struct Step {
        const char* attach;
        const char* detach;
        const char* slots;
    };
    const Step steps[] = {
        {nullptr, nullptr, "- - -"},
        {"first", nullptr, "first - -"},
        {"second", nullptr, "first second -"},
        // The second moves down to device 0; it keeps its slot, and the
        // first, plugged in again, finds its own free.
        {nullptr, "first", "- second -"},
        {nullptr, nullptr, "- second -"},
        {"first", nullptr, "first second -"},
        {nullptr, "second", "first - -"},
        {"third", nullptr, "first third -"},
    };
    for (const Step& step : steps) {
        if (step.attach) {
            ASSERT_GE(Attach(step.attach), 0) << SDL_GetError();
        }
        if (step.detach) {
            ASSERT_EQ(SDL_JoystickDetachVirtual(DeviceNamed(step.detach)), 0) << SDL_GetError();
        }
        OpenRevealedGamepads();
        EXPECT_EQ(Slots(), step.slots) << "after " << (step.attach ? "attaching " : "detaching ")
                                       << (step.attach   ? step.attach
                                           : step.detach ? step.detach
                                                         : "nothing");
    }
    EXPECT_EQ(JoystickCount, 2);
    // A button of the gamepad back in slot 0 reads there.
    SDL_JoystickSetVirtualButton(Joysticks[0], 1, SDL_PRESSED);
    SDL_JoystickUpdate();
    EXPECT_EQ(SDL_JoystickGetButton(Joysticks[0], 1), 1);
    SDL_Quit();
}
