/*
 * Reads, edits and writes a small XML tree of elements and attributes; text content is dropped on
 * load. LoadBytes decodes the bytes to UTF-16, lets Reader build a separate tree and takes it over
 * only when the whole text parses. Callers then move a cursor made of m_level (the element whose
 * children are being visited), m_current (an index into them) and m_child (an index into the
 * current element's children), with -1 for no position. SaveBytes writes the tree back as UTF-8,
 * and Load and Save add the file handling.
 */
#include "model/xml/XmlDocument.h"

#include <windows.h>

#include <cstdio>

namespace {

// Everything from 0x80 up counts as a name character, which is broader than the XML standard but
// lets names in other scripts through without a table.
bool IsNameChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
           c == L':' || c == L'-' || c == L'.' || c >= 0x80;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::wstring FromCodePage(const char* data, size_t length, UINT codePage, bool* ok) {
    *ok = true;
    // Empty input is a success and needs its own exit, because MultiByteToWideChar fails on a
    // length of zero.
    if (length == 0) return std::wstring();
    // Only UTF-8 is checked strictly. The measuring call already rejects invalid sequences, so the
    // converting call below can go without the flag.
    int n = ::MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, data,
                                  static_cast<int>(length), nullptr, 0);
    if (n <= 0) {
        *ok = false;
        return std::wstring();
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(length), &out[0], n);
    return out;
}

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The encoding named in a declaration at the start of the (8-bit) text, lower-cased; empty when none.
std::string DeclaredEncoding(const std::string& bytes) {
    if (bytes.compare(0, 5, "<?xml") != 0) return std::string();
    size_t end = bytes.find("?>");
    size_t at = bytes.find("encoding", 0);
    // The word has to lie inside the declaration; an "encoding" later in the document does not
    // count.
    if (end == std::string::npos || at == std::string::npos || at > end) return std::string();
    size_t quote = bytes.find_first_of("\"'", at);
    if (quote == std::string::npos || quote > end) return std::string();
    // The value ends at the same kind of quote that opened it, so encoding='GBK' yields "gbk"
    // after lower-casing.
    size_t close = bytes.find(bytes[quote], quote + 1);
    if (close == std::string::npos || close > end) return std::string();
    std::string name = bytes.substr(quote + 1, close - quote - 1);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
}

// Covers both quote kinds as well as the markup characters, so a value can stand between double
// quotes and Reader turns it back into the same text: a<b is written as a&lt;b.
std::wstring Escape(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'&': out += L"&amp;"; break;
            case L'"': out += L"&quot;"; break;
            case L'\'': out += L"&apos;"; break;
            default: out += c; break;
        }
    }
    return out;
}

// A recursive-descent reader over the whole text; every failure ends the load.
class Reader {
public:
    // Keeps a reference, not a copy, so the text has to outlive the reader.
    explicit Reader(const std::wstring& text) : s(text) {}

