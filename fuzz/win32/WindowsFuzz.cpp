// A mutation fuzzer for the program's readers of outside files that only exist
// as Windows code: the file-type settings files and their XML layer, language
// files, and a skin's description (its fonts, value tables and the tokens of
// every value). libFuzzer does not run here, so this driver mutates the seeds
// itself (no coverage guidance), runs each input through one target, and keeps
// what crashed or hung in the findings folder.
//
// Usage: windows_fuzz TARGET SECONDS SEEDS FINDINGS_FOLDER
// (SEEDS: a seed file, or a folder of them.)
// Prints "TARGET: N executions, K findings"; exits 1 when anything was found.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model/FileTypeSetting.h"
#include "skin/SkinDialog.h"
#include "skin/SkinEnumManager.h"
#include "skin/SkinImageListManager.h"
#include "skin/SkinFontManager.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"
#include "standins/Tarrowin/LanguageFile.h"
#include "wnd/DialogTemplate.h"
#include "model/xml/XmlDocument.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::wstring g_scratch;  // a folder of this run's own for files the readers open
std::wstring g_findings;
const Bytes* g_current = nullptr;
std::atomic<DWORD> g_started{0};
std::atomic<bool> g_running{false};
std::string g_target;

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void WriteFile(const std::wstring& path, const Bytes& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (!bytes.empty()) ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Keeps the input that failed; the name says how, the number keeps them apart.
void KeepFinding(const char* kind) {
    if (!g_current) return;
    static int count = 0;
    wchar_t name[64];
    _snwprintf(name, 64, L"%hs-%lu-%d", kind, ::GetCurrentProcessId(), ++count);
    WriteFile(g_findings + name, *g_current);
    std::printf("%s: %s found, input kept in %ls%ls\n", g_target.c_str(), kind, g_findings.c_str(), name);
    std::fflush(stdout);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
    KeepFinding("crash");
    ::ExitProcess(1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// An input that runs for more than two seconds is a hang.
DWORD WINAPI Watchdog(void*) {
    for (;;) {
        ::Sleep(250);
        if (g_running && ::GetTickCount() - g_started > 2000) {
            KeepFinding("timeout");
            ::ExitProcess(1);
        }
    }
}

// ---- targets ---------------------------------------------------------------

void WalkXml(XmlDocument& doc, int depth) {
    while (doc.FindElement(L"")) {
    }
    doc.ResetPosition();
    for (int i = 0; i < 64 && doc.FindChild(L"Class"); ++i) {
        doc.GetAttribute(L"Name");
        doc.GetChildAttribute(L"Type");
        if (depth < 8 && doc.StepIn()) {
            WalkXml(doc, depth + 1);
            doc.StepOut();
        }
    }
}

void FuzzXml(const Bytes& input) {
    XmlDocument doc;
    if (!doc.LoadBytes(std::string(input.begin(), input.end()))) return;
    WalkXml(doc, 0);
    // What was read is written and read back the same.
    const std::string saved = doc.SaveBytes();
    XmlDocument again;
    if (!again.LoadBytes(saved) || again.SaveBytes() != saved) {
        KeepFinding("roundtrip");
        ::ExitProcess(1);
    }
}

void FuzzFileTypes(const Bytes& input) {
    for (CFileTypeSetting::Family family : {CFileTypeSetting::FileTypes, CFileTypeSetting::RawTypes}) {
        WriteFile(g_scratch + (family == CFileTypeSetting::FileTypes ? L"Setting.xml" : L"RawSetting.xml"), input);
        CFileTypeSetting setting(family, g_scratch);
        std::vector<FileTypeClass*> classes;
        setting.Load(&classes);
        CFileTypeSetting::FreeClasses(&classes);
    }
}

void FuzzLanguage(const Bytes& input) {
    LanguageFile file;
    file.Parse(DecodeText(std::string(input.begin(), input.end())));
    file.Lcid();
    file.Find(L"LanguageInfo", L"LCID");
    file.Find(L"Common", L"BtnRecoveryStart");
}

void FuzzSkin(const Bytes& input) {
    const std::wstring path = g_scratch + L"skin.ini";
    WriteFile(path, input);
    nsSkin::CSkinFontManager fonts;
    fonts.LoadFonts(path);
    fonts.FindFont(L"Default");
    nsSkin::CSkinEnumManager enums;
    enums.LoadEnums(path);
    enums.GetEnumText(L"ScanType", 1);
    // Every value of every section through the token readers the loaders use.
    nsSkin::CSkinIniFile ini(path);
    wchar_t names[8192];
    DWORD n = ::GetPrivateProfileSectionNamesW(names, 8192, path.c_str());
    for (const wchar_t* section = names; section < names + n && *section; section += wcslen(section) + 1) {
        std::vector<std::wstring> lines;
        ini.ReadSection(section, lines);
        for (const std::wstring& line : lines) {
            size_t equals = line.find(L'=');
            std::wstring value = equals == std::wstring::npos ? line : line.substr(equals + 1);
            nsSkin::SkinFontEntry::Parse(value);
            nsSkin::CSkinEnum::Parse(value);
            std::wstring rest = value;
            nsSkin::ParseSkinRect(rest);
            nsSkin::ParseSkinColor(rest);
            for (int i = 0; i < 64 && !rest.empty(); ++i) nsSkin::ParseSkinNumber(nsSkin::NextSkinToken(rest));
            rest = value;
            for (int i = 0; i < 64 && !rest.empty(); ++i) nsSkin::NextCommaToken(rest);
        }
    }
}

// A hidden skinned dialog that loads one section of the skin: its controls,
// texts, images, mask and layout, the way every page of the program does.
class FuzzDialog : public nsSkin::CSkinDialog {
public:
    FuzzDialog(const std::wstring& path, const std::wstring& section)
        : CSkinDialog(Template().Get(), nullptr), m_path(path), m_section(section) {}
    static const wnd::DialogTemplate& Template() {
        static wnd::DialogTemplate blank(WS_POPUP | WS_CLIPCHILDREN, 0, 60, 40);
        return blank;
    }
    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        SetSkin(*this, m_path, m_section);
        LoadSkin();
        return TRUE;
    }

private:
    std::wstring m_path, m_section;
};

// The sections of the default skin that pages and dialogs load.
const wchar_t* const kDialogSections[] = {
    L"MainDlg", L"ScanTypeDialog", L"SimpleScanDialog", L"FileTypeDialog", L"AddTypesDialog", L"DriveDialog",
    L"AddRAIDDialog", L"DiskListDialog", L"CreateImageDialog", L"ScaningDialog", L"LoadingDialog", L"SavingDialog",
    L"RecoveryDialog", L"SettingDlg", L"ResultsDialog", L"ViewDialog", L"FilterDialog", L"SearchWaitingDialog"};

void FuzzSkinDialog(const Bytes& input) {
    static unsigned next = 0;
    const std::wstring path = g_scratch + L"skin.ini";
    WriteFile(path, input);
    // The skin changed under the same name: its managers read it again.
    nsSkin::ImageListManager().SetSkinPath(path);
    nsSkin::EnumManager().LoadEnums(path);
    nsSkin::FontManager().LoadFonts(path);
    FuzzDialog dialog(path, kDialogSections[next++ % (sizeof kDialogSections / sizeof kDialogSections[0])]);
    if (dialog.Create()) dialog.DestroyWindow();
}

struct Target {
    const char* name;
    void (*run)(const Bytes&);
};
const Target kTargets[] = {
    {"xml", FuzzXml},
    {"filetypes", FuzzFileTypes},
    {"language", FuzzLanguage},
    {"skin", FuzzSkin},
    {"skindialog", FuzzSkinDialog},
};

// ---- mutation ----------------------------------------------------------------

const char kInteresting[] = "<>/=\"' \r\n\t,;[]#0123456789-xX\xEF\xBB\xBF\xFF\xFE";

Bytes Mutate(const std::vector<Bytes>& seeds, std::mt19937& random) {
    Bytes data = seeds[random() % seeds.size()];
    int steps = 1 + random() % 8;
    for (int s = 0; s < steps; ++s) {
        size_t size = data.size();
        switch (random() % 8) {
            case 0:  // a bit
                if (size) data[random() % size] ^= uint8_t(1u << (random() % 8));
                break;
            case 1:  // a byte of the file formats' own
                if (size) data[random() % size] = uint8_t(kInteresting[random() % (sizeof kInteresting - 1)]);
                break;
            case 2:  // a random byte
                if (size) data[random() % size] = uint8_t(random());
                break;
            case 3: {  // a run out
                if (!size) break;
                size_t at = random() % size, n = 1 + random() % std::min<size_t>(size - at, 64);
                data.erase(data.begin() + at, data.begin() + at + n);
                break;
            }
            case 4: {  // a run again somewhere else
                if (!size) break;
                size_t from = random() % size, n = 1 + random() % std::min<size_t>(size - from, 256);
                Bytes run(data.begin() + from, data.begin() + from + n);
                data.insert(data.begin() + random() % (size + 1), run.begin(), run.end());
                break;
            }
            case 5: {  // a piece of another seed
                const Bytes& other = seeds[random() % seeds.size()];
                if (other.empty()) break;
                size_t from = random() % other.size(), n = 1 + random() % std::min<size_t>(other.size() - from, 512);
                data.insert(data.begin() + random() % (size + 1), other.begin() + from, other.begin() + from + n);
                break;
            }
            case 6: {  // a long run of one byte (long names, deep nesting)
                size_t n = 1 + random() % 4096;
                data.insert(data.begin() + random() % (size + 1), n,
                            uint8_t(kInteresting[random() % (sizeof kInteresting - 1)]));
                break;
            }
            default:  // cut short
                if (size) data.resize(random() % size);
                break;
        }
        if (data.size() > (1u << 20)) data.resize(1u << 20);
    }
    return data;
}

std::wstring AsFolder(std::wstring path) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path;
}

Bytes ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Bytes> ReadSeeds(const std::wstring& path) {
    std::vector<Bytes> seeds;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        seeds.push_back(ReadBytes(path));
        return seeds;
    }
    const std::wstring folder = AsFolder(path);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return seeds;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) seeds.push_back(ReadBytes(folder + found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return seeds;
}

// A skin is a folder: the images beside the seed come along, so that the
// mutated description still names real images.
void CopyFolderFiles(const std::wstring& from, const std::wstring& to) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((from + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ::CopyFileW((from + found.cFileName).c_str(), (to + found.cFileName).c_str(), FALSE);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

void RemoveScratch() {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((g_scratch + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileW((g_scratch + found.cFileName).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(g_scratch.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: windows_fuzz TARGET SECONDS SEEDS FINDINGS_FOLDER\n");
        return 2;
    }
    std::wstring wide = argv[1];
    g_target.assign(wide.begin(), wide.end());
    const Target* target = nullptr;
    for (const Target& t : kTargets)
        if (g_target == t.name) target = &t;
    if (!target) {
        std::fprintf(stderr, "windows_fuzz: no target %s\n", g_target.c_str());
        return 2;
    }
    const DWORD seconds = static_cast<DWORD>(_wtoi(argv[2]));
    std::vector<Bytes> seeds = ReadSeeds(argv[3]);
    if (seeds.empty()) seeds.push_back(Bytes());
    g_findings = AsFolder(argv[4]);
    ::CreateDirectoryW(g_findings.c_str(), nullptr);

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    g_scratch = AsFolder(std::wstring(temp) + L"varnis_fuzz_" + std::to_wstring(::GetCurrentProcessId()));
    ::CreateDirectoryW(g_scratch.c_str(), nullptr);
    if (target->run == FuzzSkinDialog) {
        std::wstring seed = argv[3];
        CopyFolderFiles(seed.substr(0, seed.find_last_of(L"\\/") + 1), g_scratch);
    }
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(OnCrash);
    ::CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);

    std::mt19937 random(::GetTickCount());
    const DWORD start = ::GetTickCount();
    unsigned long executions = 0;
    int findings = 0;
    // The seeds first, as they are; then mutations of them.
    for (size_t i = 0; ::GetTickCount() - start < seconds * 1000 || i < seeds.size(); ++i) {
        Bytes input = i < seeds.size() ? seeds[i] : Mutate(seeds, random);
        g_current = &input;
        g_started = ::GetTickCount();
        g_running = true;
        try {
            target->run(input);
        } catch (...) {
            KeepFinding("exception");
            ++findings;
        }
        g_running = false;
        ++executions;
    }
    g_current = nullptr;
    RemoveScratch();
    std::printf("%s: %lu executions, %d findings\n", g_target.c_str(), executions, findings);
    return findings ? 1 : 0;
}
