#include "ItemLibrary.h"

#include <QFileInfo>

ItemLibrary::~ItemLibrary()
{
    release();
}

QStringList ItemLibrary::resolve(ItemEntryPoints &entryPoints) const
{
    void *addresses[kItemEntryPointNames.size()] = {};
    QStringList missing;
    for (std::size_t i = 0; i < kItemEntryPointNames.size(); ++i) {
        addresses[i] = handle_ ? symbol(kItemEntryPointNames[i]) : nullptr;
        // Data exported under an entry point's name, or a function that a
        // library it depends on defines, is not this module's entry point:
        // calling it would jump into data or into someone else's code.
        if (addresses[i] && !isCodeOfThisLibrary(addresses[i]))
            addresses[i] = nullptr;
        if (!addresses[i])
            missing << QString::fromLatin1(kItemEntryPointNames[i]);
    }
    // Same order as kItemEntryPointNames.
    entryPoints.dllPrepareAndShowModal = reinterpret_cast<PrepareAndShowModalFn>(addresses[0]);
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

bool isLibraryFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isFile();
}
