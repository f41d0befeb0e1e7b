/*
 * Loads one library into the process, checks that the ten expected exports are code, and tells the
 * parent the outcome in a LOADED frame. module_load either fills the caller's ItemModule
 * completely or leaves it zeroed, so a non-null handle means that every address is usable. Each
 * outcome sends one frame, which also lists the library's remaining exports, read straight from
 * the mapped image. module_entry is useful after a successful load, and module_unload puts the
 * struct back to empty.
 */
#include "module.h"

#include "item_host_protocol.h"
#include "wire.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* A name's index here is also its index in ItemModule.addresses, and missing names are reported in
   this order. main.c finds the index by comparing names, so the order may differ from the
   protocol's call numbers, but the spelling must match the list there. */
const char *const entryPointNames[ENTRY_POINT_COUNT] = {
    "PrepareAndShowModal", "PrepareStartT",        "DestroyMyDLGForm",
    "GetMyScriptForReturn", "GetMyReturnIntValue1", "GetMyReturnIntValue2",
    "GetMyEntAnswer",      "GetMyCorrectAnswer",   "GetMyQuestion",
    "GetMyResult",
};

/* An exported name can point at data; only code of the module itself is
 * called. */
static int isCodeOf(HMODULE module, FARPROC address)
{
    MEMORY_BASIC_INFORMATION info;
    if (!address || !VirtualQuery((const void *)address, &info, sizeof info))
        return 0;
    /* A mapped image's allocation base equals its module handle, so an export forwarded to another
       library fails here and counts as missing. */
    if (info.AllocationBase != (void *)module || info.State != MEM_COMMIT || info.Type != MEM_IMAGE)
        return 0;
    const DWORD executable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (info.Protect & executable) != 0;
}

static int isEntryPointName(const char *name)
{
    for (int i = 0; i < ENTRY_POINT_COUNT; ++i)
        if (strcmp(name, entryPointNames[i]) == 0)
            return 1;
    return 0;
}

/* The export directory of a loaded image, or NULL. */
static const IMAGE_EXPORT_DIRECTORY *exportsOf(HMODULE module)
{
    const unsigned char *base = (const unsigned char *)module;
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return NULL;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    /* The directory count is checked before the table is indexed, since an image may declare fewer
       directories than the array has room for. */
    if (nt->Signature != IMAGE_NT_SIGNATURE
        || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT)
        return NULL;
    const IMAGE_DATA_DIRECTORY *directory =
        &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!directory->VirtualAddress || directory->Size < sizeof(IMAGE_EXPORT_DIRECTORY))
        return NULL;
    return (const IMAGE_EXPORT_DIRECTORY *)(base + directory->VirtualAddress);
}

/* The other exported names, cut as item_host_protocol.h says: the first
 * ones that fit IHP_MAX_OTHER_EXPORTS and IHP_MAX_OTHER_EXPORT_UNITS, then
 * "\u2026 N more" for the rest. */
static void putOtherExports(Frame *frame, HMODULE module)
{
    const IMAGE_EXPORT_DIRECTORY *exports = module ? exportsOf(module) : NULL;
    const unsigned char *base = (const unsigned char *)module;
    const DWORD *names = exports ? (const DWORD *)(base + exports->AddressOfNames) : NULL;
    const DWORD total = exports ? exports->NumberOfNames : 0;
    uint32_t others = 0, kept = 0;
    size_t units = 0;
    int full = 0;
    for (DWORD i = 0; i < total; ++i) {
        const char *name = (const char *)(base + names[i]);
        if (isEntryPointName(name))
            continue;
        ++others;
        const size_t length = strlen(name);
        /* Once one name does not fit, later and shorter ones are passed over too. The kept names
           are therefore the first in table order, and the second loop finds them again by counting
           alone. */
        if (full || kept == IHP_MAX_OTHER_EXPORTS || units + length > IHP_MAX_OTHER_EXPORT_UNITS) {
            full = 1;
            continue;
        }
        ++kept;
        units += length;
    }
    /* The count goes out ahead of the texts and includes the closing line: with 5 other names of
       which 3 fit it is 4, for three names and "2 more". */
    frame_u32(frame, kept + (others > kept ? 1u : 0u));
    uint32_t put = 0;
    for (DWORD i = 0; i < total && put < kept; ++i) {
        const char *name = (const char *)(base + names[i]);
        if (!isEntryPointName(name)) {
            frame_ascii(frame, name);
            ++put;
        }
    }
    if (others > kept) {
        wchar_t more[32];
        const int length = _snwprintf(more, sizeof more / sizeof more[0], L"\u2026 %lu more",
                                      (unsigned long)(others - kept));
        frame_text(frame, IHP_TEXT_OK, more, length > 0 ? (size_t)length : 0);
    }
}

