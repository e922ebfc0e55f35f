// Test support: a folder link, as a user could plant one to turn a program's
// delete against another folder, made for a test and taken away again.
//
// On Windows it is a junction (a mount-point reparse point). Wine makes no
// junctions; there it is a symbolic link of the host system, which Wine shows
// as a reparse point, as Windows shows a junction, and follows the same way.
#pragma once

#include <string>

class FolderLink {
public:
    // Makes `link` (which must not exist; its parent must) stand for the
    // folder `target`.
    FolderLink(const std::string& link, const std::string& target);
    // Takes the link away, never what it stands for.
    ~FolderLink();

    // False when no kind of link could be made here.
    bool made() const { return m_made; }

private:
    FolderLink(const FolderLink&);
    std::string m_link;
    bool m_made;
    bool m_host; // a link of the host system under Wine
};
