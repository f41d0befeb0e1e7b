#include "ItemLibrary.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>

ItemLibrary::~ItemLibrary()
{
    release();
}

bool ItemLibrary::load(const QString &path)
{
    release();
    error_.clear();
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    dlerror();
    handle_ = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *reason = dlerror();
        error_ = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("dlopen failed");
        return false;
    }
    return true;
}

namespace {

struct CodeSearch {
    const link_map *library = nullptr;
    std::uintptr_t address = 0;
    bool found = false;
};

int findInCodeSegments(dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<CodeSearch *>(data);
    const char *name = info->dlpi_name ? info->dlpi_name : "";
    const char *libraryName = search->library->l_name ? search->library->l_name : "";
    if (info->dlpi_addr != search->library->l_addr || std::strcmp(name, libraryName) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (search->address >= begin && search->address - begin < segment.p_memsz)
            search->found = true;
    }
    return 1; // this library was the one; stop
}

} // namespace

bool ItemLibrary::isCodeOfThisLibrary(const void *address) const
{
    if (!handle_ || !address)
        return false;
    CodeSearch search;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &search.library) != 0 || !search.library)
        return false;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    dl_iterate_phdr(&findInCodeSegments, &search);
    return search.found;
}

QStringList ItemLibrary::resolve(ItemEntryPoints &entryPoints) const
{
    void *addresses[kItemEntryPointNames.size()] = {};
    QStringList missing;
    for (std::size_t i = 0; i < kItemEntryPointNames.size(); ++i) {
        addresses[i] = handle_ ? dlsym(handle_, kItemEntryPointNames[i]) : nullptr;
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

void ItemLibrary::release()
{
    if (!handle_)
        return;
    dlclose(handle_);
    handle_ = nullptr;
}

bool isLibraryFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isFile();
}
