// The program's own skin sections of a dialog (BUTTONSEX, PROGRESSINFOEX,
// APPVIEWS) and the choice of the skin file.
#include <cstdio>
#include <string>
#include <vector>

#include "skin/SkinDialogEx.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"

namespace nsSkin {

namespace {

// A path that names a folder counts as missing, so what passes this test can be opened as a file.
bool FileExists(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Converts in two passes: the first asks for the size, the second fills the string. The length is
// explicit, so no terminator is counted and the result holds just the converted characters.
std::wstring FromCodePage(UINT codePage, const char* text, int length) {
    // A length of 0 makes the API fail and -1 would make it search for a terminator, so neither is
    // passed on.
    if (length <= 0) return std::wstring();
    int size = ::MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text, length, &wide[0], size);
    return wide;
}

// A small list file in whichever of the usual encodings it was saved.
std::wstring ReadTextFile(const std::wstring& path) {
    // Binary mode keeps the bytes as stored, which the byte order mark tests below need. A file
    // that cannot be opened gives an empty string, the same as an empty file.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return std::wstring();
    std::string bytes;
    char chunk[4096];
    size_t got;
    // A list of languages is a few lines; anything past this is not one.
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < (1u << 20)) bytes.append(chunk, got);
    fclose(file);
    // Little-endian UTF-16 needs no conversion because wchar_t has 16 bits on Windows. The
    // division drops an odd last byte: 9 bytes give (9 - 2) / 2 = 3 characters.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return FromCodePage(CP_UTF8, bytes.data() + 3, static_cast<int>(bytes.size() - 3));
    return FromCodePage(CP_ACP, bytes.data(), static_cast<int>(bytes.size()));
}

// The file name of the first "number=file" line whose number is `language`.
std::wstring LanguageSkinFile(const std::wstring& list, LANGID language) {
    size_t start = 0;
    while (start < list.size()) {
        // CR and LF each end a line, so a CRLF pair yields one extra empty line, which is skipped
        // for want of an equals sign.
        size_t end = list.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring line = TrimSkinText(list.substr(start, end - start));
        start = end + 1;
        size_t equals = line.find(L'=');
        if (equals == std::wstring::npos || equals == 0) continue;
        std::wstring number = TrimSkinText(line.substr(0, equals));
        // Only plain digits reach SkinDecimal. "1033 = english.ini" gives "english.ini" for
        // language 1033, while a line starting "0x409=" is passed over.
        if (number.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        if (SkinDecimal(number) != static_cast<int>(language)) continue;
        return TrimSkinText(line.substr(equals + 1));
    }
    return std::wstring();
}

// The folder must already end in a backslash. File "a.png" with subfolder "Login" becomes
// Skins\Default\Login\a.png below it; without a subfolder that level is left out.
std::wstring DefaultSkinImage(const std::wstring& programFolder, const std::wstring& subFolder,
                              const std::wstring& file) {
    std::wstring path = programFolder + L"Skins\\Default\\";
    if (!subFolder.empty()) path += subFolder + L"\\";
    return path + file;
}

}  // namespace

// Settles the folder first and the file in it second. The folder comes from the settings, read as
// 8-bit or wide text depending on whether multibyte.txt exists, with the default folder as
// fallback. The returned skin.ini path is not tested for existence, so the caller must cope with a
// missing file.
std::wstring ResolveSkinIniPath(ISettingsService* settings, ILanguageService* language,
                                const std::wstring& programFolder) {
    const std::wstring defaultFolder = programFolder + L"skins\\default\\";
    std::wstring folder;
    if (FileExists(programFolder + L"multibyte.txt")) {
        if (settings) {
            // The setting holds 8-bit text here: the buffer is sized in bytes and the
            // service told how many of its characters fit.
            char bytes[MAX_PATH] = {};
            settings->GetString(L"CurrentSkinPath", reinterpret_cast<LPWSTR>(bytes), MAX_PATH / sizeof(wchar_t), 1);
            bytes[MAX_PATH - 1] = '\0';
            folder = FromCodePage(CP_MACCP, bytes, static_cast<int>(strlen(bytes)));
        }
        // Nothing else names a folder then; the default one is the sound choice.
        if (folder.empty()) folder = defaultFolder;
    } else {
        wchar_t path[MAX_PATH] = {};
        if (settings) settings->GetString(L"CurrentSkinPath", path, MAX_PATH, 1);
        path[MAX_PATH - 1] = L'\0';
        folder = path;
        if (folder.empty()) {
            // In this branch the fallback is also written back under both setting names, so later
            // readers of either find the folder in use.
            folder = defaultFolder;
            if (settings) {
                settings->SetString(L"CurrentSkinPath", folder.c_str(), 1);
                settings->SetString(L"SkinPath", folder.c_str(), 1);
            }
        }
    }
    // The folder cannot be empty here, since both branches fill it in, so back() is valid.
    if (folder.back() != L'\\') folder += L'\\';
    const std::wstring listFile = folder + L"LanguangeAssociatedFiles.ini";
    if (language && FileExists(listFile)) {
        LANGID current = 0;
        if (SUCCEEDED(language->GetLanguage(&current, 0))) {
            std::wstring name = LanguageSkinFile(ReadTextFile(listFile), current);
            // A list entry counts only if its file exists; otherwise the language is ignored and
            // skin.ini is used.
            if (!name.empty() && FileExists(folder + name)) return folder + name;
        }
    }
    return folder + L"skin.ini";
}

// Field order: button, image file, image subfolder, frame flag, font height, text format, four
// margins, five colours. An empty height or format leaves the entry's own default in place, and
// hasFormat tells a given format from an absent one.
ButtonExEntry ParseButtonExEntry(std::wstring value, const std::wstring& programFolder) {
    std::vector<std::wstring> tokens;
    while (!value.empty() && tokens.size() < 15) tokens.push_back(NextSkinToken(value));
    // Pads a short line with empty tokens, so the fixed indexes below stay in range; a line with 3
    // fields gets 12 empty ones.
    tokens.resize(15);
    ButtonExEntry entry;
    entry.button = tokens[0];
    if (!tokens[1].empty()) entry.imagePath = DefaultSkinImage(programFolder, tokens[2], tokens[1]);
    entry.frameMode = tokens[3] == L"1";
    if (!tokens[4].empty()) entry.fontHeight = SkinDecimal(tokens[4]);
    if (!tokens[5].empty()) {
        entry.hasFormat = true;
        entry.format = static_cast<UINT>(ParseSkinNumber(tokens[5]));
    }
    // Margins count only as a complete set of four: one empty field drops them all, and the
    // colours below follow the same rule with five.
    entry.hasMargins = !tokens[6].empty() && !tokens[7].empty() && !tokens[8].empty() && !tokens[9].empty();
    if (entry.hasMargins)
        entry.margins = RECT{SkinDecimal(tokens[6]), SkinDecimal(tokens[7]), SkinDecimal(tokens[8]),
                             SkinDecimal(tokens[9])};
    entry.hasColors = true;
    for (int i = 0; i < 5; ++i) entry.hasColors = entry.hasColors && !tokens[10 + i].empty();
    if (entry.hasColors)
        for (int i = 0; i < 5; ++i) entry.colors[i] = CSkinDialogEx::ParseHexColor(tokens[10 + i].c_str());
    return entry;
}

// The record hangs on the button window's user data, so that slot must hold nothing else. Null
// means no record has been attached yet.
ButtonImageRecord* ButtonImageRecordOf(HWND button) {
    return button ? reinterpret_cast<ButtonImageRecord*>(::GetWindowLongPtrW(button, GWLP_USERDATA)) : nullptr;
}

// Looks are applied on each call, but the strip image only while a button has no record. To give a
// button another image, FreeButtonRecords has to run first.
void CSkinDialogEx::LoadButtonsEx() {
    if (CurrentSkinFile().empty()) return;
    CSkinIniFile ini(CurrentSkinFile());
    for (const SkinListEntry& item : ReadListCountBounded(ini, m_skinName + L"/BUTTONSEX")) {
        ButtonExEntry entry = ParseButtonExEntry(item.value, m_programFolder);
        CSkinButton* button = FindSkinButton(entry.button);
        if (!button || !button->IsWindow()) continue;
        ApplyButtonExLooks(*button, entry);
        if (entry.imagePath.empty() || ButtonImageRecordOf(button->m_hWnd)) continue;
        // The window now holds the only pointer to this record; FreeButtonRecords deletes it.
        auto* record = new ButtonImageRecord{static_cast<BYTE>(entry.frameMode ? 1 : 0), entry.imagePath};
        ::SetWindowLongPtrW(button->m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
        ApplyButtonStripImage(*button, *record, -1);
    }
}

// Must run while the button windows still exist, because a record can be reached only through its
// window. Clearing the slot prevents a second delete and lets LoadButtonsEx attach a new record.
void CSkinDialogEx::FreeButtonRecords() {
    for (const auto& button : m_buttons) {
        if (!button->IsWindow()) continue;
        delete ButtonImageRecordOf(button->m_hWnd);
        ::SetWindowLongPtrW(button->m_hWnd, GWLP_USERDATA, 0);
    }
}

void CSkinDialogEx::LoadProgressInfoEx() {
    if (CurrentSkinFile().empty()) return;
    CSkinIniFile ini(CurrentSkinFile());
    // Each value reads as control name, image file, subfolder; entries whose control is not in the
    // dialog are skipped.
    for (const SkinListEntry& item : ReadListCountBounded(ini, m_skinName + L"/PROGRESSINFOEX")) {
        std::wstring rest = item.value;
        std::wstring name = NextSkinToken(rest);
        std::wstring file = NextSkinToken(rest);
        std::wstring subFolder = NextSkinToken(rest);
        CSkinControl* control = FindControl(name);
        if (!control) continue;
        ApplyExtraImage(*control, DefaultSkinImage(m_programFolder, subFolder, file));
    }
}

void CSkinDialogEx::LoadAppViews() {
    if (!m_uiControl) return;
    // Views from an earlier load are released first, so loading again does not stack a second set
    // on the dialog.
    ReleaseEmbeddedViews();
    CSkinIniFile ini(CurrentSkinFile());
    const std::wstring section = m_skinName + L"/APPVIEWS";
    for (int n = 1;; ++n) {
        std::wstring value = ini.ReadString(section, std::to_wstring(n));
        // Entries are numbered from 1 and the first missing or empty one ends the list: with 1, 2
        // and 4 present, 4 is not read.
        if (value.empty()) break;
        std::wstring name = NextCommaToken(value);
        RECT rect = ParseSkinRect(value);
        std::wstring parameter = value;
        IStrelAppModuleView* view = nullptr;
        HRESULT result = m_uiControl->CreateControl(name.c_str(), m_hWnd, &rect, parameter.c_str(), &view);
        // A view that fails to be created is left out and the loop goes on; the others are kept
        // for ReleaseEmbeddedViews.
        if (SUCCEEDED(result) && view) m_embeddedViews.push_back(view);
    }
}

}  // namespace nsSkin
