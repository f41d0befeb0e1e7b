/*
 * module.h - one item module in this process: loading it, finding its ten
 * entry points and telling the parent what else it exports.
 */
#ifndef WINDOWS_HOST_MODULE_H
#define WINDOWS_HOST_MODULE_H

#include "item_module_api.h"

#include <windows.h>

#define ENTRY_POINT_COUNT 10

/* The names, in the order they are looked up and reported. */
extern const char *const entryPointNames[ENTRY_POINT_COUNT];

typedef struct ItemModule {
    HMODULE handle;
    FARPROC addresses[ENTRY_POINT_COUNT];
} ItemModule;

/* Loads the library at path and sends LOADED; returns 1 when the module is
 * ready for calls. A module with missing names is released again. */
int module_load(ItemModule *module, const wchar_t *path);

/* Releases the library, if any. */
void module_unload(ItemModule *module);

/* The address of an entry point by its index in entryPointNames. */
FARPROC module_entry(const ItemModule *module, int index);

#endif
