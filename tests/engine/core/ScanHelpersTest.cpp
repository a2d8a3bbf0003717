#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "Progress.h"
#include "ScanHelpers.h"

namespace {

// Pins the process's local time zone for one test and restores it afterwards.
class ZonePin {
public:
    explicit ZonePin(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld = old != nullptr;
        if (old) previous = old;
        Set(zone);
    }
    ~ZonePin() { Set(hadOld ? previous.c_str() : nullptr); }

private:
    static void Set(const char* zone) {
#ifdef _WIN32
        std::string text = std::string("TZ=") + (zone ? zone : "");
        _putenv(text.c_str());
        _tzset();
#else
        if (zone) setenv("TZ", zone, 1);
        else unsetenv("TZ");
        tzset();
#endif
    }
    bool hadOld;
    std::string previous;
};

uint16_t FatDate(int year, int month, int day) { return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day); }
uint16_t FatTime(int h, int m, int s) { return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2)); }

class RecordingSink : public IRecoverSink {
public:
    void OnProgress(double p) override { seen.push_back(p); }
    std::vector<double> seen;
};

}  // namespace

TEST(ScanHelpersBytes, ByteOrderReaders) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    EXPECT_EQ(ReadU16(bytes, true), 0x0201u);
    EXPECT_EQ(ReadU16(bytes, false), 0x0102u);
    EXPECT_EQ(ReadU32(bytes, true), 0x04030201u);
    EXPECT_EQ(ReadU32(bytes, false), 0x01020304u);
    EXPECT_EQ(ReadU64(bytes, true), 0x0807060504030201ull);
    EXPECT_EQ(ReadU64(bytes, false), 0x0102030405060708ull);
    EXPECT_EQ(ReadUN(bytes, 3, false), 66051u);
    EXPECT_EQ(ReadUN(bytes, 3, true), 0x030201u);
    EXPECT_EQ(ReadUN(bytes, 0, true), 0u);
    EXPECT_EQ(ReadUN(bytes, 9, true), 0u);
}

TEST(ScanHelpersTime, FatTimesAreLocalWithoutDaylightSaving) {
    struct Case {
        const char* zone;
        uint16_t date;
        uint16_t time;
        int64_t seconds;
    } cases[] = {
        {"UTC0", 0, 0, 315532800},                                       // day 0 and month 0 read as 1 January 1980
        {"UTC0", FatDate(2020, 2, 29), FatTime(13, 45, 30), 1582983930},
        {"UTC0", FatDate(2000, 1, 1), 0xFFFF, 946684800},                // hour 31, minute 63, seconds 62: all 0
        {"UTC0", static_cast<uint16_t>(FatDate(2000, 1, 1) | (13 << 5)), 0, 946684800},  // month 13 reads as 1
        {"EST5", 0, 0, 315532800 + 5 * 3600},
        {"EST5", FatDate(2020, 2, 29), FatTime(13, 45, 30), 1582983930 + 5 * 3600},
    };
    for (const Case& c : cases) {
        ZonePin pin(c.zone);
        EXPECT_EQ(FatDateTimeToTime(c.date, c.time), c.seconds) << c.zone << " " << c.date << " " << c.time;
        EXPECT_EQ(FatPackedTimeToTime((static_cast<uint32_t>(c.date) << 16) | c.time), c.seconds);
    }
}

TEST(ScanHelpersTime, FileAndHfsTimes) {
    EXPECT_EQ(FileTimeToTime(116444736000000000ull), 0u);
    EXPECT_EQ(FileTimeToTime(116444736000000000ull + 10000000ull * 86400), 86400u);
    EXPECT_GT(FileTimeToTime(0), 1ull << 40);  // before 1970 wraps
    EXPECT_EQ(HfsTimeToTime(2082844800u), 0u);
    EXPECT_EQ(HfsTimeToTime(2082844801u), 1u);
    EXPECT_EQ(HfsTimeToTime(5), 0u);
}