/* reason must not be null, as its length is taken; an empty text stands for none. A null module
   gives an empty list of other exports. */
static void sendLoaded(uint32_t status, const wchar_t *reason, const char *const *missing,
                       uint32_t missingCount, HMODULE module)
{
    Frame frame;
    frame_begin(&frame, IHP_MSG_LOADED);
    frame_u32(&frame, status);
    frame_text(&frame, IHP_TEXT_OK, reason, wcslen(reason));
    frame_u32(&frame, missingCount);
    for (uint32_t i = 0; i < missingCount; ++i)
        frame_ascii(&frame, missing[i]);
    putOtherExports(&frame, module);
    frame_send(&frame);
}

/* The system's words for an error code, without the trailing line break. */
/* The system's words for an error, in English where Wine has them (the
 * command line speaks English), with the file named where the text leaves
 * a place for it ("Bad EXE format for %1"). */
static void describeError(DWORD error, const wchar_t *path, wchar_t *out, size_t size)
{
    wchar_t words[512] = L"";
    /* No arguments are passed for inserts, so they are left alone: %1 stays in the text and is
       replaced below by the file's name. */
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD capacity = (DWORD)(sizeof words / sizeof words[0]);
    DWORD length = FormatMessageW(flags, NULL, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), words, capacity, NULL);
    if (length == 0)
        length = FormatMessageW(flags, NULL, error, 0, words, capacity, NULL);
    while (length > 0 && (words[length - 1] == L'\n' || words[length - 1] == L'\r'
                          || words[length - 1] == L' ' || words[length - 1] == L'.'))
        words[--length] = 0;
    wchar_t *insert = wcsstr(words, L"%1");
    if (insert) {
        const wchar_t *name = wcsrchr(path, L'\\');
        name = name ? name + 1 : path;
        wchar_t rest[512];
        wcscpy(rest, insert + 2);
        *insert = 0;
        _snwprintf(out, size, L"%ls%ls%ls (error %lu)", words, name, rest, (unsigned long)error);
    } else if (length > 0) {
        _snwprintf(out, size, L"%ls (error %lu)", words, (unsigned long)error);
    } else {
        _snwprintf(out, size, L"error %lu", (unsigned long)error);
    }
    /* _snwprintf writes no terminator when the text fills or exceeds the buffer. */
    out[size - 1] = 0;
}

int module_load(ItemModule *module, const wchar_t *path)
{
    /* This forgets an earlier handle without releasing it, so the caller must unload first; main.c
       refuses a LOAD while a handle is set. */
    memset(module, 0, sizeof *module);
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        sendLoaded(IHP_LOAD_NO_FILE, L"no such file", NULL, 0, NULL);
        return 0;
    }
    /* The module's own folder first, so that libraries it brings along are
     * found beside it. */
    HMODULE handle = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) {
        wchar_t reason[600];
        describeError(GetLastError(), path, reason, sizeof reason / sizeof reason[0]);
        sendLoaded(IHP_LOAD_FAILED, reason, NULL, 0, NULL);
        return 0;
    }
    const char *missing[ENTRY_POINT_COUNT];
    uint32_t missingCount = 0;
    for (int i = 0; i < ENTRY_POINT_COUNT; ++i) {
        FARPROC address = GetProcAddress(handle, entryPointNames[i]);
        if (isCodeOf(handle, address))
            module->addresses[i] = address;
        else
            missing[missingCount++] = entryPointNames[i];
    }
    if (missingCount > 0) {
        sendLoaded(IHP_LOAD_MISSING_ENTRY, L"", missing, missingCount, handle);
        /* Released after the frame is built, because the other export names are read from the
           mapped image. */
        FreeLibrary(handle);
        memset(module, 0, sizeof *module);
        return 0;
    }
    module->handle = handle;
    sendLoaded(IHP_LOAD_OK, L"", NULL, 0, handle);
    return 1;
}

void module_unload(ItemModule *module)
{
    if (module->handle)
        FreeLibrary(module->handle);
    memset(module, 0, sizeof *module);
}

/* index must be 0 to 9 and is not checked here; main.c rejects unknown calls and calls without a
   loaded module beforehand. */
FARPROC module_entry(const ItemModule *module, int index)
{
    return module->addresses[index];
}
