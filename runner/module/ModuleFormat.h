#pragma once

// Which item host a library file needs, read from its header, never from
// its name: an ELF shared object of this machine runs in the Linux host, a
// PE DLL for i386 or x86-64 in the Windows host of that size under Wine.

#include <QString>

#include <optional>

// Which host a library needs, by the header of its file.
enum class HostKind {
    Linux,     // an ELF shared object of this machine: itembench --item-host
    Windows32, // a PE DLL for i386: item-host-32.exe under Wine
    Windows64, // a PE DLL for x86-64: item-host-64.exe under Wine
};

// The host kind for the file at path, or nullopt with reason filled (in the
// loader's words: "not an ELF or PE file", "ELF for another machine",
// "PE executable, not a DLL", ...).
std::optional<HostKind> hostKindOfFile(const QString &path, QString *reason);
