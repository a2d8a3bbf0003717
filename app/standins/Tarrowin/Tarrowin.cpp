// Our stand-in for the settings and language library: the factory object is the
// library's module and answers both services.
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "LanguageFile.h"
#include "framework/ModuleDir.h"
#include "framework/OutsideServices.h"
#include "StandInLibrary.h"
#include "framework/Translate.h"

namespace {

// SettingsPath joins this name directly to m_folder, so the folder must already end in a
// backslash.
const wchar_t kSettingsFile[] = L"Tarrowin.dll.cfg";
// Where keys without a section live.
const wchar_t kPlainSection[] = L"Tarrowin";
const LANGID kEnglish = 1033;

// The result ends in a null whenever anything is written. With capacity 4, "Hello" becomes "Hel"
// plus the null; a null buffer or zero capacity is left alone.
void CopyTruncated(LPWSTR out, size_t capacity, const std::wstring& text) {
    if (!out || capacity == 0) return;
    size_t n = std::min(text.size(), capacity - 1);
    wmemcpy(out, text.data(), n);
    out[n] = 0;
}

// One object is the module and both services. The settings calls all end in Read or Write on the
// profile file, while the language calls work on m_files, the table of languages found, and
// m_current, the translations of the chosen one. LoadLanguages builds both, and it finds its
// folder through the settings side.
class CTarrowinModule : public CStrelAppModuleBase, public ISettingsService, public ILanguageService {
public:
    CTarrowinModule() : m_folder(GetModuleDir(StandInLibrary(), true)) {}

    // ---- shared by the module and both services
    HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each interface is a separate base at its own address inside the object, so the cast must
        // come before the pointer is stored as void*. Both settings identifiers get the same base.
        if (strel::SameGuid(iid, strel::IID_ISettingsService) || strel::SameGuid(iid, strel::IID_ISettingsServiceViews))
            *out = static_cast<ISettingsService*>(this);
        else if (strel::SameGuid(iid, strel::IID_ILanguageService))
            *out = static_cast<ILanguageService*>(this);
        return *out ? S_OK : E_NOINTERFACE;
    }
    // References are not counted here: AddRef does nothing and QueryInterface takes none.
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override { return CStrelAppModuleBase::Release(); }

    // Scans the folder again on every call, unlike LoadLanguagesOnce, so a language picked through
    // SetLanguage is replaced by the configured one.
    HRESULT STREL_CALL Initialize() override {
        LoadLanguages();
        return S_OK;
    }

