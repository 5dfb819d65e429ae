// The settings record and "config.cfg".
//
//   The keys ............ SettingValue, ButtonOfMenuRow
//   Defaults ............ ApplyDefaultSettings
//   Reading ............. LoadSettings, ReadIntSetting, ReadHexSetting
//   Writing ............. SaveSettings, KeepSettingsStored
//
// Reading is deliberately forgiving: every key is looked for on its own, the
// last line that names it and parses wins, and anything else is ignored.
// Writing replaces the file in one step, so the player's settings are never
// left half-written.
#include "overlay/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/storage.h"

Settings Config;

namespace {

constexpr const char* SettingsFile = "config.cfg";
// Written first and renamed over the settings file once it is complete: the
// same folder, so the rename never crosses file systems.
constexpr const char* SettingsTempFile = "config.cfg.tmp";
constexpr int LineBufferSize = 1024;
constexpr int SearchBufferSize = 64;
constexpr int SettingsTextSize = 512;
// The longest file the keys can make: every number at its widest.
constexpr size_t LongestFile() {
    size_t length = 0;
    for (const SettingKey& key : SettingKeys)
        length += std::char_traits<char>::length(key.Name) + sizeof "=-2147483648\n" - 1;
    return length;
}
static_assert(LongestFile() < SettingsTextSize, "the whole file is formatted in one buffer");
// The file that LoadSettings holds open while the readers run.
FILE* SettingsStream = nullptr;

// The values as "config.cfg" holds them, in its order, as far as the player
// knows: read at start-up, replaced by every write.
int32_t StoredValues[SettingCount];
// A change stands for this long before it is written, so that a run of
// changes (the scale keys pressed one after another) is written once.
constexpr uint64_t SettleMs = 500;
bool ChangePending = false;
uint64_t ChangeSeenAt = 0;

// Set once the defaults are in the record. Until then the record holds
// nothing worth keeping, and an exit must not overwrite the stored file.
bool DefaultsApplied = false;

// The line parsers. Numbers read as the "%i" and "%x" conversions read them
// (leading blanks, a sign, base prefixes), but values out of range are held
// at the ends of the type instead of being undefined.
bool ParseInt(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 0);
    if (end == text) return false;
    if (parsed > INT32_MAX)
        *value = INT32_MAX;
    else if (parsed < INT32_MIN)
        *value = INT32_MIN;
    else
        *value = int32_t(parsed);
    return true;
}

bool ParseHex(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 16);
    if (end == text) return false;
    // A sign wraps as it does in "%x"; only a value past every width is held.
    *value = int32_t(uint32_t(errno == ERANGE ? UINT32_MAX : parsed));
    return true;
}

// Finds the last line that contains `search` and parses, from the offset of
// the search text's length past the line start, so that a key indented or
// preceded by other text is found but not read.
int32_t ReadSetting(const char* search, int32_t current, bool (*parse)(const char*, int32_t*)) {
    if (!SettingsStream) return current;
    const size_t offset = std::strlen(search);
    char line[LineBufferSize];
    std::rewind(SettingsStream);
    while (std::fgets(line, sizeof line, SettingsStream)) {
        // A line holding the search text is at least as long as it, so the
        // offset always lies inside the line.
        if (std::strstr(line, search)) parse(line + offset, &current);
    }
    return current;
}

void SetSettingValue(const SettingKey& key, int32_t value) {
    if (key.Flag) Config.*key.Flag = value != 0;
    if (key.Number) Config.*key.Number = value;
    if (key.SharedNumber) (Config.*key.SharedNumber).store(value, std::memory_order_relaxed);
    if (key.Binding) Config.*key.Binding = BindingCode(value);
}

// The record's values in the file's order.
void TakeValues(int32_t values[SettingCount]) {
    for (int i = 0; i < SettingCount; i++)
        values[i] = SettingValue(SettingKeys[i]);
}

// The whole file in one piece, formatted on the stack: written while the
// game runs, it must not allocate.
bool WriteAll(const int32_t values[SettingCount]) {
    char text[SettingsTextSize];
    size_t length = 0;
    for (int i = 0; i < SettingCount; i++) {
        const SettingKey& key = SettingKeys[i];
        const int wrote =
            key.Binding ? std::snprintf(text + length, sizeof text - length, "%s=0x%8.8x\n", key.Name,
                                        uint32_t(values[i]))
                        : std::snprintf(text + length, sizeof text - length, "%s=%i\n", key.Name, values[i]);
        if (wrote < 0 || size_t(wrote) >= sizeof text - length) return false;
        length += size_t(wrote);
    }
    return StoreFile(SettingsFile, SettingsTempFile, text, length);
}

} // namespace

// ---------------------------------------------------------------------------
// The keys

int32_t SettingValue(const SettingKey& key) {
    if (key.Flag) return Config.*key.Flag ? 1 : 0;
    if (key.Number) return Config.*key.Number;
    if (key.SharedNumber) return (Config.*key.SharedNumber).load(std::memory_order_relaxed);
    return int32_t(Config.*key.Binding);
}

BindingCode* ButtonOfMenuRow(int row) {
    for (const SettingKey& key : SettingKeys)
        if (key.Binding && key.MenuRow == row) return &(Config.*key.Binding);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Defaults

void ApplyDefaultSettings() {
    for (const SettingKey& key : SettingKeys)
        SetSettingValue(key, key.Default);
    DefaultsApplied = true;
}

// ---------------------------------------------------------------------------
// Reading

bool LoadSettings() {
    SettingsStream = std::fopen(SettingsFile, "rt");
    if (!SettingsStream) {
        TakeValues(StoredValues);
        return false;
    }
    for (const SettingKey& key : SettingKeys) {
        const int32_t current = SettingValue(key);
        SetSettingValue(key,
                        key.Binding ? ReadHexSetting(key.Name, current) : ReadIntSetting(key.Name, current));
    }
    std::fclose(SettingsStream);
    SettingsStream = nullptr;
    TakeValues(StoredValues);
    return true;
}

int32_t ReadIntSetting(const char* name, int32_t current) {
    char search[SearchBufferSize];
    std::snprintf(search, sizeof search, "%s=", name);
    return ReadSetting(search, current, ParseInt);
}

int32_t ReadHexSetting(const char* name, int32_t current) {
    char search[SearchBufferSize];
    std::snprintf(search, sizeof search, "%s=0x", name);
    return ReadSetting(search, current, ParseHex);
}

// ---------------------------------------------------------------------------
// Writing

void SaveSettings() {
    if (!DefaultsApplied) return;
    // Taken as stored even when the write fails: a folder that refuses the
    // file is not asked again every pass, only at the next change and at
    // exit.
    TakeValues(StoredValues);
    WriteAll(StoredValues);
}

void KeepSettingsStored(uint64_t now, uint64_t frequency) {
    int32_t values[SettingCount];
    TakeValues(values);
    if (std::memcmp(values, StoredValues, sizeof values) == 0) {
        ChangePending = false;
        return;
    }
    if (!ChangePending) {
        ChangePending = true;
        ChangeSeenAt = now;
        return;
    }
    if (now - ChangeSeenAt < frequency / 1000 * SettleMs) return;
    ChangePending = false;
    SaveSettings();
}
