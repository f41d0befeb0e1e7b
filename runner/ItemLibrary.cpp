/*
 * Loads an item module with dlopen and looks up its entry points by name. An object holds at most
 * one library: load drops the previous one first, and the destructor drops the last. Pointers
 * filled in by resolve must not be called after release, since the code behind them may be
 * unmapped.
 */
#include "ItemLibrary.h"

#include <QFileInfo>

#include <dlfcn.h>

ItemLibrary::~ItemLibrary()
{
    release();
}

bool ItemLibrary::load(const QString &path)
{
    release();
    error_.clear();
    // dlopen searches the system's library directories for a name without a slash; an absolute
    // path names exactly this file.
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    // Clears any older error, so the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a call; RTLD_LOCAL
    // keeps the module's symbols from resolving references in libraries loaded later.
    handle_ = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *reason = dlerror();
        error_ = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("dlopen failed");
        return false;
    }
    return true;
}

QStringList ItemLibrary::resolve(ItemEntryPoints &entryPoints) const
{
    // Starts as all null. Without a loaded library every name is reported missing and every entry
    // point is set to null.
    void *addresses[kItemEntryPointNames.size()] = {};
    QStringList missing;
    for (std::size_t i = 0; i < kItemEntryPointNames.size(); ++i) {
        addresses[i] = handle_ ? dlsym(handle_, kItemEntryPointNames[i]) : nullptr;
        if (!addresses[i])
            missing << QString::fromLatin1(kItemEntryPointNames[i]);
    }
    // Same order as kItemEntryPointNames.
    entryPoints.dllPrepareAndShowModal = reinterpret_cast<PrepareAndShowModalFn>(addresses[0]);
    // Each index ties a name to a function type, so reordering the names without these lines would
    // call functions through the wrong signature.
    entryPoints.dllPrepareStartT = reinterpret_cast<PrepareStartTFn>(addresses[1]);
    entryPoints.dllDestroyMyDLGForm = reinterpret_cast<ItemIntFn>(addresses[2]);
    entryPoints.dllGetMyScriptForReturn = reinterpret_cast<ItemTextFn>(addresses[3]);
    entryPoints.dllGetMyReturnIntValue1 = reinterpret_cast<ItemIntFn>(addresses[4]);
    entryPoints.dllGetMyReturnIntValue2 = reinterpret_cast<ItemIntFn>(addresses[5]);
    entryPoints.dllGetMyEntAnswer = reinterpret_cast<ItemTextFn>(addresses[6]);
    entryPoints.dllGetMyCorrectAnswer = reinterpret_cast<ItemTextFn>(addresses[7]);
    entryPoints.dllGetMyQuestion = reinterpret_cast<ItemTextFn>(addresses[8]);
    entryPoints.dllGetMyResult = reinterpret_cast<ItemIntFn>(addresses[9]);
    return missing;
}

void ItemLibrary::release()
{
    if (!handle_)
        return;
    dlclose(handle_);
    // Makes a second release do nothing, so the destructor can follow an explicit one.
    handle_ = nullptr;
}

bool isLibraryFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Checks only that a regular file exists, following symbolic links; whether it can be loaded
    // shows in load.
    return QFileInfo(path).isFile();
}
