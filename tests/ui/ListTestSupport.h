/*
 * Lets list code run without the real settings store and without a real page. Text lookups go
 * through a map by key and fall back to one common folder, integer lookups hand back the caller's
 * default, and writes report success but keep nothing. The sink stores events in the order they
 * arrive, and a test then filters them by code.
 */
#pragma once
// List tests: a settings service that answers every text with one folder (or the
// value set for its key), and a page that records the events its lists send.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "framework/OutsideServices.h"

namespace listtest {

class FakeSettings : public ISettingsService {
public:
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOTIMPL; }
    // References are not counted: the test owns the object, which must outlive whatever holds a
    // pointer to it.
    ULONG STREL_CALL AddRef() override { return 1; }
    ULONG STREL_CALL Release() override { return 1; }
    int STREL_CALL GetKeyInt(LPCWSTR, int d, int) override { return d; }
    HRESULT STREL_CALL SetKeyInt(LPCWSTR, int, int) override { return S_OK; }
    HRESULT STREL_CALL GetString(LPCWSTR key, LPWSTR buffer, int capacity, int) override {
        auto it = values.find(key);
        // Copies at most capacity - 1 characters and ends the text; a capacity of 4 turns
        // "C:\data" into "C:\".
        lstrcpynW(buffer, it != values.end() ? it->second.c_str() : folder.c_str(), capacity);
        return S_OK;
    }
    HRESULT STREL_CALL SetString(LPCWSTR, LPCWSTR, int) override { return S_OK; }
    HRESULT STREL_CALL ShowDialog(int, int) override { return S_OK; }
    HRESULT STREL_CALL Reserved9() override { return S_OK; }
    int STREL_CALL GetInt(LPCWSTR, LPCWSTR, int d, int, int) override { return d; }
    HRESULT STREL_CALL SetInt(LPCWSTR, LPCWSTR, int, int, int) override { return S_OK; }
    HRESULT STREL_CALL GetSectionString(LPCWSTR, LPCWSTR, LPWSTR b, int, int, int) override {
        // Section texts come back empty whatever the key, so the buffer needs room for one
        // character.
        b[0] = 0;
        return S_OK;
    }
    HRESULT STREL_CALL SetSectionString(LPCWSTR, LPCWSTR, LPCWSTR, int, int) override { return S_OK; }
    HRESULT STREL_CALL OpenOnlineHelp() override { return S_OK; }
    HRESULT STREL_CALL CheckForUpdates() override { return S_OK; }

    std::wstring folder;
    std::map<std::wstring, std::wstring> values;
};

struct RecordingSink : IStrelEventSink {
    std::vector<StrelEvent> events;
    HRESULT STREL_CALL OnEvent(StrelEvent event) override {
        events.push_back(event);
        return S_OK;
    }
    std::vector<StrelEvent> Of(LONG code) const {
        std::vector<StrelEvent> found;
        for (const StrelEvent& e : events)
            if (e.code == code) found.push_back(e);
        return found;
    }
};

}  // namespace listtest
