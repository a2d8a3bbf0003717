#pragma once
// What of the listed files is checked: the number of checked rows on the page the
// browser shows, and the sizes of all listed files and of the checked ones. A
// file's box is its record's `checked` (NodeUIData); nodes without a record are
// never checked. No window is needed.

#include <cstdint>
#include <string>
#include <vector>

class FileNode;

namespace results {

// True when the node has a record and the record is checked.
bool IsChecked(const FileNode* node);

class CheckedFiles {
public:
    int Count() const { return m_count; }
    uint64_t Size() const { return m_size; }
    uint64_t TotalSize() const { return m_total; }
    // A page where every one of its `rows` rows is checked (an empty page is not).
    bool AllChecked(int rows) const { return rows > 0 && m_count == rows; }
    // "checked size/total size" as the browser shows it.
    std::wstring SizeText() const;

    void ClearSizes() { m_size = m_total = 0; }
    // Both sizes again from the records of every listed file.
    void Sum(const std::vector<FileNode*>& listed);
    // A page shown anew: its count is that of its rows whose records are checked.
    void CountPage(const std::vector<FileNode*>& rows);
    // Every row of the page checked: each record that was not adds its size. The
    // count is the page's row count, rows without a record included.
    void CheckPage(const std::vector<FileNode*>& rows);
    // Every row of the page unchecked: each record that was checked takes its size
    // off (never below 0).
    void UncheckPage(const std::vector<FileNode*>& rows);
    // Every record of the page turned over; the count is of the rows checked then
    // and both sizes are summed again from `listed`.
    void InvertPage(const std::vector<FileNode*>& rows, const std::vector<FileNode*>& listed);
    // One row's box turned over, its size and the count following; false (nothing
    // changed) for a node without a record.
    bool Toggle(FileNode* node);

private:
    int m_count = 0;
    uint64_t m_size = 0, m_total = 0;
};

}  // namespace results
