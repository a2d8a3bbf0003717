// The main window's pieces that decide without a window: the busy guard's
// order, the "BtnMore" menu, volume notices, the feedback address and the
// post-install program's command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <string>
#include <vector>

#include "MainDlg.h"
#include "model/UITextConstants.h"

namespace {

// Settings that answer one string value for every key.
class OneValueSettings : public ISettingsService {
public:
    // Keeps the pointer and makes no copy, so the text must outlive the object; the tests pass
    // string literals.
    explicit OneValueSettings(const wchar_t* value) : m_value(value) {}
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOTIMPL; }
    // AddRef and Release count nothing: the object lives on the test's stack and its scope alone
    // ends it.
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override { return 0; }
    // The integer getters hand back the caller's own default, as if nothing had been stored; just
    // the two text getters answer with the fixed value.
    int STREL_CALL GetKeyInt(LPCWSTR, int value, int) override { return value; }
    HRESULT STREL_CALL SetKeyInt(LPCWSTR, int, int) override { return S_OK; }
    HRESULT STREL_CALL GetString(LPCWSTR, LPWSTR buffer, int capacity, int) override { return Fill(buffer, capacity); }
    HRESULT STREL_CALL SetString(LPCWSTR, LPCWSTR, int) override { return S_OK; }
    HRESULT STREL_CALL ShowDialog(int, int) override { return S_OK; }
    HRESULT STREL_CALL Reserved9() override { return S_OK; }
    int STREL_CALL GetInt(LPCWSTR, LPCWSTR, int value, int, int) override { return value; }
    HRESULT STREL_CALL SetInt(LPCWSTR, LPCWSTR, int, int, int) override { return S_OK; }
    // Notes section and key joined by a slash before answering, so a test can check which setting
    // was read as well as what was done with it. Both names must be non-null, since they go into a
    // std::wstring.
    HRESULT STREL_CALL GetSectionString(LPCWSTR section, LPCWSTR key, LPWSTR buffer, int capacity, int, int) override {
        asked = std::wstring(section) + L"/" + key;
        return Fill(buffer, capacity);
    }
    HRESULT STREL_CALL SetSectionString(LPCWSTR, LPCWSTR, LPCWSTR, int, int) override { return S_OK; }
    HRESULT STREL_CALL OpenOnlineHelp() override { return S_OK; }
    HRESULT STREL_CALL CheckForUpdates() override { return S_OK; }
    std::wstring asked;

private:
    // lstrcpynW copies at most capacity - 1 characters and ends the text with a null, so a small
    // buffer gets a cut value and still S_OK.
    HRESULT Fill(LPWSTR buffer, int capacity) {
        lstrcpynW(buffer, m_value, capacity);
        return S_OK;
    }
    const wchar_t* m_value;
};

// Reduces the menu to its ids in order, so one vector comparison covers which items there are,
// their order and the entries with id 0 between them.
std::vector<UINT> MenuIds(ISettingsService* settings) {
    std::vector<UINT> ids;
    for (const maindlg::MenuItem& item : maindlg::MoreMenuItems(settings)) ids.push_back(item.id);
    return ids;
}

TEST(MainDlgMenu, TheFeedbackItemOnlyForExactlyOne) {
    // The two lists differ just by 1539, which comes directly after 1530 and before the first 0.
    const std::vector<UINT> without = {1530, 0, 1531, 0, 1532};
    const std::vector<UINT> with = {1530, 1539, 0, 1531, 0, 1532};
    // The setting is compared as text and not as a number: "01" and "1 " would both parse to 1,
    // yet neither shows the item.
    struct Case {
        const wchar_t* value;
        bool feedback;
    } cases[] = {{L"1", true}, {L"1 ", false}, {L"true", false}, {L"", false}, {L"01", false}, {L"2", false}};
    for (const Case& c : cases) {
        OneValueSettings settings(c.value);
        EXPECT_EQ(MenuIds(&settings), c.feedback ? with : without) << c.value;
        EXPECT_EQ(settings.asked, L"StartConfig/IsFeedback");
    }
    // With no settings service the menu is still built, without the feedback item.
    EXPECT_EQ(MenuIds(nullptr), without);
    std::vector<maindlg::MenuItem> items = maindlg::MoreMenuItems(nullptr);
    // Positions 0, 2 and 4 are the entries with a real id in the list without feedback; 1 and 3
    // are the ones with id 0.
    EXPECT_EQ(items[0].text, ui_text::kMenuHelp);
    EXPECT_EQ(items[2].text, ui_text::kMenuCheckForUpdates);
    EXPECT_EQ(items[4].text, ui_text::kMenuAbout);
}

