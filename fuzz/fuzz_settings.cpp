// Fuzz target: arbitrary bytes as "config.cfg". Reading must never fail, and
// what is read must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/files.h"
#include "overlay/settings.h"

namespace {

// Every key's value as the file holds it.
struct Snapshot {
    int32_t values[SettingCount];
};

Snapshot take_snapshot() {
    Snapshot snapshot{};
    for (int i = 0; i < SettingCount; i++)
        snapshot.values[i] = SettingValue(SettingKeys[i]);
    return snapshot;
}

bool same(const Snapshot& a, const Snapshot& b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    write_bytes("config.cfg", data, size);
    ApplyDefaultSettings();
    LoadSettings();
    const Snapshot first = take_snapshot();
    SaveSettings();
    ApplyDefaultSettings();
    LoadSettings();
    if (!same(first, take_snapshot())) std::abort();
    return 0;
}
