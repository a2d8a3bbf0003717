/*
 * Turns names from a scanned tree into paths below one recovery folder, and checks whether a
 * target folder lies on a scanned device. A node's name is first reduced to the code page, then
 * made a valid component, then shortened until the whole path fits with its number.
 * RecoveryPathMaker makes the folders from the root downwards and remembers them; the folder path
 * it returns is what FileNameCandidate needs next. Folder and file paths must pass IsInsideFolder
 * before they are used. Failures come back as empty strings or error codes.
 */
#include "model/RecoveryPaths.h"

#include <cwchar>
#include <vector>

#include <winioctl.h>

#include <cstring>
#include <set>

#include "varnis/FileNode.h"
#include "varnis/Partition.h"
#include "model/Utilities.h"

namespace recovery {

namespace {

// A character beyond U+FFFF takes two units, a high surrogate and then a low one. CutName and
// KeepToCodePage treat such a pair as one character.
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters the system treats as part of a path's syntax, and the look-alikes
// that a best-fit conversion would turn into them.
bool IsUnsafeCharacter(wchar_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case L'\\': case L'/': case L':': case L'*': case L'?': case L'"': case L'<': case L'>': case L'|':
    // fullwidth forms
    case 0xFF3C: case 0xFF0F: case 0xFF1A: case 0xFF0A: case 0xFF1F: case 0xFF02: case 0xFF1C: case 0xFF1E:
    case 0xFF5C:
    // small forms
    case 0xFE68: case 0xFE55: case 0xFE56: case 0xFE61: case 0xFE64: case 0xFE65:
    // slashes, colons and a vertical line of other blocks
    case 0x2215: case 0x2044: case 0x29F5: case 0x29F8: case 0x29F9: case 0x2236: case 0x2223: case 0x02D0:
    case 0x0589: case 0xA789:
        return true;
    default:
        return false;
    }
}

// For "nul.tar.gz" the base is "NUL", so the name counts as a device whatever extensions follow;
// "null.txt" does not.
bool IsDeviceName(const std::wstring& name) {
    // The system matches the part before the first '.', less trailing spaces.
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
    for (wchar_t& c : base) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* n : kNames) {
        if (base == n) return true;
    }
    // Exactly four units: "com1.txt" matches here, while "com10" has five and is an ordinary name.
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        wchar_t d = base[3];
        // Digits, and the superscript digits the system also takes as port numbers.
        if ((d >= L'0' && d <= L'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3) return true;
    }
    return false;
}

// Cuts a name to `units` code units, keeping a short extension and whole surrogate pairs.
std::wstring CutName(const std::wstring& name, size_t units) {
    if (name.size() <= units) return name;
    size_t dot = name.rfind(L'.');
    std::wstring ext;
    // An extension is kept when it has at most 16 units, dot included, and leaves room for at
    // least one unit of the stem. "abcdef.txt" cut to 8 units becomes "abcd.txt". A longer one is
    // cut like the rest of the name.
    if (dot != std::wstring::npos && dot > 0 && name.size() - dot <= 16 && name.size() - dot < units)
        ext = name.substr(dot);
    std::wstring stem = name.substr(0, name.size() - ext.size());
    size_t keep = units - ext.size();
    if (keep < stem.size()) {
        // The cut would fall between the halves of a pair, so the high half goes too and the
        // result is one unit shorter.
        if (keep > 0 && IsHighSurrogate(stem[keep - 1])) --keep;
        stem.resize(keep);
    }
    return stem + ext;
}

// The system drops trailing dots and spaces when it opens a path, so a name that kept them would
// be created under another name and fail the read-back in IsInsideFolder.
std::wstring TrimTrailing(std::wstring name) {
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    return name;
}

}  // namespace

// Replaces rather than removes unsafe characters, and the result is never empty: "a:b?. " becomes
// "a_b_", and ".." becomes "_".
std::wstring MakeSafeComponent(const std::wstring& name) {
    std::wstring out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        wchar_t c = name[i];
        if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            out += c;
            out += name[++i];
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || IsUnsafeCharacter(c)) {
            out += L'_';
        } else {
            out += c;
        }
    }
    // Trimmed twice because the cut can leave a dot or space at the end that was inside the name
    // before.
    out = TrimTrailing(CutName(TrimTrailing(out), kMaxComponentUnits));
    if (out.empty()) return L"_";
    // The prefix takes the name out of the device list: "con.txt" becomes "_con.txt". It adds a
    // unit, hence the second cut, and the trim after it.
    if (IsDeviceName(out)) out = CutName(L"_" + out, kMaxComponentUnits);
    return TrimTrailing(out).empty() ? L"_" : TrimTrailing(out);
}