    // Reads prologue, root element and trailing comments in one loop. The caller's `root` is a
    // holder that receives the real root element as its child. After a failure it may hold a
    // partial tree, which is why LoadBytes passes a temporary.
    template <class Element>
    bool Document(Element* root, size_t maxDepth, size_t maxAttribute, size_t maxAttributes, size_t maxElements) {
        depthLimit = maxDepth;
        attributeLimit = maxAttribute;
        attributesLimit = maxAttributes;
        elementsLeft = maxElements;
        bool sawElement = false;
        while (true) {
            SkipSpace();
            // Text without an element, including empty text, is a failure.
            if (at >= s.size()) return sawElement;
            if (Starts(L"<?")) {
                if (!SkipPast(L"?>")) return false;
            } else if (Starts(L"<!--")) {
                // Tested before the plain "<!" case, which ends at the first '>' and would cut
                // short a comment containing one.
                if (!SkipPast(L"-->")) return false;
            } else if (Starts(L"<!")) {
                if (!SkipPast(L">")) return false;
            } else if (Starts(L"<")) {
                if (sawElement) return false;  // one root element only
                if (!ReadElement(root, 1)) return false;
                sawElement = true;
            } else {
                return false;
            }
        }
    }

private:
    template <class Element>
    bool ReadElement(Element* parent, size_t depth) {
        // The depth limit bounds the recursion and so the stack use. Testing elementsLeft before
        // the decrement keeps the unsigned counter from wrapping.
        if (depth > depthLimit || elementsLeft == 0) return false;
        --elementsLeft;
        ++at;  // '<'
        std::wstring name;
        if (!Name(&name)) return false;
        // Owned here until it joins the parent, so an early return frees it.
        std::unique_ptr<Element> element(new Element());
        element->name = name;
        element->parent = parent;
        while (true) {
            SkipSpace();
            if (at >= s.size()) return false;
            if (Starts(L"/>")) {
                at += 2;
                parent->children.push_back(std::move(element));
                return true;
            }
            if (s[at] == L'>') {
                ++at;
                break;
            }
            std::wstring attribute, value;
            if (!Name(&attribute)) return false;
            SkipSpace();
            if (at >= s.size() || s[at] != L'=') return false;
            ++at;
            SkipSpace();
            if (!Quoted(&value)) return false;
            // Checked before adding, so an element holds at most attributesLimit attributes; this
            // also bounds the duplicate search below.
            if (element->attributes.size() >= attributesLimit) return false;
            for (auto& a : element->attributes)
                if (a.first == attribute) return false;  // well-formed files name an attribute once
            element->attributes.emplace_back(attribute, value);
        }
        // Content: child elements, text (ignored), comments, CDATA.
        Element* self = element.get();
        parent->children.push_back(std::move(element));
        while (true) {
            if (at >= s.size()) return false;
            if (Starts(L"</")) {
                at += 2;
                std::wstring closing;
                // The closing name has to match exactly, case included.
                if (!Name(&closing) || closing != self->name) return false;
                SkipSpace();
                if (at >= s.size() || s[at] != L'>') return false;
                ++at;
                return true;
            }
            if (Starts(L"<!--")) {
                if (!SkipPast(L"-->")) return false;
            } else if (Starts(L"<![CDATA[")) {
                // Skipped as a block, so '<' and '&' inside CDATA are not taken for markup. This
                // test has to precede the one for a bare '<'.
                if (!SkipPast(L"]]>")) return false;
            } else if (Starts(L"<?")) {
                if (!SkipPast(L"?>")) return false;
            } else if (s[at] == L'<') {
                if (!ReadElement(self, depth + 1)) return false;
            } else {
                // Text is discarded, yet its entities are still checked, so a stray '&' ends the
                // load.
                if (s[at] == L'&') {
                    std::wstring ignored;
                    if (!Entity(&ignored)) return false;
                } else {
                    ++at;
                }
            }
        }
    }

    bool Name(std::wstring* out) {
        size_t start = at;
        while (at < s.size() && IsNameChar(s[at])) ++at;
        // A name may not be empty or begin with a digit, '-' or '.', although those characters are
        // allowed later in it.
        if (at == start || (s[start] >= L'0' && s[start] <= L'9') || s[start] == L'-' || s[start] == L'.') return false;
        out->assign(s, start, at - start);
        return true;
    }

    bool Quoted(std::wstring* out) {
        if (at >= s.size() || (s[at] != L'"' && s[at] != L'\'')) return false;
        wchar_t quote = s[at++];
        while (at < s.size() && s[at] != quote) {
            // A raw '<' is not allowed in an attribute value; it has to be written as &lt;.
            if (s[at] == L'<') return false;
            if (s[at] == L'&') {
                if (!Entity(out)) return false;
            } else {
                *out += s[at++];
            }
            // Checked after each step, so the value passes the limit by no more than one character
            // or surrogate pair before the load fails.
            if (out->size() > attributeLimit) return false;
        }
        if (at >= s.size()) return false;
        ++at;
        return true;
    }

    bool Entity(std::wstring* out) {
        size_t end = s.find(L';', at);
        // The distance from '&' to ';' may be at most 12, enough for &#x10FFFF; at 9. A ';' much
        // further on does not belong to this '&'.
        if (end == std::wstring::npos || end - at > 12) return false;
        std::wstring name = s.substr(at + 1, end - at - 1);
        at = end + 1;
        if (name == L"lt") *out += L'<';
        else if (name == L"gt") *out += L'>';
        else if (name == L"amp") *out += L'&';
        else if (name == L"quot") *out += L'"';
        else if (name == L"apos") *out += L'\'';
        else if (name.size() > 1 && name[0] == L'#') {
            bool hex = name[1] == L'x' || name[1] == L'X';
            unsigned long value = 0;
            size_t digits = 0;
            for (size_t i = hex ? 2 : 1; i < name.size(); ++i, ++digits) {
                wchar_t c = name[i];
                int d = (c >= L'0' && c <= L'9') ? c - L'0'
                        : hex && c >= L'a' && c <= L'f' ? c - L'a' + 10
                        : hex && c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                        : -1;
                if (d < 0) return false;
                value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                // Checking after each digit keeps the value small enough that the next
                // multiplication by 16 cannot overflow 32 bits.
                if (value > 0x10FFFF) return false;
            }
            if (digits == 0 || value == 0) return false;
            // Code points beyond 16 bits become a surrogate pair: &#x1F600; leaves 0xF600, which
            // gives 0xD83D and 0xDE00.
            if (value >= 0x10000) {
                value -= 0x10000;
                *out += static_cast<wchar_t>(0xD800 + (value >> 10));
                *out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
            } else {
                *out += static_cast<wchar_t>(value);
            }
        } else {
            return false;
        }
        return true;
    }

