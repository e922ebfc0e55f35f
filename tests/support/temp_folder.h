// Test support: a fresh folder under the temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <string>

class TempFolder {
public:
    explicit TempFolder(const char* tag = "orvane");
    ~TempFolder();

    const std::string& path() const { return m_path; }
    const char* c_str() const { return m_path.c_str(); }
    // The path of `name` in the folder.
    std::string file(const char* name) const { return m_path + "\\" + name; }

private:
    TempFolder(const TempFolder&);
    std::string m_path;
};

// Writes `content` to `path` as it is; false on failure.
bool writeFile(const std::string& path, const std::string& content);
// The whole file as bytes ("" when it cannot be read).
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Deletes a folder and everything in it.
void removeTree(const std::string& path);
