// The configuration menu: a heading, eight binding rows that show and capture
// the controller bindings, and the five video choices.
#include "overlay/menu.h"

#include <cstring>

#include "host/host.h"
#include "host/present.h"
#include "overlay/settings.h"
#include "overlay/toolkit.h"

// The binding rows follow the heading one every glyph row, in the order of
// their `MenuRow`.
constexpr int32_t BindingColumn = 20;
constexpr int32_t FirstBindingRow = 60;
constexpr int32_t BindingRowStep = 8;

constexpr uint32_t HeadingColour = 0x80FF80; // light green
constexpr uint32_t SectionColour = 0x80FFFF; // light yellow
constexpr uint32_t EntryColour = 0xFFFFFF;

struct MenuEntry {
    const char* Label;
    int32_t Kind;
    int32_t X, Y;
    uint32_t Colour;
    OverlayCallback Callback;
};

// What stands above the binding rows, and below them: choices in the order
// of `VideoChoiceItems`. The rows themselves come from `SettingKeys`.
static const MenuEntry MenuHead[] = {
    {"HALVENOR CONFIG", KindLabel, 20, 20, HeadingColour, nullptr},
    {"CONTROLS", KindLabel, 20, 40, SectionColour, nullptr},
};
static const MenuEntry MenuTail[] = {
    {"VIDEO", KindLabel, 20, 132, SectionColour, nullptr},
    {"1x", KindChoice, 72, 132, EntryColour, OnVideoChoice},
    {"2x", KindChoice, 102, 132, EntryColour, OnVideoChoice},
    {"3x", KindChoice, 132, 132, EntryColour, OnVideoChoice},
    {"4x", KindChoice, 162, 132, EntryColour, OnVideoChoice},
    {"FULL", KindChoice, 192, 132, EntryColour, OnVideoChoice},
};

void BuildMenu() {
    Overlay.Pixels = Canvas;
    Overlay.Width = ScreenWidth;
    Overlay.Height = VisibleHeight;
    Overlay.PanelX = 0;
    Overlay.PanelY = 0;
    Overlay.PanelWidth = ScreenWidth;
    Overlay.PanelHeight = OverlayPanelHeight;
    Overlay.OffsetX = 0;
    Overlay.OffsetY = 0;
    Overlay.BlinkCounter = 0;
    Overlay.Interactive = false;
    for (OverlayItem& item : Overlay.Items)
        item.Kind = KindFree;

    for (const MenuEntry& entry : MenuHead)
        AddItem(entry.Label, entry.Kind, entry.X, entry.Y, entry.Colour, entry.Callback);
    for (int row = 0; row < PadButtons; ++row)
        for (const SettingKey& key : SettingKeys)
            if (key.MenuRow == row)
                Host.BindingRowItems[row] =
                    AddItem(key.MenuLabel, KindBinding, BindingColumn, FirstBindingRow + row * BindingRowStep,
                            EntryColour, OnBindingRow);
    int choices = 0;
    for (const MenuEntry& entry : MenuTail) {
        int32_t slot = AddItem(entry.Label, entry.Kind, entry.X, entry.Y, entry.Colour, entry.Callback);
        if (entry.Kind == KindChoice) Host.VideoChoiceItems[choices++] = slot;
    }
}

BindingCode* BindingOfRow(int32_t item) {
    for (int row = 0; row < PadButtons; ++row)
        if (Host.BindingRowItems[row] == item) return ButtonOfMenuRow(row);
    return nullptr;
}

void OnBindingRow(int32_t value) {
    if ((value & NameQuery) != 0) {
        BindingCode* binding = BindingOfRow(value & ~NameQuery);
        if (binding == nullptr) return;
        // Cut to the buffer, always terminated.
        const char* name = BindingName(*binding);
        size_t length = strnlen(name, sizeof Overlay.NameBuffer - 1);
        memcpy(Overlay.NameBuffer, name, length);
        Overlay.NameBuffer[length] = '\0';
        return;
    }
    if (value < 0 || value >= OverlaySlots) return;
    // The overlay stops taking the pointer until the capture ends, so only
    // one row can capture at a time.
    Overlay.Items[value].Selected = true;
    Overlay.Interactive = false;
    Host.CapturePending = true;
    Host.CaptureItem = value;
}

bool EndCapture() {
    if (!Host.CapturePending) return false;
    Host.CapturePending = false;
    if (Host.CaptureItem >= 0 && Host.CaptureItem < OverlaySlots)
        Overlay.Items[Host.CaptureItem].Selected = false;
    Overlay.Interactive = true;
    return true;
}

void OnVideoChoice(int32_t slot) {
    for (int32_t scale = 1; scale <= ScaleChoices; ++scale) {
        if (Host.VideoChoiceItems[scale - 1] != slot) continue;
        if (!Config.Windowed) SetFullscreen(false);
        if (Config.Scale != scale) SetScale(scale);
        return;
    }
    // FULL: applied again even when already in full screen, where it changes
    // nothing visible.
    SetFullscreen(true);
}
