// The process-wide cache of ini trees: every ini file exists at most once in
// memory, shared by all who hold it.
//
// A holder takes a reference with getTree and gives it back with
// releaseTree. A tree is loaded on the first request and written back (when
// valid and changed) and destroyed when its last reference goes, or at the
// end of the cache; there is no other save. Paths are compared without regard
// to case and without any other normalisation.
//
// The cache also holds the library's own settings file, vorn.ini in the
// maker folder (the default path): from stage 1 to stage 2 and from stage 3
// to the end. No locks: the cache is used from one thread at a time.
#pragma once

class tIniTree;

class tIniCache {
public:
    // The tree of `path` (null: the default path), with one more reference.
    // Without `create` a missing file gives null and nothing is created; with
    // it, a missing file gives an empty tree, whose file is created only if
    // the tree is changed before its last release. Null before stage 1 and
    // after end(). The tree belongs to the cache: give it back with releaseTree.
    static tIniTree* getTree(const char* path, bool create);
    // Gives back one reference; the last one writes the tree back and
    // destroys it. A null tree is ignored.
    static void releaseTree(tIniTree* tree);
    // The references held on a tree; 0 for a tree the cache does not hold.
    static int references(const tIniTree* tree);
    // True when the cache holds the tree of `path` (null: the default path).
    static bool holds(const char* path);

    // Library start-up: stage 1 builds the default path and takes the
    // default tree, stage 2 releases it, stage 3 takes it again.
    static void start(int stage);
    // Library shutdown: releases the default tree, then writes back and
    // destroys every tree still held (an assertion when one was not released).
    static void end();
    static bool isStarted();
    // vorn.ini in the maker folder; null before stage 1 (owned by the cache).
    static const char* defaultPath();

    // One-shot accessors: take the tree (path null: the default path), do one
    // thing and release it. `section` is a section path of the tree.
    //
    // Copies the text with its terminator when the entry is a text that fits
    // in `size`; otherwise copies `defaultText` when it is not null (it must
    // be shorter than `size`) and returns false. Does not create the file.
    static bool getString(const char* path, const char* section, const char* name, char* buffer, int size,
                          const char* defaultText);
    // *out = the integer entry, or `defaultValue` and false. Does not create the file.
    static bool getInt(const char* path, const char* section, const char* name, int* out, int defaultValue);
    // Stores an integer (creating file, section and entry as needed); the
    // file is written at once unless somebody else holds the tree. False when
    // the tree cannot be had or the entry holds another type.
    static bool setInt(const char* path, const char* section, const char* name, int value);
};
