#include "RawTypeSettings.h"

#include "workflow/ScanWork.h"

namespace {

const uint64_t kMiB = 1024ull * 1024ull;
// The signed 32-bit value -2^31 widened: its low 32 bits read 2 GiB, as a
// 64-bit number it is practically unlimited.
const uint64_t kUnlimited = 18446744071562067968ull;

}  // namespace

void FillRawTypeExtensions(RawTypeExtensionMap* m) {
    static const struct {
        const wchar_t* extension;
        int32_t id;
    } table[] = {
        {L".jpg", 0},   {L".jpeg", 0}, {L".gif", 1},  {L".bmp", 2},   {L".png", 3},   {L".svg", 4},   {L".crw", 5},
        {L".tif", 6},   {L".nef", 7},  {L".pef", 8},  {L".dcr", 9},   {L".sr2", 10},  {L".dng", 11},  {L".cr2", 12},
        {L".orf", 13},  {L".raf", 14}, {L".mrw", 15}, {L".wmf", 16},  {L".raw", 17},  {L".swf", 18},  {L".swc", 19},
        {L".psd", 20},  {L".emf", 21}, {L".ico", 22}, {L".mov", 23},  {L".mp4", 24},  {L".acc", 25},  {L".3gp", 26},
        {L".3g2", 27},  {L".jp2", 28}, {L".mp3", 29}, {L".avi", 30},  {L".wav", 31},  {L".mkv", 32},  {L".asf", 33},
        {L".wma", 34},  {L".flv", 36}, {L".mpg", 37}, {L".rm", 38},   {L".aif", 39},  {L".mid", 40},  {L".ogg", 41},
        {L".ape", 42},  {L".docx", 43}, {L".xlsx", 44}, {L".pptx", 45}, {L".doc", 46}, {L".xls", 47}, {L".ppt", 48},
        {L".pdf", 49},  {L".pst", 50}, {L".sqlite", 53}, {L".rar", 54}, {L".zip", 55}, {L".7z", 56},  {L".7zip", 56},
        {L".a", 57},    {L".iso", 58}, {L".tar", 59}, {L".xml", 60},  {L".chm", 61},
    };
    m->clear();
    for (const auto& row : table) (*m)[row.extension] = row.id;
}

void FillRawTypeSettings(RawTypeSettings* s) {
    s->clear();
    for (int32_t id = 0; id <= 61; ++id) {
        if (id == 35 || id == 51 || id == 52) continue;
        uint64_t maximum = kUnlimited;
        if (id <= 3) maximum = 20 * kMiB;
        else if (id <= 20) maximum = 200 * kMiB;
        else if (id == 22) maximum = 10 * kMiB;
        else if (id == 43 || id == 44 || id == 46 || id == 47) maximum = 100 * kMiB;
        else if (id == 45 || id == 48) maximum = 1024 * kMiB;
        // Disc images get the same practically unlimited maximum as the other
        // types: with none, a chosen .iso would run a recogniser that never keeps a file.
        (*s)[id] = RawTypeSetting{false, maximum};
    }
}

void SetRawTypes(const std::vector<std::wstring>& names, const RawTypeExtensionMap& extensions,
                 RawTypeSettings* settings) {
    for (auto& entry : *settings) entry.second.enabled = false;
    if (names.empty()) {
        for (const auto& e : extensions) (*settings)[e.second].enabled = true;
        return;
    }
    for (const std::wstring& name : names) {
        // The map's keys are lower case; a type chosen as ".JPG" is the same type.
        auto e = extensions.find(scanwork::LowerCase(name));
        if (e != extensions.end()) (*settings)[e->second].enabled = true;
    }
}
