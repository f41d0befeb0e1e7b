/*
 * Loads an item DLL and finds its executable sections by walking the PE headers of the image in
 * memory. The module handle doubles as the image's base address, which is what lets
 * isCodeOfThisLibrary() reach those headers without opening the file.
 */
#include "ItemLibrary.h"

// Windows: LoadLibraryW, and the executable sections of the loaded image.

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <cstdint>

namespace {

QString systemMessage(DWORD error)
{
    wchar_t *text = nullptr;
    // The system allocates the text and stores its address through the cast pointer, so it has to
    // be given back with LocalFree.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // System messages end in a line break, which trimmed() removes. Without a message, error 126
    // reads "error 126 (error 126)".
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                             : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return QStringLiteral("%1 (error %2)").arg(message).arg(error);
}

} // namespace

bool ItemLibrary::load(const QString &path)
{
    release();
    error_.clear();
    const QString absolutePath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // The DLLs it needs are looked for beside it first, as where it was
    // built; no message box for a missing one.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryExW(reinterpret_cast<const wchar_t *>(absolutePath.utf16()), nullptr,
                             LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before SetErrorMode is called again, as a further system call may overwrite the last
    // error. The mode belongs to the whole process, hence the restoring.
    const DWORD error = GetLastError();
    SetErrorMode(previousMode);
    if (!handle_) {
        error_ = systemMessage(error);
        return false;
    }
    return true;
}

bool ItemLibrary::isCodeOfThisLibrary(const void *address) const
{
    if (!handle_ || !address)
        return false;
    const auto base = reinterpret_cast<std::uintptr_t>(handle_);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (!(section->Characteristics & IMAGE_SCN_MEM_EXECUTE))
            continue;
        const std::uintptr_t begin = base + section->VirtualAddress;
        // For a section at base + 0x1000 with a virtual size of 0x200, base + 0x11ff is inside and
        // base + 0x1200 is not.
        if (at >= begin && at - begin < section->Misc.VirtualSize)
            return true;
    }
    return false;
}

void *ItemLibrary::symbol(const char *name) const
{
    // An export forwarded to another DLL yields an address in that DLL, which
    // isCodeOfThisLibrary() then turns down.
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void ItemLibrary::release()
{
    if (!handle_)
        return;
    FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}
