#pragma once
// The texts and small arithmetic of the results browser that need no window:
// size texts and their sort, file times, display paths, raw roots, the paging of
// the list and the keys by which files are grouped by type.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FileNode;
class CRecoverScanResult;

namespace results {

constexpr int kPageSize = 500;
// A path or tree text from found names never grows past these lengths: a hostile
// disk can nest names without end, and every node keeps its full path.
constexpr size_t kMaxPathText = 2048;
constexpr size_t kMaxItemText = 1024;
// Extensions longer than this are never handed to the shell.
constexpr size_t kMaxExtension = 32;

// "%0.2f GB", "%0.2f MB", "%0.2f KB" in 1024 steps, "%0.2d bytes" from 2 to 1023,
// "%d byte" for 0 and 1; a negative count gives an empty text.
std::wstring FormatSizeText(int64_t bytes);
// The byte count a size text stands for: its leading decimal value times the unit
// it names ("GB", "MB", "KB", else bytes).
double SizeTextValue(const std::wstring& text);
// -1, 0 or 1 in ascending order; values within 0.00001 of each other are equal.
int CompareSizeTexts(const std::wstring& first, const std::wstring& second, bool ascending);

// "%Y-%m-%d %H:%M:%S" in local time from seconds since 1970; empty for 0 and for
// any value the calendar cannot show (negative as signed, past the year 3000).
std::wstring FormatFileTime(uint64_t seconds);

// The name as text, cut at kMaxPathText.
std::wstring NodeName(const FileNode* node);
// A root's display path is its name and a colon, below it the parent's path, a
// backslash and the name; cut at kMaxPathText.
std::wstring ChildPath(const std::wstring& parentPath, const FileNode* node);
std::wstring RootPath(const FileNode* root);
// Gives every node of the result a record (checked, with its display path),
// breadth-first root by root; a node that already has a record keeps it and has
// its path rewritten. `stop` (may be null) ends the walk early when set.
void BuildNodePaths(CRecoverScanResult* result, const volatile long* stop = nullptr);
// Zeroes every node's depth field under the roots from `firstRoot` on, so that a
// non-zero field is always a record.
void ClearNodeRecords(CRecoverScanResult* result, size_t firstRoot = 0);

// True for a root the engine names for a signature scan: "raw" and digits.
bool IsRawRootName(const std::wstring& name);

// The extension as the name writes it: from the last "." on; empty without one.
std::wstring ExtensionOf(const std::wstring& name);
std::wstring LowerText(const std::wstring& text);
// The key of a file in the types map: its lower-case extension when it is among
// `known`, else `otherKey` (the lower-cased translation of "Extension").
std::wstring TypeKeyOf(const std::wstring& name, const std::map<std::wstring, int>& known,
                       const std::wstring& otherKey);
// True when the shell may be asked for the type name of "*" + extension: short,
// without path, wildcard or control characters.
bool IsShellSafeExtension(const std::wstring& extension);

// "%s(%d)" and "%s (%d)" of the trees, the text cut at kMaxItemText.
std::wstring CountedText(const std::wstring& text, int count, bool spaced);
// "%d - %d" of the shown page.
std::wstring PageCountText(int pageStart, int itemCount);
// "%s/%s": checked size of total size.
std::wstring SizeTotalsText(int64_t checked, int64_t total);

// The page starts the paging buttons lead to; the current one when they go nowhere.
int FirstPageStart();
int PreviousPageStart(int pageStart);
int NextPageStart(int pageStart, int itemCount);
int LastPageStart(int pageStart, int itemCount);

// The sizes of `items` and of those whose record is checked.
void SumSizes(const std::vector<FileNode*>& items, uint64_t* total, uint64_t* checked);

}  // namespace results