    // compare throws when `at` is past the end, so the reader keeps `at` no larger than the text
    // size. Near the end it compares the shorter remainder, which does not match.
    bool Starts(const wchar_t* text) const { return s.compare(at, wcslen(text), text) == 0; }
    bool SkipPast(const wchar_t* text) {
        size_t found = s.find(text, at);
        if (found == std::wstring::npos) return false;
        at = found + wcslen(text);
        return true;
    }
    void SkipSpace() {
        while (at < s.size() && IsSpace(s[at])) ++at;
    }

    const std::wstring& s;
    size_t at = 0;
    size_t depthLimit = 0;
    size_t attributeLimit = 0;
    size_t attributesLimit = 0;
    // Counts down over the whole document, not per element.
    size_t elementsLeft = 0;
};

}  // namespace

// m_root is a nameless holder for the top level; SaveBytes writes its children but not the holder
// itself.
XmlDocument::XmlDocument() : m_level(&m_root) {}
XmlDocument::~XmlDocument() {}

std::vector<std::unique_ptr<XmlDocument::Element>>& XmlDocument::Level() { return m_level->children; }

XmlDocument::Element* XmlDocument::Current() const {
    // Covers both -1 and an index past the end, so callers need only test for null.
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_level->children.size()) return nullptr;
    return m_level->children[static_cast<size_t>(m_current)].get();
}

// Discards all elements. The text is written unescaped ahead of the tree by SaveBytes.
void XmlDocument::SetDocumentText(const std::wstring& text) {
    m_documentText = text;
    m_root.children.clear();
    // Needed because m_level may point into the elements just destroyed.
    ResetPosition();
}

// Inserts after the current element, or at the end when there is none, and makes the new one
// current: with m_current at 0 it lands at index 1. The name is written as given, so it has to be
// a valid XML name. LoadBytes accepts only one top-level element, so a document meant to be read
// back may have no second one.
void XmlDocument::AddElement(const std::wstring& name) {
    std::unique_ptr<Element> element(new Element());
    element->name = name;
    element->parent = m_level;
    auto& level = Level();
    size_t where = m_current < 0 ? level.size() : static_cast<size_t>(m_current) + 1;
    level.insert(level.begin() + static_cast<long>(where), std::move(element));
    m_current = static_cast<long>(where);
    m_child = -1;
}

bool XmlDocument::StepIn() {
    Element* current = Current();
    if (!current) return false;
    m_level = current;
    // The child position becomes the current one, so FindChild followed by StepIn stands on the
    // child found.
    m_current = m_child;
    m_child = -1;
    return true;
}

bool XmlDocument::StepOut() {
    if (m_level == &m_root || !m_level->parent) return false;
    Element* was = m_level;
    m_level = was->parent;
    // Mirrors StepIn: the position on the inner level is kept as the child position, and a StepIn
    // straight after returns to it.
    m_child = m_current;
    m_current = -1;
    // An element knows its parent but not its index, so the index is searched for.
    for (size_t i = 0; i < m_level->children.size(); ++i)
        if (m_level->children[i].get() == was) m_current = static_cast<long>(i);
    return true;
}