// Succeeds only when the text survives the way to the code page and back unchanged. *narrow is
// cleared first, so it stays empty on failure; empty text succeeds with no bytes.
bool NarrowExactly(const std::wstring& text, UINT codePage, std::string* narrow) {
    if (narrow) narrow->clear();
    if (text.empty()) return true;
    bool utf8 = codePage == CP_UTF8;
    // For UTF-8 the system call refuses both this flag and the used-default pointer, so both are
    // left out there; the way back below still finds lone surrogates.
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    int n = ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  utf8 ? nullptr : &usedDefault);
    if (n <= 0 || usedDefault) return false;
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr,
                          utf8 ? nullptr : &usedDefault);
    if (usedDefault) return false;
    // The way back must give the same text: a conversion that changed a
    // character (a look-alike, a lone surrogate) is no exact form.
    int w = ::MultiByteToWideChar(codePage, 0, bytes.data(), n, nullptr, 0);
    if (w != static_cast<int>(text.size())) return false;
    std::wstring back(static_cast<size_t>(w), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), n, &back[0], w);
    if (back != text) return false;
    if (narrow) *narrow = bytes;
    return true;
}

// SIZE_MAX means "no exact form". Callers must test for it before adding to the length, or the sum
// would wrap to a small number.
size_t NarrowLength(const std::wstring& text, UINT codePage) {
    std::string bytes;
    if (!NarrowExactly(text, codePage, &bytes)) return SIZE_MAX;
    return bytes.size();
}

// Replaces each character that has no exact form by one '_', a surrogate pair included. With code
// page 1252, a Cyrillic letter in "aЖ.txt" gives "a_.txt" and sets *changed.
std::wstring KeepToCodePage(const std::wstring& name, UINT codePage, bool* changed) {
    if (changed) *changed = false;
    if (NarrowExactly(name, codePage, nullptr)) return name;
    std::wstring out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        size_t units = IsHighSurrogate(name[i]) && i + 1 < name.size() && IsLowSurrogate(name[i + 1]) ? 2 : 1;
        std::wstring one = name.substr(i, units);
        // A zero character converts exactly, but it would end the path early when passed to the
        // system.
        if (name[i] != 0 && NarrowExactly(one, codePage, nullptr)) {
            out += one;
        } else {
            out += L'_';
            if (changed) *changed = true;
        }
        i += units - 1;
    }
    return out;
}

std::wstring MakeRecoveryName(const std::wstring& name, UINT codePage, bool* changed) {
    // *changed reports losses to the code page only; characters replaced by MakeSafeComponent do
    // not set it.
    std::wstring kept = KeepToCodePage(name, codePage, changed);
    std::wstring safe = MakeSafeComponent(kept);
    // The safe form only adds '_' and drops characters, so it stays within the code page.
    return safe;
}

