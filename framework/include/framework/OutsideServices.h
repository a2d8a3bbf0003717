#pragma once
// The services of the two outside module libraries, reached through the bus:
// settings and language from Tarrowin.dll, version values from Tessaly.dll.
// No reference counting is done on them; they live until the bus is destroyed.

#include <windows.h>
#include <oleauto.h>

#include "StrelInterfaces.h"

// Settings by section and key. The trailing fixed arguments are passed as the
// callers always pass them (1 or 0) and carry no meaning.
struct ISettingsService {
    virtual HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) = 0;
    virtual ULONG STREL_CALL AddRef() = 0;
    virtual ULONG STREL_CALL Release() = 0;
    virtual int STREL_CALL GetKeyInt(LPCWSTR key, int defaultValue, int reserved) = 0;
    virtual HRESULT STREL_CALL SetKeyInt(LPCWSTR key, int value, int reserved) = 0;
    // Fills `buffer` (terminated; empty when nothing is stored).
    virtual HRESULT STREL_CALL GetString(LPCWSTR key, LPWSTR buffer, int capacity, int reserved) = 0;
    virtual HRESULT STREL_CALL SetString(LPCWSTR key, LPCWSTR text, int reserved) = 0;
    enum { kAboutBox = 2 };
    virtual HRESULT STREL_CALL ShowDialog(int kind, int reserved) = 0;
    virtual HRESULT STREL_CALL Reserved9() = 0;
    virtual int STREL_CALL GetInt(LPCWSTR section, LPCWSTR key, int defaultValue, int reserved1, int reserved2) = 0;
    virtual HRESULT STREL_CALL SetInt(LPCWSTR section, LPCWSTR key, int value, int reserved1, int reserved2) = 0;
    virtual HRESULT STREL_CALL GetSectionString(LPCWSTR section, LPCWSTR key, LPWSTR buffer, int capacity,
                                                int reserved1, int reserved2) = 0;
    virtual HRESULT STREL_CALL SetSectionString(LPCWSTR section, LPCWSTR key, LPCWSTR text, int reserved1,
                                                int reserved2) = 0;
    virtual HRESULT STREL_CALL OpenOnlineHelp() = 0;
    virtual HRESULT STREL_CALL CheckForUpdates() = 0;
};

// Translation of text keys (the English texts) and the choice of language.
struct ILanguageService {
    // The largest text a translation can be, terminator included.
    enum { kMaxText = 2048, kMaxLanguages = 1024 };
    virtual HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) = 0;
    virtual ULONG STREL_CALL AddRef() = 0;
    virtual ULONG STREL_CALL Release() = 0;
    virtual HRESULT STREL_CALL Reserved4() = 0;
    virtual HRESULT STREL_CALL Reserved5() = 0;
    virtual HRESULT STREL_CALL Reserved6() = 0;
    virtual HRESULT STREL_CALL Reserved7() = 0;
    virtual HRESULT STREL_CALL RegisterWindow(HWND window, LPCWSTR section) = 0;
    virtual HRESULT STREL_CALL Reserved9() = 0;
    // Replaces the key in `buffer` by its translation, never more than kMaxText
    // characters with the terminator; keeps the key when there is none. Callers
    // with smaller buffers go through TranslateText.
    virtual HRESULT STREL_CALL Translate(LPWSTR buffer, LPCWSTR section) = 0;
    virtual HRESULT STREL_CALL Reserved11() = 0;
    virtual HRESULT STREL_CALL Reserved12() = 0;
    virtual HRESULT STREL_CALL SetLanguage(LANGID language) = 0;
    // `buffer` holds at least MAX_PATH characters.
    virtual HRESULT STREL_CALL GetLanguageFile(LPWSTR buffer, LANGID language) = 0;
    // `count` is the capacity of `languages` on entry and the number filled on return.
    virtual HRESULT STREL_CALL EnumLanguages(LANGID* languages, int* count) = 0;
    virtual HRESULT STREL_CALL GetLanguage(LANGID* language, int reserved) = 0;
};

// Version information by name.
struct ITessalyService {
    virtual HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) = 0;
    virtual ULONG STREL_CALL AddRef() = 0;
    virtual ULONG STREL_CALL Release() = 0;
    virtual HRESULT STREL_CALL Reserved4() = 0;
    virtual HRESULT STREL_CALL Reserved5() = 0;
    // A new BSTR in *out that the caller frees with SysFreeString; "LocalHelp"
    // is the help file's path relative to the program's folder.
    virtual HRESULT STREL_CALL GetString(LPCWSTR name, BSTR* out, int reserved) = 0;
};