// The probes capture the flags by reference, so clearing a flag changes the next answer without
// building the vector again.
TEST(MainDlgBusyGuard, TheFirstBusyPageInTheOrderGivenSpeaks) {
    bool image = true, scan = true, loading = true;
    std::vector<maindlg::BusyProbe> probes = {
        {[&] { return image; }, ui_text::kBusyCreatingImage},
        {[&] { return scan; }, ui_text::kBusyScanning},
        {[&] { return loading; }, ui_text::kBusyLoading},
    };
    // All three pages are busy here and the first probe wins; each flag cleared below lets the
    // next one in the vector speak.
    EXPECT_STREQ(maindlg::FirstBusyMessage(probes), L"Creating image file, please wait ...");
    image = false;
    EXPECT_STREQ(maindlg::FirstBusyMessage(probes), L"Scaning, please wait!");
    scan = false;
    EXPECT_STREQ(maindlg::FirstBusyMessage(probes), L"Loading, please wait!");
    loading = false;
    EXPECT_EQ(maindlg::FirstBusyMessage(probes), nullptr);
    // Pages the skin did not create are never busy.
    std::vector<maindlg::BusyProbe> missing = {{nullptr, ui_text::kBusyCreatingImage}};
    // A probe without a function is passed over and not called, so the answer is null as when no
    // page is busy.
    EXPECT_EQ(maindlg::FirstBusyMessage(missing), nullptr);
}

TEST(MainDlgDeviceChange, TheLowestDriveOfAVolumeNoticeAndNothingForOthers) {
    DEV_BROADCAST_VOLUME volume = {};
    // The size has to cover the whole record, because a record that is too short is refused, as
    // the last check of this test shows.
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    DEV_BROADCAST_HDR port = {};
    port.dbch_size = sizeof port;
    port.dbch_devicetype = DBT_DEVTYP_PORT;
    // Bit n of the mask stands for the drive letter 'A' + n. Bits 4 and 5 together mean E and F,
    // and the lower one, E, is reported; bit 25 gives Z, while bit 26 lies past Z and gives 0. An
    // empty mask, another event, another device type and a null record give 0 too.
    struct Case {
        WPARAM event;
        DWORD mask;
        const void* record;
        wchar_t letter;
    } cases[] = {
        {DBT_DEVICEARRIVAL, (1u << 4) | (1u << 5), &volume, L'E'},
        {DBT_DEVICEREMOVECOMPLETE, 1u << 25, &volume, L'Z'},
        {DBT_DEVICEARRIVAL, 1u, &volume, L'A'},
        {DBT_DEVICEARRIVAL, 0, &volume, 0},
        {DBT_DEVICEARRIVAL, 1u << 26, &volume, 0},
        {DBT_DEVICEQUERYREMOVE, 1u << 4, &volume, 0},
        {DBT_DEVICEARRIVAL, 0, &port, 0},
        {DBT_DEVICEARRIVAL, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The table holds the address of the one shared record, so each case's mask is put into it
        // just before the call.
        volume.dbcv_unitmask = c.mask;
        EXPECT_EQ(maindlg::VolumeNoticeLetter(c.event, reinterpret_cast<LPARAM>(c.record)), c.letter)
            << c.event << " " << c.mask;
    }
    // A record too short to hold a unit mask is not read as one.
    DEV_BROADCAST_HDR shortVolume = {sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    // The common header ends where the unit mask would begin, so with this size the mask would lie
    // outside the record.
    EXPECT_EQ(maindlg::VolumeNoticeLetter(DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&shortVolume)), 0);
}

TEST(MainDlgFeedback, VersionSuffixAndOnlyWebAddresses) {
    EXPECT_EQ(maindlg::FeedbackVersionSuffix(L"3.1.0.12"), L"3.1.0.");
    EXPECT_EQ(maindlg::FeedbackVersionSuffix(L"1.0.2.17"), L"1.0.2.");
    EXPECT_EQ(maindlg::FeedbackVersionSuffix(L"1.2"), L"1");
    EXPECT_EQ(maindlg::FeedbackVersionSuffix(L"12"), L"12");
    EXPECT_EQ(maindlg::FeedbackVersionSuffix(L""), L"");
    struct Case {
        const wchar_t* address;
        bool web;
    } cases[] = {{L"http://example.com/feedback?v=1.0.2", true}, {L"HTTPS://example.com/", true},
                 {L"file:///C:/Windows/system32/calc.exe", false}, {L"C:\\Windows\\notepad.exe", false},
                 {L"http://", false}, {L"", false}, {L"mailto:someone@example.com", false}};
    for (const Case& c : cases) EXPECT_EQ(maindlg::IsWebAddress(c.address), c.web) << c.address;
}

TEST(MainDlgPostInstall, TheAddressIsOneQuotedArgument) {
    // The folder gains a backslash when it lacks one, as "C:\P" shows. Quotes inside the address
    // are dropped, so it can't end its own argument: x" /evil "y stays the single argument "x
    // /evil y". A backslash at the end goes too, because a backslash before the closing quote
    // would make Windows argument parsing take that quote as text.
    struct Case {
        const wchar_t* folder;
        const wchar_t* url;
        const wchar_t* command;
    } cases[] = {
        {L"C:\\Program Files\\Dovrane\\", L"http://example.com/i",
         L"\"C:\\Program Files\\Dovrane\\Velmorin.exe\" \"http://example.com/i\""},
        {L"C:\\P", L"http://example.com/a b", L"\"C:\\P\\Velmorin.exe\" \"http://example.com/a b\""},
        {L"C:\\P\\", L"x\" /evil \"y", L"\"C:\\P\\Velmorin.exe\" \"x /evil y\""},
        {L"C:\\P\\", L"http://e.com\\", L"\"C:\\P\\Velmorin.exe\" \"http://e.com\""},
    };
    for (const Case& c : cases) EXPECT_EQ(maindlg::PostInstallCommandLine(c.folder, c.url), c.command) << c.url;
}

}  // namespace
