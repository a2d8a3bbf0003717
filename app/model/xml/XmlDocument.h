#pragma once
// A small XML document of our own for the program's settings files: elements
// with attributes (text content is kept out), a current position that moves
// through one level at a time, and files read in UTF-8 or UTF-16 and written as
// UTF-8 without a byte-order mark. Files are outside input: nesting, sizes and
// encodings are bounded, and anything malformed fails the load as a whole.

#include <memory>
#include <string>
#include <utility>
#include <vector>

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // The text the saved document starts with (the declaration); clears the elements.
    void SetDocumentText(const std::wstring& text);
    // A new element after the current one at the current level; it becomes current.
    void AddElement(const std::wstring& name);
    // The current element's children become the current level (no child current yet).
    bool StepIn();
    // Back to the level of the element stepped into, which becomes current again.
    bool StepOut();
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    // Empty when the current element has no such attribute (or there is no current element).
    std::wstring GetAttribute(const std::wstring& name) const;
    // An attribute of the child found last (empty when there is none).
    std::wstring GetChildAttribute(const std::wstring& name) const;
    // The next child of the current element with that name, after the child found last;
    // with no current element, the first element of the level is made current first.
    bool FindChild(const std::wstring& name);
    // The next element of the current level with that name, after the current one.
    bool FindElement(const std::wstring& name);
    // Back to the document level with nothing current.
    void ResetPosition();

    bool Load(const std::wstring& path);
    bool Save(const std::wstring& path) const;
    // The same from and to bytes, for tests and for files read elsewhere.
    bool LoadBytes(const std::string& bytes);
    std::string SaveBytes() const;

    // Bounds on what a loaded file may hold.
    static const size_t kMaxFileBytes = 16u << 20;
    static const size_t kMaxDepth = 64;
    static const size_t kMaxAttributeChars = 1u << 16;
    static const size_t kMaxAttributesPerElement = 256;
    static const size_t kMaxElements = 1u << 18;

private:
    struct Element {
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> attributes;
        std::vector<std::unique_ptr<Element>> children;
        Element* parent = nullptr;
    };
    std::vector<std::unique_ptr<Element>>& Level();
    Element* Current() const;

    std::wstring m_documentText;
    Element m_root;             // the document level: its children are the top-level elements
    Element* m_level;           // the element whose children form the current level
    long m_current = -1;        // index in the current level
    long m_child = -1;          // index among the current element's children (last found)
};
