#pragma once
// The criteria by which the results browser hides found files: a part of the
// name, a size limit and a date range on one of the three file times.

#include <cstdint>
#include <string>

class FileNode;

struct ResultFilter {
    std::wstring namePart;
    int dateOn = 0;
    int dateKind = 0;  // 0 creation, 1 modification, 2 access
    int64_t from = 0;
    int64_t to = 0;
    int sizeOn = 0;
    int64_t sizeLimit = 0;
    int sizeMode = 0;  // 0: larger files hidden; otherwise smaller files hidden
    int caseSensitive = 0;

    void SetNamePattern(const std::wstring& text) { namePart = text; }
    void SetCreateDateRange(int64_t f, int64_t t) { SetDateRange(0, f, t); }
    void SetModifyDateRange(int64_t f, int64_t t) { SetDateRange(1, f, t); }
    void SetVisitDateRange(int64_t f, int64_t t) { SetDateRange(2, f, t); }
    void SetSizeLimit(int mode, int64_t limit) {
        sizeOn = 1;
        sizeMode = mode;
        sizeLimit = limit;
    }
    void Reset() { *this = ResultFilter(); }
    // 1 when the node is hidden, 0 when it is shown.
    int Match(const FileNode* node) const;

private:
    void SetDateRange(int kind, int64_t f, int64_t t) {
        dateOn = 1;
        dateKind = kind;
        from = f;
        to = t;
    }
};

// The size edit of the filter dialog: digits and at most one dot, no leading
// zero in a longer text, not empty.
bool IsValidSizeText(const std::wstring& text);
// The text's leading integer times the unit (0 bytes, 1 KB, 2 MB, 3 GB),
// saturating at the largest 64-bit value instead of overflowing.
int64_t SizeLimitFromText(const std::wstring& text, int unit);
// A limit as the dialog shows it: the truncated quotient by the largest unit it reaches.
std::wstring SizeLimitText(int64_t limit, int* unit);
