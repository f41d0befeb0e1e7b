/*
 * Loads an item library with dlopen and tells whether an address belongs to its own code. The
 * handle from load() serves symbol() and isCodeOfThisLibrary() until release() closes it.
 */
#include "ItemLibrary.h"

// Linux: the dynamic loader, and the segments of a loaded library.

#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>

bool ItemLibrary::load(const QString &path)
{
    release();
    error_.clear();
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    // Clears an error left by an earlier call, so that the reason read below belongs to this
    // dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a run;
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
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
    // Load address and name must both match the link map's entry; returning 0 moves on to the next
    // loaded object.
    if (info->dlpi_addr != search->library->l_addr || std::strcmp(name, libraryName) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        // Subtracting begin keeps the range check from overflowing at the top of the address
        // space.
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

void ItemLibrary::release()
{
    if (!handle_)
        return;
    dlclose(handle_);
    handle_ = nullptr;
}

void *ItemLibrary::symbol(const char *name) const
{
    // dlsym also searches the library's dependencies, so the address found may lie in another
    // library.
    return dlsym(handle_, name);
}
