/*
 * Keeps the check boxes of the listed files in step with the totals shown for them. The boxes live
 * in the nodes' records, while this class holds only a count for the current page and sizes for
 * the whole list. CheckPage, UncheckPage and Toggle adjust those figures by difference, so they
 * rely on an earlier Sum and CountPage over the current list and page.
 */
#include "model/ResultsSelection.h"

#include <algorithm>

#include "model/NodeUIData.h"
#include "model/ResultsTexts.h"

namespace results {

bool IsChecked(const FileNode* node) {
    const NodeUIData* record = NodeUIDataOf(node);
    return record && record->checked;
}

std::wstring CheckedFiles::SizeText() const {
    return SizeTotalsText(static_cast<int64_t>(m_size), static_cast<int64_t>(m_total));
}

void CheckedFiles::Sum(const std::vector<FileNode*>& listed) { SumSizes(listed, &m_total, &m_size); }

void CheckedFiles::CountPage(const std::vector<FileNode*>& rows) {
    m_count = static_cast<int>(std::count_if(rows.begin(), rows.end(), IsChecked));
}

void CheckedFiles::CheckPage(const std::vector<FileNode*>& rows) {
    for (FileNode* node : rows) {
        NodeUIData* record = NodeUIDataOf(node);
        // A row already checked is skipped, since its size is in the total already.
        if (record && !record->checked) {
            m_size += node->size;
            record->checked = 1;
        }
    }
    m_count = static_cast<int>(rows.size());
}

void CheckedFiles::UncheckPage(const std::vector<FileNode*>& rows) {
    for (FileNode* node : rows) {
        NodeUIData* record = NodeUIDataOf(node);
        if (record && record->checked) {
            // The subtraction is capped because the total is unsigned: taking 300 from 100 must
            // give 0, not wrap around.
            m_size -= std::min<uint64_t>(m_size, node->size);
            record->checked = 0;
        }
    }
    m_count = 0;
}

void CheckedFiles::InvertPage(const std::vector<FileNode*>& rows, const std::vector<FileNode*>& listed) {
    for (FileNode* node : rows)
        if (NodeUIData* record = NodeUIDataOf(node)) record->checked = record->checked ? 0 : 1;
    // The boxes are turned before this point because CountPage and Sum both read them.
    CountPage(rows);
    Sum(listed);
}

bool CheckedFiles::Toggle(FileNode* node) {
    NodeUIData* record = NodeUIDataOf(node);
    if (!record) return false;
    record->checked = record->checked ? 0 : 1;
    if (record->checked) {
        m_size += node->size;
        ++m_count;
    } else {
        m_size -= std::min<uint64_t>(m_size, node->size);
        if (m_count > 0) --m_count;
    }
    return true;
}

}  // namespace results