// Numbers start at 2, and lower ones return the name as it is. "a.txt" with 2 gives "a (2).txt";
// with noExtension, as for folders, "v1.2" gives "v1.2 (2)".
std::wstring NumberedName(const std::wstring& name, int n, bool noExtension) {
    if (n < 2) return name;
    wchar_t suffix[24];
    _snwprintf(suffix, 24, L" (%d)", n);
    suffix[23] = 0;
    size_t dot = noExtension ? std::wstring::npos : name.rfind(L'.');
    // A dot in first place starts no extension: ".profile" becomes ".profile (2)".
    if (dot == std::wstring::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// 5 March 2024, 14:07:09 gives "Recovery20240305140709" when compact, else "Recovery2024-03-05
// 14.07.09". The time has dots because a file name cannot hold ':'.
std::wstring RecoveryFolderName(const SYSTEMTIME& t, bool compact) {
    wchar_t text[64];
    if (compact)
        _snwprintf(text, 64, L"Recovery%04u%02u%02u%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                   t.wSecond);
    else
        _snwprintf(text, 64, L"Recovery%04u-%02u-%02u %02u.%02u.%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                   t.wMinute, t.wSecond);
    text[63] = 0;
    return text;
}

namespace {

bool IsFolder(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring WithSlash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path;
}

// The system's own full form of a folder the user or a caller named (".."
// resolved, '/' turned round), with a trailing '\\'; the text itself when the
// system cannot read it.
std::wstring FullFolder(const std::wstring& folder) {
    if (folder.empty()) return folder;
    std::vector<wchar_t> full(folder.size() + MAX_PATH + 2);
    DWORD n = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small the call returns the size it needs, not a length, so such a
    // result must not be used as text.
    if (n == 0 || n >= full.size()) return WithSlash(folder);
    return WithSlash(std::wstring(full.data(), n));
}

}  // namespace

// Makes the dated folder inside the chosen one. *folder is filled, with a trailing '\', only on
// success.
int CreateRecoveryFolder(const std::wstring& chosen, const SYSTEMTIME& time, bool compact, UINT codePage,
                         std::wstring* folder) {
    if (folder) folder->clear();
    if (chosen.empty()) return kFolderEmpty;
    std::wstring path = FullFolder(chosen) + RecoveryFolderName(time, compact);
    size_t bytes = NarrowLength(path, codePage);
    if (bytes == SIZE_MAX) return kFolderNotAnsi;
    // The 1 is for the '\' added below; the reserve keeps room for file names, so a path that is
    // too deep is refused before anything is created.
    if (bytes + 1 + kFileNameReserve > kMaxPathBytes) return kFolderTooDeep;
    // A folder that already stands there is accepted, for instance from a second call within the
    // same second; a file of that name is not.
    if (!::CreateDirectoryW(path.c_str(), nullptr) && !IsFolder(path)) return kFolderCannotCreate;
    if (folder) *folder = path + L"\\";
    return kFolderOk;
}

std::wstring FolderErrorText(int error, const std::wstring& path) {
    switch (error) {
    case kFolderOk:
        return std::wstring();
    case kFolderEmpty:
        return L"No folder was chosen for the recovered files.";
    case kFolderNotAnsi:
        return L"The folder " + path +
               L" cannot be used: its name holds characters that the system code page cannot express.";
    case kFolderTooDeep:
        return L"The folder " + path + L" cannot be used: its path is too long to hold the recovered files.";
    case kFolderOnScannedVolume:
        return L"The folder " + path +
               L" lies on a drive that was scanned. Recovering onto it could overwrite the files being recovered: "
               L"please choose a folder on another drive.";
    default:
        return L"The recovery folder could not be created in " + path + L".";
    }
}

namespace {

std::wstring Upper(std::wstring text) {
    if (!text.empty()) ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// A volume's unique name (folders mounted from it count), else its mount root.
std::wstring VolumeOfMount(const std::wstring& mount) {
    wchar_t name[64] = {};
    // The unique name lets a drive letter and a mount folder of the same volume compare equal.
    if (::GetVolumeNameForVolumeMountPointW(mount.c_str(), name, 64)) return Upper(name);
    return Upper(mount);
}

std::wstring MountOfPath(const std::wstring& path) {
    std::vector<wchar_t> full(path.size() + MAX_PATH + 2);
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return std::wstring();
    std::vector<wchar_t> mount(full.size());
    // Finds the mount point the path lies under, which may be a folder and not just a drive root.
    if (!::GetVolumePathNameW(full.data(), mount.data(), static_cast<DWORD>(mount.size()))) return std::wstring();
    return mount.data();
}

// The physical disks a mounted volume lies on.
std::set<DWORD> DisksOfMount(const std::wstring& mount) {
    std::set<DWORD> disks;
    std::wstring device = mount;
    if (device.size() >= 2 && device[1] == L':') {
        // The form "\\.\C:" without a closing '\' names the volume itself; with one it would name
        // the root folder. The other branch strips the '\' for the same reason.
        device = L"\\\\.\\" + device.substr(0, 2);
    } else {
        device = VolumeOfMount(mount);
        if (!device.empty() && device.back() == L'\\') device.pop_back();
    }
    // Access 0 is enough to ask for the extents and needs no right to read the volume.
    HANDLE h = ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return disks;
    union {
        VOLUME_DISK_EXTENTS extents;
        // The structure already holds one extent, so 31 more make room for 32, the limit used in
        // the loop below. The union gives the bytes the structure's alignment.
        uint8_t bytes[sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT)];
    } out;
    std::memset(&out, 0, sizeof out);
    DWORD got = 0;
    if (::DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &out, sizeof out, &got, nullptr)) {
        DWORD count = out.extents.NumberOfDiskExtents;
        if (count > 32) count = 32;
        for (DWORD i = 0; i < count; ++i) disks.insert(out.extents.Extents[i].DiskNumber);
    }
    ::CloseHandle(h);
    return disks;
}

std::wstring WideOf(const std::string& text) {
    std::wstring wide;
    if (text.empty()) return wide;
    int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return wide;
    wide.resize(static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

}  // namespace

// A scanned physical drive is compared by disk number, since the folder's volume may span several
// disks; a scanned volume is compared by its unique name or mount root.
bool FolderIsOnDevice(const std::wstring& folder, const std::string& devicePath) {
    std::wstring device = Upper(WideOf(devicePath));
    const std::wstring prefix = L"\\\\.\\";
    const std::wstring prefix2 = L"\\\\?\\";
    if (device.compare(0, prefix.size(), prefix) != 0 && device.compare(0, prefix2.size(), prefix2) != 0)
        return false;  // an image file: reading it never meets the target's free space
    // Both prefixes are four units long, so one length serves for either.
    std::wstring rest = device.substr(prefix.size());
    std::wstring mount = MountOfPath(WithSlash(folder));
    if (mount.empty()) return false;
    const std::wstring drive = L"PHYSICALDRIVE";
    if (rest.compare(0, drive.size(), drive) == 0) {
        DWORD number = static_cast<DWORD>(wcstoul(rest.c_str() + drive.size(), nullptr, 10));
        return DisksOfMount(mount).count(number) != 0;
    }
    if (rest.size() == 2 && rest[1] == L':') rest += L"\\";
    if (!rest.empty() && rest.back() != L'\\') rest += L"\\";
    // "\\.\C:" has become "C:\" here and is resolved to its unique name. Any other form is taken
    // as a volume name already and only gets its closing '\'.
    std::wstring scanned = rest.size() == 3 && rest[1] == L':' ? VolumeOfMount(rest) : Upper(device + L"\\");
    return VolumeOfMount(mount) == scanned || Upper(mount) == Upper(rest);
}

// Collects the device paths behind the files, each once however many files share it, and then
// tests the folder against each. An empty list gives kFolderOk.
int CheckTargetFolder(const std::wstring& chosen, const std::vector<FileNode*>& files) {
    std::set<std::string> devices;
    for (FileNode* node : files) {
        int depth = 0;
        // Found folders carry their volume too; a root may not, so the chain is walked.
        for (FileNode* n = node; n && depth < kMaxTreeDepth; n = n->parent, ++depth) {
            if (!n->volume) continue;
            PartProperty* property = n->volume->GetProperty();
            if (!property) break;
            devices.insert(property->path);
            // A dynamic volume is spread over member disks, and writing to one of them can hit the
            // files just the same.
            for (const auto& member : property->dynamic.disks) devices.insert(member.second);
            break;
        }
    }
    for (const std::string& device : devices) {
        if (FolderIsOnDevice(chosen, device)) return kFolderOnScannedVolume;
    }
    return kFolderOk;
}

// Expects the folder in full form with its trailing '\', and compares case-sensitively. The folder
// itself is not inside itself.
bool IsInsideFolder(const std::wstring& folder, const std::wstring& path) {
    if (folder.empty() || folder.back() != L'\\' || path.size() <= folder.size()) return false;
    if (path.compare(0, folder.size(), folder) != 0) return false;
    // The system's own reading of the path: "..", device names, trailing dots
    // and spaces or a second root would all read back differently.
    std::vector<wchar_t> full(path.size() + MAX_PATH + 2);
    wchar_t* filePart = nullptr;
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), &filePart);
    if (n == 0 || n >= full.size()) return false;
    // For the folder "D:\R\", the path "D:\R\..\x" passes the prefix test but reads back as "D:\x"
    // and is refused here.
    if (std::wstring(full.data(), n) != path) return false;
    std::wstring rest = path.substr(folder.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        // A ':' after the folder would address a named stream of a file instead of a file.
        if (rest[i] == L'/' || rest[i] == L':' || rest[i] < 0x20) return false;
    }
    return rest[0] != L'\\' && rest.back() != L'\\';
}

RecoveryPathMaker::RecoveryPathMaker(const std::wstring& folder, UINT codePage)
    : m_folder(FullFolder(folder)), m_codePage(codePage) {}

// Shortens the name until folder, name and `reserve` more bytes stay within kMaxPathBytes; empty
// when that cannot be done. With 10 bytes of room, "report12.txt" goes through "report1.txt" to
// "report.txt". Lengths are counted in code page bytes, not units.
std::wstring RecoveryPathMaker::FitName(const std::wstring& folder, const std::wstring& name, size_t reserve) const {
    size_t folderBytes = NarrowLength(folder, m_codePage);
    // Tested before the subtraction, which would otherwise wrap; at least one byte of room is left
    // after it.
    if (folderBytes == SIZE_MAX || folderBytes + reserve >= kMaxPathBytes) return std::wstring();
    size_t room = kMaxPathBytes - reserve - folderBytes;
    std::wstring fitted = name;
    while (!fitted.empty()) {
        size_t bytes = NarrowLength(fitted, m_codePage);
        if (bytes != SIZE_MAX && bytes <= room) break;
        size_t units = fitted.size() - 1;
        std::wstring cut = CutName(fitted, units);
        // Makes sure each pass shortens the name, so the loop ends.
        if (cut.size() >= fitted.size()) cut = fitted.substr(0, units);
        cut = TrimTrailing(cut);
        // Nothing of the stem left before the extension: the name cannot be kept.
        if (cut.empty() || cut[0] == L'.') return std::wstring();
        fitted = cut;
    }
    if (fitted.empty()) return std::wstring();
    // A cut can produce a reserved name: "CONX" less one unit is "CON". The safe form would be
    // longer again, so the name is given up.
    return MakeSafeComponent(fitted) == fitted ? fitted : std::wstring();
}

namespace {

// Folder names meet without regard to letter case, as on the target's file systems.
std::wstring FolderKey(const std::wstring& parent, const std::wstring& name) {
    std::wstring key = parent + L"\\" + name;
    if (!key.empty()) ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

// The number's text alone, such as " (2)", used for its length. It is plain ASCII, so its units
// count as bytes in FitName's reserve.
std::wstring SuffixOf(int n) {
    return n < 2 ? std::wstring() : NumberedName(std::wstring(), n, true);
}

}  // namespace

// Returns the folder with a trailing '\', or empty on failure. Once a name has been settled under
// a parent, later nodes get the same folder, even if it had to take a number.
std::wstring RecoveryPathMaker::MakeChildFolder(const std::wstring& parent, const std::wstring& name) {
    std::wstring key = FolderKey(parent, name);
    auto known = m_made.find(key);
    if (known != m_made.end()) return known->second;
    for (int n = 1; n < 1000; ++n) {
        size_t suffixBytes = SuffixOf(n).size();
        // Room is kept for the number, the '\' after the folder and a file name below it. The name
        // is fitted anew for each number, as a longer suffix leaves less room.
        std::wstring fitted = FitName(parent, name, kFileNameReserve + 1 + suffixBytes);
        if (fitted.empty()) return std::wstring();
        std::wstring path = parent + NumberedName(fitted, n, true);
        if (!IsInsideFolder(m_folder, path)) return std::wstring();
        if (::CreateDirectoryW(path.c_str(), nullptr)) {
            m_made[key] = path + L"\\";
            return path + L"\\";
        }
        DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED)
            return std::wstring();
        // A refusal where nothing stands is the target's own: no other number would do better.
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::wstring();
        // A folder of this name made for another node of the same safe name is
        // shared; a file of this name keeps its place and the folder takes the next number.
        if (IsFolder(path)) {
            m_made[key] = path + L"\\";
            return path + L"\\";
        }
    }
    return std::wstring();
}

// A null node gives the recovery folder itself. The depth limit ends the walk even if the parent
// links form a ring.
std::wstring RecoveryPathMaker::MakeFolderFor(FileNode* node) {
    std::vector<FileNode*> chain;
    for (FileNode* n = node; n && static_cast<int>(chain.size()) < kMaxTreeDepth; n = n->parent) chain.push_back(n);
    std::wstring path = m_folder;
    // The chain was collected from the node upwards, so it is read backwards to make each parent
    // before its child.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        bool changed = false;
        std::wstring name = MakeRecoveryName(GetNodeNameText(*it), m_codePage, &changed);
        if (changed) m_namesChanged = true;
        std::wstring next = MakeChildFolder(path, name);
        // A level that cannot be made ends the descent: the result is the deepest folder reached,
        // so files are still recovered, only higher up.
        if (next.empty()) break;
        path = next;
    }
    return path;
}

std::wstring RecoveryPathMaker::FileNameOf(FileNode* node) {
    bool changed = false;
    std::wstring name = MakeRecoveryName(GetNodeNameText(node), m_codePage, &changed);
    if (changed) m_namesChanged = true;
    return name;
}

// `n` counts from 0, while NumberedName counts from 1: for "a.txt", 0 gives "a.txt" and 1 gives "a
// (2).txt". Nothing is created here; RecoverNode tries the candidates in turn and stops at an
// empty one.
std::wstring RecoveryPathMaker::FileNameCandidate(const std::wstring& folder, const std::wstring& name,
                                                  int n) const {
    std::wstring fitted = FitName(folder, name, SuffixOf(n + 1).size());
    if (fitted.empty()) return std::wstring();
    std::wstring path = folder + NumberedName(fitted, n + 1);
    return IsInsideFolder(m_folder, path) ? path : std::wstring();
}

}  // namespace recovery
