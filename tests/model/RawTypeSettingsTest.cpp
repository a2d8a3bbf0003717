// The raw type settings the scan page hands to the engine.
#include <gtest/gtest.h>

#include "model/RawTypeSettings.h"

// One settings map serves the whole test: SetRawTypes runs on it again and again, so each case
// also shows that a new choice switches off what the former one enabled.
TEST(RawTypeSettings, ChosenExtensionsEnableTheirIds) {
    RawTypeExtensionMap extensions;
    FillRawTypeExtensions(&extensions);
    EXPECT_EQ(extensions.size(), 61u) << "the map's 61 keys";
    RawTypeSettings settings;
    FillRawTypeSettings(&settings);
    EXPECT_EQ(settings.count(35) + settings.count(51) + settings.count(52), 0u);
    EXPECT_EQ(settings[0].maxSize, 20971520u);
    EXPECT_EQ(settings[4].maxSize, 209715200u);
    EXPECT_EQ(settings[22].maxSize, 10485760u);
    EXPECT_EQ(settings[45].maxSize, 1073741824u);
    // This is 2^64 - 2^31, which is what a signed 32-bit 0x80000000 becomes when it is widened to
    // an unsigned 64-bit number.
    EXPECT_EQ(settings[29].maxSize, 18446744071562067968ull);
    EXPECT_EQ(settings[58].maxSize, 18446744071562067968ull) << "a chosen disc image can be carved";

    SetRawTypes({}, extensions, &settings);
    int enabled = 0;
    for (const auto& s : settings) enabled += s.second.enabled;
    EXPECT_EQ(enabled, 59) << "every id with an extension";

    struct Case {
        std::vector<std::wstring> names;
        // Listed in the map's order of ids, not in the order of the names: .iso and .mp4 must give
        // {24, 58}.
        std::vector<int32_t> enabled;
    } cases[] = {
        {{L".jpeg"}, {0}},        {{L".7zip", L".7z"}, {56}}, {{L".raw"}, {17}}, {{L".acc"}, {25}},
        {{L".JPG"}, {0}},         {{L".PSD", L".Mp3"}, {20, 29}}, {{L".nope"}, {}},  {{L".iso", L".mp4"}, {24, 58}},
    };
    for (const Case& c : cases) {
        SetRawTypes(c.names, extensions, &settings);
        std::vector<int32_t> on;
        for (const auto& s : settings)
            if (s.second.enabled) on.push_back(s.first);
        EXPECT_EQ(on, c.enabled);
    }
}
