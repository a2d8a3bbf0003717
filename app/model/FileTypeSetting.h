#pragma once
// The file types the user chooses for a scan, read from and written to the XML
// settings files beside the program: the user file when there is one, else the
// default file that ships with the program.

#include <string>
#include <vector>

struct FileTypeItem {
    int ID = 0;
    std::wstring Type;         // the extension with its leading dot
    std::wstring Description;  // a text key
    int Default = 0;
    int Image = 0;
    int Unchecked = 0;         // 1 when the user has not chosen the type
};

struct FileTypeClass {
    std::wstring Name;  // a text key; the simple mode asks for classes by name
    int Image = 0;
    std::vector<FileTypeItem*> Items;  // owned by whoever owns the list
};

class CFileTypeSetting {
public:
    enum Family { FileTypes, RawTypes };
    // The files in the settings folder (below).
    explicit CFileTypeSetting(Family family);
    // The files in `folder` (with a trailing backslash).
    CFileTypeSetting(Family family, const std::wstring& folder);

    // Where readers and writers made without a folder look: the program folder
    // unless set (tests keep their files out of it). Empty sets the program folder.
    static void SetSettingsFolder(const std::wstring& folder);
    static std::wstring SettingsFolder();

    // Appends to the list: the user file when it exists (a user file that fails
    // to parse fails the load; the default file is not consulted), else the default.
    bool Load(std::vector<FileTypeClass*>* classes);
    bool LoadDefault(std::vector<FileTypeClass*>* classes);
    // Writes the user file (never a default file).
    bool Save(const std::vector<FileTypeClass*>& classes);

    static void FreeClasses(std::vector<FileTypeClass*>* classes);

    // The first line of every saved file.
    static const wchar_t* const kDeclaration;

private:
    bool ParseFile(const std::wstring& path, std::vector<FileTypeClass*>* classes);
    void ReadItem(const std::wstring& className, int classImage, const std::wstring& id, const std::wstring& def,
                  const std::wstring& image, const std::wstring& type, const std::wstring& check,
                  const std::wstring& description, std::vector<FileTypeClass*>* classes);

    int m_readingDefault = 0;
    std::wstring m_defaultFileName;
    std::wstring m_userFileName;
    std::wstring m_folder;
};
