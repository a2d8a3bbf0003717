#include "model/RawTypeSettings.h"

#include "varnis/RawFileType.h"
#include "model/ScanWork.h"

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
        {L".jpg", RawJpg}, {L".jpeg", RawJpg}, {L".gif", RawGif}, {L".bmp", RawBmp}, {L".png", RawPng},
        {L".svg", RawSvg}, {L".crw", RawCrw}, {L".tif", RawTif}, {L".nef", RawNef}, {L".pef", RawPef},
        {L".dcr", RawDcr}, {L".sr2", RawSr2}, {L".dng", RawDng}, {L".cr2", RawCr2}, {L".orf", RawOrf},
        {L".raf", RawRaf}, {L".mrw", RawMrw}, {L".wmf", RawWmf}, {L".raw", RawExraf}, {L".swf", RawSwf},
        {L".swc", RawSwc}, {L".psd", RawPsd}, {L".emf", RawEmf}, {L".ico", RawIco}, {L".mov", RawMov},
        {L".mp4", RawMp4}, {L".acc", RawAcc}, {L".3gp", Raw3gp}, {L".3g2", Raw3g2}, {L".jp2", RawJp2},
        {L".mp3", RawMp3}, {L".avi", RawAvi}, {L".wav", RawWav}, {L".mkv", RawMkv}, {L".asf", RawAsf},
        {L".wma", RawWma}, {L".flv", RawFlv}, {L".mpg", RawMpg}, {L".rm", RawRm}, {L".aif", RawAif},
        {L".mid", RawMid}, {L".ogg", RawOgg}, {L".ape", RawApe}, {L".docx", RawDocx}, {L".xlsx", RawXlsx},
        {L".pptx", RawPptx}, {L".doc", RawDoc}, {L".xls", RawXls}, {L".ppt", RawPpt}, {L".pdf", RawPdf},
        {L".pst", RawPst}, {L".sqlite", RawSql}, {L".rar", RawRar}, {L".zip", RawZip}, {L".7z", Raw7z},
        {L".7zip", Raw7z}, {L".a", RawA}, {L".iso", RawIso}, {L".tar", RawTar}, {L".xml", RawXml}, {L".chm", RawChm},
    };
    m->clear();
    for (const auto& row : table) (*m)[row.extension] = row.id;
}

void FillRawTypeSettings(RawTypeSettings* s) {
    s->clear();
    for (int32_t id = 0; id < RawTypeCount; ++id) {
        // No extension chooses these.
        if (id == RawWmv || id == RawMdf || id == RawMdb) continue;
        uint64_t maximum = kUnlimited;
        // The pictures: jpg to png, then svg to psd.
        if (id <= RawPng) maximum = 20 * kMiB;
        else if (id <= RawPsd) maximum = 200 * kMiB;
        else if (id == RawIco) maximum = 10 * kMiB;
        else if (id == RawDocx || id == RawXlsx || id == RawDoc || id == RawXls) maximum = 100 * kMiB;
        else if (id == RawPptx || id == RawPpt) maximum = 1024 * kMiB;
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
