#pragma once
// Where recovered files go. Names read from a scanned disk are outside input:
// every folder and file name is made safe on its own, kept to what the ANSI
// code page holds exactly (no best-fit mapping), kept short enough for
// MAX_PATH, and the finished path must lie inside the recovery folder.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FileNode;

namespace recovery {

// Longest path, in ANSI bytes, that a recovered file may have (MAX_PATH less the terminator).
const size_t kMaxPathBytes = MAX_PATH - 1;
// Folders stop this many bytes short of kMaxPathBytes, so that a file name always fits below them.
const size_t kFileNameReserve = 40;
// Longest single name the file systems of the target accept.
const size_t kMaxComponentUnits = 255;
// Deepest ancestor chain walked (a loop in a damaged tree ends there).
const int kMaxTreeDepth = 4096;

// One folder or file name made harmless: separators, ':', wildcards, quotes,
// control characters and their fullwidth and small look-alikes become '_';
// trailing dots and spaces go; "", "." and ".." become "_"; device names
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, CLOCK$, with any
// extension) get a leading '_'; at most kMaxComponentUnits units, the extension kept.
std::wstring MakeSafeComponent(const std::wstring& name);

// The name with every character that does not convert to `codePage` and back
// unchanged replaced by '_'; *changed tells whether any was.
std::wstring KeepToCodePage(const std::wstring& name, UINT codePage, bool* changed = nullptr);

// The exact narrow form of a wide text; false when some character has no exact
// form in the code page (nothing is mapped to a look-alike).
bool NarrowExactly(const std::wstring& text, UINT codePage, std::string* narrow);
// ANSI bytes the text takes in the code page; SIZE_MAX when it has no exact form.
size_t NarrowLength(const std::wstring& text, UINT codePage);

// A name that can be created below a recovery folder: KeepToCodePage, then MakeSafeComponent.
std::wstring MakeRecoveryName(const std::wstring& name, UINT codePage, bool* changed = nullptr);

// "name (n).ext" for n >= 2 (the name itself for n < 2); a folder name (noExtension) takes the suffix at its end.
std::wstring NumberedName(const std::wstring& name, int n, bool noExtension = false);

// "Recovery" followed by the local time: "%Y-%m-%d %H.%M.%S", or "%Y%m%d%H%M%S" when compact.
std::wstring RecoveryFolderName(const SYSTEMTIME& time, bool compact);

enum FolderError {
    kFolderOk = 0,
    kFolderEmpty,         // no folder was chosen
    kFolderNotAnsi,       // the path cannot be expressed in the ANSI code page
    kFolderTooDeep,       // no room for the files below it
    kFolderCannotCreate,  // the system refused to create it
    kFolderOnScannedVolume,  // it lies on a volume the files were found on
};

// kFolderOnScannedVolume when the chosen folder lies on a volume that one of
// the files was found on (its letter, a folder mounted from it, or any volume
// of a scanned physical disk): each file written there could take the free
// clusters that still hold the deleted files of the same recovery. Files
// found in image files put no volume out of bounds. kFolderOk otherwise.
int CheckTargetFolder(const std::wstring& chosen, const std::vector<FileNode*>& files);

// The same test for one device path as the engine names it ("\\.\C:",
// "\\.\PhysicalDrive0", an image file's path).
bool FolderIsOnDevice(const std::wstring& folder, const std::string& devicePath);

// Creates the dated recovery folder in `chosen` (a '\' is added when missing).
// A folder of that name that exists already (two recoveries in one second) is
// used as it is. *folder gets the new folder's path with a trailing '\'.
int CreateRecoveryFolder(const std::wstring& chosen, const SYSTEMTIME& time, bool compact, UINT codePage,
                         std::wstring* folder);

// The message of a FolderError, for the user.
std::wstring FolderErrorText(int error, const std::wstring& path);

// True when `path` is a full path that the system reads back unchanged and
// that lies below `folder` (which ends in '\').
bool IsInsideFolder(const std::wstring& folder, const std::wstring& path);

// Makes the folders of a found file's path below one recovery folder and
// chooses its file name. Folders whose safe names meet share one folder; a
// file never gets a name that exists already (CREATE_NEW candidates are
// offered one after another by FileNameCandidate).
class RecoveryPathMaker {
public:
    RecoveryPathMaker(const std::wstring& folder, UINT codePage);

    const std::wstring& Folder() const { return m_folder; }

    // The folder for a node's children: the recovery folder followed by the
    // safe names of the node and its ancestors, root first, each created. A
    // folder that cannot be created, or that would leave no room for a file
    // name, ends the walk: the deepest folder made is returned. A null node
    // gives the recovery folder.
    std::wstring MakeFolderFor(FileNode* node);

    // The safe name of a file node in this maker's code page.
    std::wstring FileNameOf(FileNode* node);

    // The n-th (0 first) candidate full path for a file named `name` in
    // `folder`; empty when no candidate of that number fits or stays inside.
    std::wstring FileNameCandidate(const std::wstring& folder, const std::wstring& name, int n) const;

    // True when at least one name had to lose characters the code page cannot hold.
    bool NamesChanged() const { return m_namesChanged; }

private:
    // Creates (or reuses) one child folder `name` of `parent`; empty on failure.
    std::wstring MakeChildFolder(const std::wstring& parent, const std::wstring& name);
    std::wstring FitName(const std::wstring& folder, const std::wstring& name, size_t reserve) const;

    std::wstring m_folder;
    UINT m_codePage;
    bool m_namesChanged = false;
    // (parent folder, safe name) -> the folder made for it in this recovery.
    std::map<std::wstring, std::wstring> m_made;
};

}  // namespace recovery
