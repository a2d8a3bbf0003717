/*
 * Supplies the browser's texts, page arithmetic and tree walks. Sizes are sorted by parsing the
 * displayed text back into a number, so FormatSizeText and SizeTextValue must agree on the unit
 * names. Each node's depth field carries its record: ClearNodeRecords zeroes the fields first,
 * then BuildNodePaths attaches records and fills in the paths that the list shows. SumSizes later
 * reads the checked flags from the same records.
 */
#include "model/ResultsTexts.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <deque>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "model/Utilities.h"
#include "model/NodeUIData.h"

namespace results {

namespace {

std::wstring Printed(const wchar_t* format, double value) {
    wchar_t text[64] = {};
    _snwprintf(text, 63, format, value);
    return text;
}

std::wstring Cut(std::wstring text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

// Seconds from 1601, where FILETIME starts, to 1970.
const uint64_t kSecondsTo1970 = 11644473600ULL;
const uint64_t kYear3000 = 32503680000ULL;

}  // namespace

// The unit is chosen from the exact count before rounding, so 1048575 reads "1024.00 KB" rather
// than "1.00 MB". Below 1024 the precision pads to two digits: 5 gives "05 bytes".
std::wstring FormatSizeText(int64_t bytes) {
    if (bytes < 0) return std::wstring();
    const double value = static_cast<double>(bytes);
    if (bytes >= (1LL << 30)) return Printed(L"%0.2f GB", value / 1073741824.0);
    if (bytes >= (1LL << 20)) return Printed(L"%0.2f MB", value / 1048576.0);
    if (bytes >= (1LL << 10)) return Printed(L"%0.2f KB", value / 1024.0);
    wchar_t text[32] = {};
    _snwprintf(text, 31, bytes >= 2 ? L"%0.2d bytes" : L"%d byte", static_cast<int>(bytes));
    return text;
}

// "1.50 KB" gives 1536. Rounding in the text is not undone, so files whose texts are the same sort
// as equal.
double SizeTextValue(const std::wstring& text) {
    double value = 0;
    // Text without a leading number counts as 0. So do infinity and NaN, as NaN would leave the
    // sort without a consistent order.
    if (swscanf(text.c_str(), L"%lf", &value) != 1 || !std::isfinite(value)) value = 0;
    if (text.find(L"GB") != std::wstring::npos) return value * 1073741824.0;
    if (text.find(L"MB") != std::wstring::npos) return value * 1048576.0;
    if (text.find(L"KB") != std::wstring::npos) return value * 1024.0;
    return value;
}

int CompareSizeTexts(const std::wstring& first, const std::wstring& second, bool ascending) {
    const double a = SizeTextValue(first), b = SizeTextValue(second);
    int order = std::fabs(a - b) < 0.00001 ? 0 : (a > b ? 1 : -1);
    return ascending ? order : -order;
}

std::wstring FormatFileTime(uint64_t seconds) {
    // A negative time arrives as a huge unsigned value and is caught by the upper limit, which
    // also keeps the multiplication by ten million below from overflowing.
    if (seconds == 0 || seconds > kYear3000) return std::wstring();
    ULARGE_INTEGER ticks;
    ticks.QuadPart = (seconds + kSecondsTo1970) * 10000000ULL;
    FILETIME file = {ticks.LowPart, ticks.HighPart};
    SYSTEMTIME universal = {}, local = {};
    if (!::FileTimeToSystemTime(&file, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return std::wstring();
    wchar_t text[32] = {};
    _snwprintf(text, 31, L"%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
               local.wMinute, local.wSecond);
    return text;
}

std::wstring NodeName(const FileNode* node) { return node ? Cut(GetNodeNameText(node), kMaxPathText) : L""; }

std::wstring ChildPath(const std::wstring& parentPath, const FileNode* node) {
    // Once a parent's path is at the limit, all nodes below it get that same path, and no longer
    // string is built first.
    if (parentPath.size() >= kMaxPathText) return Cut(parentPath, kMaxPathText);
    return Cut(parentPath + L"\\" + NodeName(node), kMaxPathText);
}

std::wstring RootPath(const FileNode* root) { return Cut(NodeName(root) + L":", kMaxPathText); }

// A queue replaces recursion, so a very deep tree cannot exhaust the stack.
void BuildNodePaths(CRecoverScanResult* result, const volatile long* stop) {
    if (!result) return;
    std::deque<FileNode*> queue;
    for (FileNode* root : result->roots) {
        if (!root) continue;
        queue.push_back(root);
        while (!queue.empty()) {
            // An early stop leaves the nodes not yet reached without a new path, and possibly
            // without a record.
            if (stop && *stop) return;
            FileNode* node = queue.front();
            queue.pop_front();
            NodeUIData* record = NodeUIDataOf(node);
            if (!record) {
                record = new NodeUIData;
                SetNodeUIData(node, record);
            }
            // Parents are handled before their children, so a parent's path is ready.
            const NodeUIData* parent = node == root ? nullptr : NodeUIDataOf(node->parent);
            // A root is recognised by identity, so its own parent link is never consulted.
            record->path = parent ? ChildPath(parent->path, node) : RootPath(node);
            for (FileNode* child = node->firstChild; child; child = child->nextSibling) queue.push_back(child);
        }
    }
}

// Must run before records are attached: it overwrites the field without freeing what it refers to.
void ClearNodeRecords(CRecoverScanResult* result, size_t firstRoot) {
    if (!result) return;
    std::deque<FileNode*> queue;
    for (size_t i = firstRoot; i < result->roots.size(); ++i) {
        if (result->roots[i]) queue.push_back(result->roots[i]);
        while (!queue.empty()) {
            FileNode* node = queue.front();
            queue.pop_front();
            node->depth = 0;
            for (FileNode* child = node->firstChild; child; child = child->nextSibling) queue.push_back(child);
        }
    }
}

bool IsRawRootName(const std::wstring& name) {
    // At least one digit is required and case matters: "raw0" passes, "raw" and "Raw0" do not.
    if (name.size() < 4 || name.compare(0, 3, L"raw") != 0) return false;
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] < L'0' || name[i] > L'9') return false;
    return true;
}

// The dot is part of the result: "a.tar.gz" gives ".gz", and "name." gives just ".".
std::wstring ExtensionOf(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

std::wstring LowerText(const std::wstring& text) {
    std::wstring lower = text;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

std::wstring TypeKeyOf(const std::wstring& name, const std::map<std::wstring, int>& known,
                       const std::wstring& otherKey) {
    const std::wstring extension = LowerText(ExtensionOf(name));
    // The keys of the known map must be lower case and start with the dot, or the lookup misses
    // them.
    if (extension.empty() || known.find(extension) == known.end()) return otherKey;
    return extension;
}

bool IsShellSafeExtension(const std::wstring& extension) {
    // The limit counts the dot too.
    if (extension.empty() || extension.size() > kMaxExtension) return false;
    for (wchar_t c : extension)
        if (c < 32 || wcschr(L"\\/:*?\"<>|", c)) return false;
    return true;
}

std::wstring CountedText(const std::wstring& text, int count, bool spaced) {
    wchar_t suffix[32] = {};
    _snwprintf(suffix, 31, spaced ? L" (%d)" : L"(%d)", count);
    // The text is cut before the suffix is added, so the count is never lost.
    return Cut(text, kMaxItemText) + suffix;
}

// The start is shown counted from zero: start 500 of 730 items gives "500 - 730".
std::wstring PageCountText(int pageStart, int itemCount) {
    const int end = pageStart + kPageSize < itemCount ? pageStart + kPageSize : itemCount;
    wchar_t text[48] = {};
    _snwprintf(text, 47, L"%d - %d", pageStart, end);
    return text;
}

std::wstring SizeTotalsText(int64_t checked, int64_t total) {
    return FormatSizeText(checked) + L"/" + FormatSizeText(total);
}

int FirstPageStart() { return 0; }

int PreviousPageStart(int pageStart) { return pageStart - kPageSize > 0 ? pageStart - kPageSize : 0; }

int NextPageStart(int pageStart, int itemCount) {
    // With 1000 items, start 500 stays where it is, because a page at 1000 would be empty.
    return pageStart + kPageSize < itemCount ? pageStart + kPageSize : pageStart;
}

int LastPageStart(int pageStart, int itemCount) {
    // Also covers an empty list, which therefore never reaches the division.
    if (pageStart + kPageSize >= itemCount) return pageStart;
    // The largest multiple of the page size below the count.
    return (itemCount - 1) / kPageSize * kPageSize;
}

void SumSizes(const std::vector<FileNode*>& items, uint64_t* total, uint64_t* checked) {
    uint64_t all = 0, chosen = 0;
    for (const FileNode* node : items) {
        if (!node) continue;
        all += node->size;
        const NodeUIData* record = NodeUIDataOf(node);
        if (record && record->checked) chosen += node->size;
    }
    // Either output may be null when the caller needs only the other sum.
    if (total) *total = all;
    if (checked) *checked = chosen;
}

}  // namespace results
