// The player's settings and "config.cfg", read at start-up, written soon
// after every change and again at exit.
//
// `SettingKeys` is the one list of what is kept: every key of the file, in
// the file's order, with the field that holds it and its default, and for
// each controller button its bit of `PadState` and its row in the menu. The
// defaults, the reader, the writer, the pad update and the menu's binding
// rows all walk it, so a new setting or button is one line there (and a
// field of `Settings`).
#pragma once

#include <atomic>
#include <cstdint>
#include <iterator>

#include "core/machine.h"
#include "host/input.h"

struct Settings {
    int32_t Scale;
    bool Windowed;
    BindingCode ButtonLeft;
    BindingCode ButtonRight;
    BindingCode ButtonUp;
    BindingCode ButtonDown;
    BindingCode ButtonSelect;
    BindingCode ButtonStart;
    BindingCode ButtonB;
    BindingCode ButtonA;
    // Read by the audio thread for every buffer: nonzero selects interpolation.
    std::atomic<int32_t> SoundInterpolation;
};

extern Settings Config;

constexpr int NoMenuRow = -1;

// One key of "config.cfg". Exactly one of the four fields is set, and its
// type is the key's kind: a flag (written 1 or 0, any nonzero number read as
// set) or a number, both written and read as the "%i" conversion does, or a
// binding, written as "0x" and eight hexadecimal digits and read after "0x"
// as "%x" does.
struct SettingKey {
    const char* Name;
    int32_t Default;
    bool Settings::*Flag = nullptr;
    int32_t Settings::*Number = nullptr;
    // A number that the audio thread reads.
    std::atomic<int32_t> Settings::*SharedNumber = nullptr;
    BindingCode Settings::*Binding = nullptr;
    // A button's bit of `PadState`, its row in the menu (counted from the
    // top) and that row's label, right-aligned to seven characters so that
    // every binding name starts in one column.
    uint8_t PadMask = 0;
    int MenuRow = NoMenuRow;
    const char* MenuLabel = nullptr;
};

constexpr SettingKey Flag(const char* name, bool Settings::*field, int32_t default_value) {
    return {.Name = name, .Default = default_value, .Flag = field};
}
constexpr SettingKey Number(const char* name, int32_t Settings::*field, int32_t default_value) {
    return {.Name = name, .Default = default_value, .Number = field};
}
constexpr SettingKey SharedNumber(const char* name, std::atomic<int32_t> Settings::*field,
                                  int32_t default_value) {
    return {.Name = name, .Default = default_value, .SharedNumber = field};
}
constexpr SettingKey Button(const char* name, BindingCode Settings::*field, BindingCode default_value,
                            uint8_t pad_mask, int menu_row, const char* menu_label) {
    return {.Name = name,
            .Default = int32_t(default_value),
            .Binding = field,
            .PadMask = pad_mask,
            .MenuRow = menu_row,
            .MenuLabel = menu_label};
}

// In the file's order. The buttons' order is also the order in which the
// pad update sets their bits.
// clang-format off
inline constexpr SettingKey SettingKeys[] = {
    //     key                   field                          default
    Flag("Windowed",             &Settings::Windowed,           1),
    Number("Scale",              &Settings::Scale,              3),
    SharedNumber("SoundInterpolation", &Settings::SoundInterpolation, 0),
    //     key             field                    default         bit        row  label
    Button("ButtonLeft",   &Settings::ButtonLeft,   ScancodeLeft,   PadLeft,   2,   "  LEFT:"),
    Button("ButtonRight",  &Settings::ButtonRight,  ScancodeRight,  PadRight,  3,   " RIGHT:"),
    Button("ButtonUp",     &Settings::ButtonUp,     ScancodeUp,     PadUp,     0,   "    UP:"),
    Button("ButtonDown",   &Settings::ButtonDown,   ScancodeDown,   PadDown,   1,   "  DOWN:"),
    Button("ButtonSelect", &Settings::ButtonSelect, ScancodeSpace,  PadSelect, 4,   "SELECT:"),
    Button("ButtonStart",  &Settings::ButtonStart,  ScancodeReturn, PadStart,  5,   " START:"),
    Button("ButtonB",      &Settings::ButtonB,      ScancodeZ,      PadB,      6,   "     B:"),
    Button("ButtonA",      &Settings::ButtonA,      ScancodeX,      PadA,      7,   "     A:"),
};
// clang-format on
inline constexpr int SettingCount = int(std::size(SettingKeys));

// The key's value as the file holds it: a flag as 1 or 0, a binding's code
// as its 32 bits.
int32_t SettingValue(const SettingKey& key);
// The button shown in the menu's row `row` (0 for the top one), or null.
BindingCode* ButtonOfMenuRow(int row);

void ApplyDefaultSettings();
bool LoadSettings();
void SaveSettings();
// Called every pass: writes the settings once they have stood changed for a
// moment, so that a crash or a power loss keeps them; never when nothing
// changed.
void KeepSettingsStored(uint64_t now, uint64_t frequency);
int32_t ReadIntSetting(const char* name, int32_t current);
int32_t ReadHexSetting(const char* name, int32_t current);
