#pragma once
// A plug-in's shared library, loaded for as long as the object lives.
#include <string>

class CPlugInLibrary {
public:
    // Loads the library at path; IsLoaded tells whether that worked and
    // GetError why not.
    explicit CPlugInLibrary(const std::string& path);
    ~CPlugInLibrary();
    CPlugInLibrary(const CPlugInLibrary&) = delete;
    CPlugInLibrary& operator=(const CPlugInLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& GetError() const { return m_error; }
    // The exported symbol, or null.
    void* Find(const char* name) const;

private:
    void* m_handle = nullptr;
    std::string m_error;
};
