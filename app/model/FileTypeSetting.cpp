/*
 * Turns a settings file into a list of classes with their items, and writes such a list back. Load
 * picks the user or the default file, ParseFile walks its elements and hands the attributes to
 * ReadItem, which puts the item under its class. The flag m_readingDefault, set around a default
 * read, shifts the item images, so both loads share one parser. The list and what it points to
 * belong to the caller, who releases them with FreeClasses.
 */
#include "model/FileTypeSetting.h"

#include <windows.h>

#include <cwchar>

#include "framework/ModuleDir.h"
#include "model/xml/XmlDocument.h"

const wchar_t* const CFileTypeSetting::kDeclaration = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

namespace {

// Empty or non-numeric text gives 0, so a malformed attribute does not fail the load.
int Number(const std::wstring& text) { return static_cast<int>(wcstol(text.c_str(), nullptr, 10)); }

std::wstring Decimal(int value) { return std::to_wstring(value); }

std::wstring& FolderOverride() {
    static std::wstring folder;
    return folder;
}

}  // namespace

CFileTypeSetting::CFileTypeSetting(Family family) : CFileTypeSetting(family, SettingsFolder()) {}

void CFileTypeSetting::SetSettingsFolder(const std::wstring& folder) { FolderOverride() = folder; }

std::wstring CFileTypeSetting::SettingsFolder() {
    return FolderOverride().empty() ? GetModuleDir(nullptr, true) : FolderOverride();
}

// The folder is copied here, so a later SetSettingsFolder does not move an object that already
// exists.
CFileTypeSetting::CFileTypeSetting(Family family, const std::wstring& folder) : m_folder(folder) {
    m_defaultFileName = family == FileTypes ? L"DefaultSetting.xml" : L"RawDefaultSetting.xml";
    m_userFileName = family == FileTypes ? L"Setting.xml" : L"RawSetting.xml";
}

bool CFileTypeSetting::Load(std::vector<FileTypeClass*>* classes) {
    std::wstring user = m_folder + m_userFileName;
    if (::GetFileAttributesW(user.c_str()) == INVALID_FILE_ATTRIBUTES) return LoadDefault(classes);
    m_readingDefault = 0;
    return ParseFile(user, classes);
}

bool CFileTypeSetting::LoadDefault(std::vector<FileTypeClass*>* classes) {
    m_readingDefault = 1;
    bool ok = ParseFile(m_folder + m_defaultFileName, classes);
    m_readingDefault = 0;
    return ok;
}

bool CFileTypeSetting::ParseFile(const std::wstring& path, std::vector<FileTypeClass*>* classes) {
    XmlDocument doc;
    if (!doc.Load(path)) return false;
    doc.ResetPosition();
    if (!doc.FindChild(L"FileTypeSetting")) return false;
    doc.StepIn();
    // Everything is read into a list of its own first, so a file that fails adds nothing.
    std::vector<FileTypeClass*> read(classes->begin(), classes->end());
    // The copy starts with the caller's classes so that ReadItem can find them by name. With 2
    // classes before and 3 new ones in the file, entries 2 to 4 go back to the caller; items of a
    // known class land directly in the shared object.
    size_t before = read.size();
    while (doc.FindChild(L"Classification")) {
        doc.StepIn();
        std::wstring name = doc.GetAttribute(L"Name");
        int image = Number(doc.GetAttribute(L"Image"));
        while (doc.FindChild(L"Item"))
            ReadItem(name, image, doc.GetChildAttribute(L"ID"), doc.GetChildAttribute(L"Default"),
                     doc.GetChildAttribute(L"Image"), doc.GetChildAttribute(L"Type"), doc.GetChildAttribute(L"Check"),
                     doc.GetChildAttribute(L"Description"), &read);
        doc.StepOut();
    }
    doc.StepOut();
    classes->insert(classes->end(), read.begin() + static_cast<long>(before), read.end());
    return true;
}

void CFileTypeSetting::ReadItem(const std::wstring& className, int classImage, const std::wstring& id,
                                const std::wstring& def, const std::wstring& image, const std::wstring& type,
                                const std::wstring& check, const std::wstring& description,
                                std::vector<FileTypeClass*>* classes) {
    FileTypeItem* item = new FileTypeItem();
    item->ID = Number(id);
    item->Type = type;
    item->Description = description;
    item->Default = Number(def);
    // An Image of 2 in a default file becomes 5 and Save writes 5, so the user file is read
    // without the shift; adding it there too would move the image at every save and load.
    item->Image = Number(image) + (m_readingDefault ? 3 : 0);
    // Check outranks Default unless it is empty or -1. Check 0 with Default 1 gives an unchecked
    // item; an empty Check with Default 1 gives a checked one.
    int source = (!check.empty() && Number(check) != -1) ? Number(check) : item->Default;
    item->Unchecked = source == 0 ? 1 : 0;
    for (FileTypeClass* c : *classes) {
        // Class names match without regard to case, and a known class keeps its own Name and
        // Image; classImage counts just for a new class.
        if (_wcsicmp(c->Name.c_str(), className.c_str()) == 0) {
            c->Items.push_back(item);
            return;
        }
    }
    FileTypeClass* c = new FileTypeClass();
    c->Name = className;
    c->Image = classImage;
    c->Items.push_back(item);
    classes->push_back(c);
}

bool CFileTypeSetting::Save(const std::vector<FileTypeClass*>& classes) {
    XmlDocument doc;
    doc.SetDocumentText(kDeclaration);
    doc.AddElement(L"Setting");
    doc.StepIn();
    doc.AddElement(L"FileTypeSetting");
    doc.StepIn();
    for (const FileTypeClass* c : classes) {
        if (!c || c->Items.empty()) continue;
        doc.AddElement(L"Classification");
        doc.SetAttribute(L"Name", c->Name);
        doc.SetAttribute(L"Image", Decimal(c->Image));
        doc.StepIn();
        for (const FileTypeItem* item : c->Items) {
            if (!item) continue;
            doc.AddElement(L"Item");
            doc.SetAttribute(L"ID", Decimal(item->ID));
            doc.SetAttribute(L"Type", item->Type);
            doc.SetAttribute(L"Description", item->Description);
            doc.SetAttribute(L"Image", Decimal(item->Image));
            doc.SetAttribute(L"Check", item->Unchecked ? L"0" : L"1");
            doc.SetAttribute(L"Default", item->Default ? L"1" : L"0");
        }
        doc.StepOut();
    }
    doc.StepOut();
    doc.StepOut();
    return doc.Save(m_folder + m_userFileName);
}

// Deletes the items before the class that holds their pointers; clearing the list afterwards makes
// a second call harmless.
void CFileTypeSetting::FreeClasses(std::vector<FileTypeClass*>* classes) {
    for (FileTypeClass* c : *classes) {
        for (FileTypeItem* item : c->Items) delete item;
        delete c;
    }
    classes->clear();
}