TEST(ScanHelpersSearch, KmpFindsTheFirstMatch) {
    struct Case {
        const char* data;
        const char* pattern;
        int32_t at;
    } cases[] = {
        {"abaabab", "abab", 3}, {"abaabab", "abc", -1}, {"aaaab", "aab", 2}, {"xyz", "z", 2},
        {"ab", "abc", -1},      {"", "a", -1},          {"abcabd", "abd", 3},
    };
    for (const Case& c : cases) {
        int32_t n = static_cast<int32_t>(std::strlen(c.pattern));
        std::vector<int32_t> table(n + 1, -7);
        KmpBuildTable(table.data(), reinterpret_cast<const uint8_t*>(c.pattern), n);
        EXPECT_EQ(KmpSearch(c.data, static_cast<int32_t>(std::strlen(c.data)),
                            reinterpret_cast<const uint8_t*>(c.pattern), n, table.data()),
                  c.at)
            << c.data << " / " << c.pattern;
    }
    // Bytes above 0x7F compare as unsigned values.
    const uint8_t pattern[] = {0xFF, 0xD8};
    int32_t table[3];
    KmpBuildTable(table, pattern, 2);
    const char data[] = {'\x10', '\xFF', '\xD8', '\x00'};
    EXPECT_EQ(KmpSearch(data, 4, pattern, 2, table), 1);
}

TEST(ScanHelpersSearch, ExFatEntryTypes) {
    for (int b = 0; b < 256; ++b) {
        uint8_t entry[32] = {static_cast<uint8_t>(b)};
        bool want = b == 0x03 || b == 0x05 || b == 0x40 || b == 0x41 || b == 0x81 || b == 0x82 || b == 0x83 ||
                    b == 0x85 || b == 0xC0 || b == 0xC1;
        EXPECT_EQ(IsExFatEntryType(entry), want) << b;
    }
}

TEST(ScanHelpersNames, Utf8NamesAreHandedOutAsUtf16AndOtherBytesAsStored) {
    struct Case {
        std::string stored;
        std::u16string wide;  // empty: the name stays narrow, its bytes as stored
    } cases[] = {
        {"readme.txt", u""},
        {u8"Ünï-файл.txt", u"Ünï-файл.txt"},
        {u8"日本語", u"日本語"},
        {"\xF0\x9F\x98\x80.txt", u"\U0001F600.txt"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"caf\xE9.txt", u""},             // Latin-1
        {"\xC0\xAF", u""},                // an overlong '/'
        {"\xE0\x80\xAF", u""},            // overlong in three bytes
        {"\xED\xA0\x80", u""},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u""},        // above U+10FFFF
        {"ab\xE2\x82", u""},              // cut at the end
        {"\xC3(", u""},                   // no continuation byte
        {"\xF8\x88\x80\x80\x80", u""},    // the retired five-byte form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FileNodeName name;
        SetUtf8Name(&name, c.stored.data(), static_cast<uint32_t>(c.stored.size()));
        if (c.wide.empty()) {
            EXPECT_EQ(name.narrow, 1);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(name.bytes), name.length), c.stored);
            continue;
        }
        EXPECT_EQ(name.narrow, 0);
        std::u16string got;
        for (uint32_t i = 0; i + 1 < name.length; i += 2)
            got += static_cast<char16_t>(name.bytes[i] | (name.bytes[i + 1] << 8));
        EXPECT_EQ(got, c.wide);
    }
}

TEST(ScanHelpersProgress, StagesAndReporter) {
    ProgressStages stages;
    BuildProgressStages(&stages, 95, 0);
    ASSERT_EQ(stages.stages.size(), 2u);
    EXPECT_DOUBLE_EQ(stages.MapPercent(1, 50), 97.5);
    EXPECT_DOUBLE_EQ(stages.MapPercent(7, 42), 42.0);
    stages.Rebuild(33, 66, 85, 0);
    ASSERT_EQ(stages.stages.size(), 4u);
    EXPECT_DOUBLE_EQ(stages.MapPercent(2, 100), 85.0);
    EXPECT_DOUBLE_EQ(stages.MapPercent(3, 100), 100.0);
    stages.Rebuild(0);
    EXPECT_TRUE(stages.stages.empty());
    stages.Rebuild(256 + 50, 0);  // boundaries are 8-bit
    ASSERT_EQ(stages.stages.size(), 2u);
    EXPECT_EQ(stages.stages[1].start, 50);

    RecordingSink sink;
    ProgressStages two;
    BuildProgressStages(&two, 40, 0);
    ProgressReporter reporter(&two, &sink);
    ReportProgress(50, &reporter);
    reporter.SetStage(1);
    ReportProgress(50, &reporter);
    ProgressReporter plain(nullptr, &sink);
    ReportProgress(12.5, &plain);
    ProgressReporter silent(&two, nullptr);
    ReportProgress(50, &silent);
    ReportProgress(50, nullptr);
    ASSERT_EQ(sink.seen.size(), 3u);
    EXPECT_DOUBLE_EQ(sink.seen[0], 20.0);
    EXPECT_DOUBLE_EQ(sink.seen[1], 70.0);
    EXPECT_DOUBLE_EQ(sink.seen[2], 12.5);
}
