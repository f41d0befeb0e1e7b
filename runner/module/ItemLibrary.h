#pragma once

#include "ItemEntryPoints.h"

#include <QString>
#include <QStringList>

// One item plug-in library loaded for one run and released when this object
// goes away (unless keepLoaded() was called).
class ItemLibrary {
public:
    ItemLibrary() = default;
    ~ItemLibrary();
    ItemLibrary(const ItemLibrary &) = delete;
    ItemLibrary &operator=(const ItemLibrary &) = delete;

    // Loads exactly the file at path, made absolute first so that a bare
    // name never sends the loader searching other folders. On failure
    // errorString() holds the loader's reason.
    bool load(const QString &path);
    bool isLoaded() const { return handle_ != nullptr; }
    QString errorString() const { return error_; }

    // Resolves all ten entry points into entryPoints and returns the names
    // that the library lacks, in lookup order. A name counts as missing
    // unless it points into an executable segment of this very library.
    QStringList resolve(ItemEntryPoints &entryPoints) const;

    // Releases the library now; does nothing when none is loaded.
    void release();

    // Leaves the library loaded for good: code of it may still be running
    // further up, for instance while an exception from it is being handled.
    void keepLoaded() { handle_ = nullptr; }

    // Whether address lies in an executable segment of the loaded library.
    bool isCodeOfThisLibrary(const void *address) const;

private:
    // The address the library exports under name; null when none.
    void *symbol(const char *name) const;

    void *handle_ = nullptr;
    QString error_;
};

// True when path names an existing file; a symbolic link counts as the file
// it points to, a directory is no file.
bool isLibraryFile(const QString &path);