// Replaces an existing value in place, keeping the attribute order and the one-use-per-name rule
// that Reader enforces. Without a current element nothing happens.
void XmlDocument::SetAttribute(const std::wstring& name, const std::wstring& value) {
    Element* current = Current();
    if (!current) return;
    for (auto& a : current->attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    current->attributes.emplace_back(name, value);
}

// An absent attribute, an empty one and a missing current element all give an empty string.
std::wstring XmlDocument::GetAttribute(const std::wstring& name) const {
    Element* current = Current();
    if (!current) return std::wstring();
    for (const auto& a : current->attributes)
        if (a.first == name) return a.second;
    return std::wstring();
}

std::wstring XmlDocument::GetChildAttribute(const std::wstring& name) const {
    Element* current = Current();
    if (!current || m_child < 0 || static_cast<size_t>(m_child) >= current->children.size()) return std::wstring();
    for (const auto& a : current->children[static_cast<size_t>(m_child)]->attributes)
        if (a.first == name) return a.second;
    return std::wstring();
}

// Searches after m_child, so repeated calls walk through children of the same name: in a, b, a the
// name "a" is found at 0, then at 2, then not at all. A miss leaves m_child where it was. With no
// current element, the first one on the level is selected.
bool XmlDocument::FindChild(const std::wstring& name) {
    if (!Current()) {
        if (Level().empty()) return false;
        m_current = 0;
        m_child = -1;
    }
    Element* current = Current();
    for (size_t i = static_cast<size_t>(m_child + 1); i < current->children.size(); ++i)
        if (current->children[i]->name == name) {
            m_child = static_cast<long>(i);
            return true;
        }
    return false;
}

// Works on the current level and starts after m_current, so a search from the beginning needs
// ResetPosition, which also returns to the top level.
bool XmlDocument::FindElement(const std::wstring& name) {
    auto& level = Level();
    for (size_t i = static_cast<size_t>(m_current + 1); i < level.size(); ++i)
        if (level[i]->name == name) {
            m_current = static_cast<long>(i);
            m_child = -1;
            return true;
        }
    return false;
}

void XmlDocument::ResetPosition() {
    m_level = &m_root;
    m_current = -1;
    m_child = -1;
}

// Picks the decoding from the first bytes: a byte order mark, then the zero-byte pattern of "<?"
// in UTF-16, then the declared encoding. A failure leaves the present tree and cursor untouched.
bool XmlDocument::LoadBytes(const std::string& bytes) {
    if (bytes.size() > kMaxFileBytes) return false;
    std::wstring text;
    bool ok = true;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // UTF-16 comes in pairs of bytes, so an odd size means a damaged file.
        if (bytes.size() % 2) return false;
        // The bytes are taken as they are, since wchar_t on Windows is a 16-bit little-endian
        // unit; the big-endian branches swap each pair instead.
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        if (bytes.size() % 2) return false;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    } else if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("<\0?\0", 4)) == 0) {
        // UTF-16 without a mark, little-endian: the declaration's own bytes tell.
        if (bytes.size() % 2) return false;
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    } else if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("\0<\0?", 4)) == 0) {
        if (bytes.size() % 2) return false;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = FromCodePage(bytes.data() + 3, bytes.size() - 3, CP_UTF8, &ok);
    } else {
        std::string encoding = DeclaredEncoding(bytes);
        // UTF-8 holds when nothing is declared; a name not listed below is refused, not guessed
        // at.
        UINT codePage = CP_UTF8;
        if (encoding == "gb2312" || encoding == "gbk") codePage = 936;
        else if (encoding == "iso-8859-1" || encoding == "windows-1252") codePage = 1252;
        else if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8") return false;
        text = FromCodePage(bytes.data(), bytes.size(), codePage, &ok);
    }
    if (!ok) return false;
    Element parsed;
    Reader reader(text);
    if (!reader.Document(&parsed, kMaxDepth, kMaxAttributeChars, kMaxAttributesPerElement, kMaxElements)) return false;
    m_root.children = std::move(parsed.children);
    // The top elements still point to the temporary `parsed` as their parent, which is about to
    // go; StepOut follows these pointers.
    for (auto& child : m_root.children) child->parent = &m_root;
    ResetPosition();
    return true;
}

bool XmlDocument::Load(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
        // One block past the limit is enough, because LoadBytes refuses the oversized data.
        if (bytes.size() > kMaxFileBytes) break;
    }
    // The error flag has to be read before fclose ends the stream's life.
    bool failed = ferror(f) != 0;
    fclose(f);
    return !failed && LoadBytes(bytes);
}

// Always produces UTF-8, so an encoding named in m_documentText has to agree for LoadBytes to read
// the result.
std::string XmlDocument::SaveBytes() const {
    std::wstring out = m_documentText;
    struct Writer {
        static void Write(const Element& e, size_t depth, std::wstring* out) {
            // Two spaces per level; a childless element closes itself on one line, others get a
            // closing tag at the same indent.
            out->append(depth * 2, L' ');
            *out += L"<" + e.name;
            for (const auto& a : e.attributes) *out += L" " + a.first + L"=\"" + Escape(a.second) + L"\"";
            if (e.children.empty()) {
                *out += L" />\r\n";
                return;
            }
            *out += L">\r\n";
            for (const auto& c : e.children) Write(*c, depth + 1, out);
            out->append(depth * 2, L' ');
            *out += L"</" + e.name + L">\r\n";
        }
    };
    for (const auto& e : m_root.children) Writer::Write(*e, 0, &out);
    return ToUtf8(out);
}

bool XmlDocument::Save(const std::wstring& path) const {
    std::string bytes = SaveBytes();
    // Written beside the file and moved over it: a save cut short (a full disk, the
    // power gone) leaves the previous file whole instead of a truncated one.
    const std::wstring partial = path + L".new";
    FILE* f = _wfopen(partial.c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out buffered data and can fail on its own. It stands first in the expression
    // so the file is closed even after a short write.
    ok = (fclose(f) == 0) && ok;
    ok = ok && ::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // After any failure the partial file is removed.
    if (!ok) ::DeleteFileW(partial.c_str());
    return ok;
}