    // ---- ISettingsService
    int STREL_CALL GetKeyInt(LPCWSTR key, int defaultValue, int) override {
        // The last two arguments are ignored by GetInt; the plain key methods are the section
        // methods with the section fixed.
        return GetInt(kPlainSection, key, defaultValue, 1, 0);
    }
    HRESULT STREL_CALL SetKeyInt(LPCWSTR key, int value, int) override { return SetInt(kPlainSection, key, value, 0, 0); }
    HRESULT STREL_CALL GetString(LPCWSTR key, LPWSTR buffer, int capacity, int) override {
        return GetSectionString(kPlainSection, key, buffer, capacity, 0, 0);
    }
    HRESULT STREL_CALL SetString(LPCWSTR key, LPCWSTR text, int) override {
        return SetSectionString(kPlainSection, key, text, 0, 0);
    }
    HRESULT STREL_CALL ShowDialog(int kind, int) override {
        if (kind != kAboutBox) return E_NOTIMPL;
        const std::wstring name = Read(kPlainSection, L"AppName");
        std::wstring text = name;
        const std::wstring version = ProgramVersion();
        if (!version.empty()) text += L"\r\nVersion " + version;
        text += L"\r\n\r\nFinds lost files on disks, volumes and image files and copies them into a folder you "
                L"choose. It only ever reads the scanned device.";
        const std::wstring caption = L"About " + name;
        // May be null when this thread has no active window; the message box then simply has no
        // owner.
        HWND owner = ::GetActiveWindow();
        ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    HRESULT STREL_CALL Reserved9() override { return E_NOTIMPL; }
    // A stored "12abc" gives 12 and a stored "0" gives 0, while an absent, empty or non-numeric
    // value gives the default.
    int STREL_CALL GetInt(LPCWSTR section, LPCWSTR key, int defaultValue, int, int) override {
        std::wstring text = Read(section, key);
        if (text.empty()) return defaultValue;
        wchar_t* end = nullptr;
        long value = wcstol(text.c_str(), &end, 10);
        // wcstol leaves end at the start of the text when it converted no digits, which tells
        // "abc" from a real 0.
        return end == text.c_str() ? defaultValue : static_cast<int>(value);
    }
    HRESULT STREL_CALL SetInt(LPCWSTR section, LPCWSTR key, int value, int, int) override {
        return Write(section, key, std::to_wstring(value).c_str());
    }
    // A key without a value still succeeds and yields an empty string, and a value too long for
    // the buffer is cut without a sign to the caller.
    HRESULT STREL_CALL GetSectionString(LPCWSTR section, LPCWSTR key, LPWSTR buffer, int capacity, int, int) override {
        if (!buffer || capacity <= 0) return E_INVALIDARG;
        CopyTruncated(buffer, static_cast<size_t>(capacity), Read(section, key));
        return S_OK;
    }
    HRESULT STREL_CALL SetSectionString(LPCWSTR section, LPCWSTR key, LPCWSTR text, int, int) override {
        // A null text would make the profile call delete the key, so it is stored as an empty
        // value instead.
        return Write(section, key, text ? text : L"");
    }
    HRESULT STREL_CALL OpenOnlineHelp() override {
        std::wstring address = Read(kPlainSection, L"OnlineHelpURL");
        // Only web addresses: the value must not start a program.
        if (address.compare(0, 7, L"http://") != 0 && address.compare(0, 8, L"https://") != 0) return S_FALSE;
        ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return S_OK;
    }
    // The stand-in knows no place to look for a newer version.
    HRESULT STREL_CALL CheckForUpdates() override { return S_FALSE; }

    // ---- ILanguageService
    HRESULT STREL_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT STREL_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT STREL_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT STREL_CALL Reserved7() override { return 0; }
    HRESULT STREL_CALL RegisterWindow(HWND window, LPCWSTR section) override {
        m_windows[window] = section ? section : L"";
        return S_OK;
    }
    HRESULT STREL_CALL Reserved11() override { return E_NOTIMPL; }
    HRESULT STREL_CALL Reserved12() override { return E_NOTIMPL; }
    // The buffer is both the key and the result, so it must have room for kMaxText characters. The
    // given section is searched first, then Common. On S_FALSE the buffer is unchanged and the
    // caller goes on showing the key.
    HRESULT STREL_CALL Translate(LPWSTR buffer, LPCWSTR section) override {
        if (!buffer) return E_POINTER;
        LoadLanguagesOnce();
        // The length is bounded so that a buffer without a null is not read past kMaxText.
        std::wstring key(buffer, wcsnlen(buffer, kMaxText));
        const std::wstring* translation = m_current.Find(section ? section : L"", key);
        if (!translation) translation = m_current.Find(L"Common", key);
        // A translation whose conversions differ from the key's would be used as
        // a format with the key's arguments: the key stays.
        if (!translation || !FormatSpecifiersMatch(key.c_str(), translation->c_str())) return S_FALSE;
        CopyTruncated(buffer, kMaxText, *translation);
        return S_OK;
    }
    // Changes m_current and m_language together, or neither when the language is unknown or its
    // file does not load.
    HRESULT STREL_CALL SetLanguage(LANGID language) override {
        LoadLanguagesOnce();
        // English needs no file because the keys serve as the English texts: an empty table makes
        // each lookup fail, and Translate then leaves the key in place.
        if (language == kEnglish && !m_files.count(kEnglish)) {
            m_current = LanguageFile();
            m_language = kEnglish;
            return S_OK;
        }
        auto file = m_files.find(language);
        if (file == m_files.end()) return E_INVALIDARG;
        // Loading into a local keeps the current translations intact if the file cannot be read.
        LanguageFile loaded;
        if (!loaded.Load(InstallDirectory() + file->second)) return E_FAIL;
        m_current = std::move(loaded);
        m_language = language;
        return S_OK;
    }
    // The buffer must hold MAX_PATH characters. It receives a bare file name, or an empty string
    // when the language has no file.
    HRESULT STREL_CALL GetLanguageFile(LPWSTR buffer, LANGID language) override {
        if (!buffer) return E_POINTER;
        LoadLanguagesOnce();
        buffer[0] = 0;
        auto file = m_files.find(language);
        // English without a file is still a valid language, so it is told apart from an unknown
        // one.
        if (file == m_files.end()) return language == kEnglish ? S_FALSE : E_INVALIDARG;
        CopyTruncated(buffer, MAX_PATH, file->second);
        return S_OK;
    }
    // On entry count is the capacity of the array, on return the number written. English comes
    // first and the others follow in ascending order, as the map sorts them.
    HRESULT STREL_CALL EnumLanguages(LANGID* languages, int* count) override {
        if (!languages || !count) return E_POINTER;
        LoadLanguagesOnce();
        std::vector<LANGID> all;
        all.push_back(kEnglish);
        for (const auto& file : m_files)
            if (file.first != kEnglish) all.push_back(file.first);
        // With files for 1031, 1033 and 1036 the list is 1033, 1031, 1036; a count of 2 returns
        // the first two. A negative count is taken as 0.
        int n = std::min<int>(std::max(*count, 0), static_cast<int>(all.size()));
        std::copy(all.begin(), all.begin() + n, languages);
        *count = n;
        return S_OK;
    }
    HRESULT STREL_CALL GetLanguage(LANGID* language, int) override {
        if (!language) return E_POINTER;
        LoadLanguagesOnce();
        *language = m_language;
        return S_OK;
    }

private:
    std::wstring SettingsPath() const { return m_folder + kSettingsFile; }

    // The program's version as the version service gives it; empty without one.
    std::wstring ProgramVersion() const {
        ITessalyService* service = nullptr;
        // A missing bus, a missing service or a failed call all end in an empty string, and
        // ShowDialog then leaves out the version line.
        if (!m_bus || FAILED(QueryModuleInterface(m_bus, strel::MID_Tessaly, strel::IID_ITessalyService,
                                                  reinterpret_cast<void**>(&service))) ||
            !service)
            return std::wstring();
        BSTR value = nullptr;
        std::wstring version;
        if (SUCCEEDED(service->GetString(L"Version", &value, 0)) && value) version = value;
        // The string belongs to the caller, and it is freed even when the call reported failure.
        if (value) ::SysFreeString(value);
        return version;
    }

    // Reads the file anew on each call, so outside edits show at once. An empty stored value
    // cannot be told from an absent one.
    std::wstring Read(LPCWSTR section, LPCWSTR key) {
        if (!key) return std::wstring();
        // A null section would make the profile call list section names instead of reading a
        // value; the null key above is refused for the same kind of reason.
        if (!section || !*section) section = kPlainSection;
        std::vector<wchar_t> value(32768, 0);
        ::GetPrivateProfileStringW(section, key, L"", value.data(), static_cast<DWORD>(value.size()),
                                   SettingsPath().c_str());
        std::wstring text(value.data());
        // Built-in defaults apply only in the plain section and only when nothing is stored, so
        // InstallDirectory falls back to the module's folder.
        if (text.empty() && wcscmp(section, kPlainSection) == 0) {
            if (_wcsicmp(key, L"AppName") == 0) return L"Dovrane";
            if (_wcsicmp(key, L"InstallDirectory") == 0) return m_folder;
        }
        return text;
    }

    HRESULT Write(LPCWSTR section, LPCWSTR key, LPCWSTR text) {
        if (!key) return E_INVALIDARG;
        if (!section || !*section) section = kPlainSection;
        std::wstring path = SettingsPath();
        // A new file starts as UTF-16, so the profile writer keeps every character.
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // CREATE_NEW fails if the file has appeared since the check, so settings written
            // meanwhile are not wiped.
            HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                const unsigned char bom[2] = {0xFF, 0xFE};
                DWORD written = 0;
                ::WriteFile(file, bom, 2, &written, nullptr);
                ::CloseHandle(file);
            }
        }
        // A failed creation above is not reported by itself; this call's outcome decides the
        // result.
        return ::WritePrivateProfileStringW(section, key, text, path.c_str()) ? S_OK : E_FAIL;
    }

    std::wstring InstallDirectory() {
        std::wstring folder = Read(kPlainSection, L"InstallDirectory");
        // Callers append file names directly, so "C:\App" has to become "C:\App\".
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        return folder;
    }

    void LoadLanguagesOnce() {
        if (!m_loaded) LoadLanguages();
    }

    // Every language file of the install directory, then English (its file when
    // there is one) or the language that "Ombrisel.ini" names.
    void LoadLanguages() {
        // Set before anything else because SetLanguage, called below, goes through
        // LoadLanguagesOnce; with the flag still false the two would call each other without end.
        m_loaded = true;
        m_files.clear();
        std::wstring folder = InstallDirectory();
        WIN32_FIND_DATAW found = {};
        HANDLE search = ::FindFirstFileW((folder + L"*.cfg").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                LanguageFile file;
                // The pattern also matches the settings file when it lies in this folder. A file
                // that does not load, or that gives no language identifier, is passed over.
                if (!file.Load(folder + found.cFileName)) continue;
                unsigned lcid = file.Lcid();
                // The first file found for a language wins; later ones with the same identifier
                // are ignored.
                if (lcid && !m_files.count(static_cast<LANGID>(lcid))) m_files[static_cast<LANGID>(lcid)] = found.cFileName;
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        // English without translations is the fallback that stays if neither SetLanguage call
        // below succeeds.
        m_language = kEnglish;
        m_current = LanguageFile();
        // An English file gives the keys that are names their readable texts.
        if (m_files.count(kEnglish)) SetLanguage(kEnglish);
        // Stays empty when nothing is configured, and an empty name matches no file, so English
        // remains.
        wchar_t chosen[MAX_PATH] = {};
        ::GetPrivateProfileStringW(L"Common", L"LanguageFile", L"", chosen, MAX_PATH, (folder + L"Ombrisel.ini").c_str());
        for (const auto& file : m_files)
            if (_wcsicmp(file.second.c_str(), chosen) == 0) SetLanguage(file.first);
    }

    std::wstring m_folder;
    bool m_loaded = false;
    std::map<LANGID, std::wstring> m_files;  // language -> file name in the install directory
    LANGID m_language = kEnglish;
    // Holds the chosen language only; the other files are read again when SetLanguage picks them.
    LanguageFile m_current;
    std::map<HWND, std::wstring> m_windows;
};

}  // namespace

// The class is local to this source, so this function is how the rest of the program gets the
// module.
extern "C" IStrelAppModule* STREL_CALL TarrowinModuleFactory() { return NewStandInModule<CTarrowinModule>(); }
