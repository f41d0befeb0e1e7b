/*
 * Lays out ELF file, program and section headers and symbols as plain structs whose members sit
 * where the file has them, in a 32-bit and a 64-bit form. The class byte in e_ident tells which
 * form fits the file, and the data byte its byte order, so both come before any wider field.
 * Nothing here swaps bytes or checks bounds: that is left to the reader.
 */
#pragma once

// The part of the ELF format that the readers of runner/module need, so
// that they read Linux libraries on any system, one without <elf.h> too.
// Names and values as the format defines them.

#include <cstdint>
#include <type_traits>

namespace elf {

constexpr int EI_CLASS = 4;
constexpr int EI_DATA = 5;
constexpr int EI_NIDENT = 16;
// The array holds five bytes with its closing zero, so a comparison takes SELFMAG bytes, not
// sizeof.
constexpr const char ELFMAG[] = "\177ELF";
constexpr int SELFMAG = 4;
constexpr unsigned char ELFCLASS32 = 1;
constexpr unsigned char ELFCLASS64 = 2;
constexpr unsigned char ELFDATA2LSB = 1;
constexpr unsigned char ELFDATA2MSB = 2;

constexpr std::uint16_t ET_REL = 1;
constexpr std::uint16_t ET_EXEC = 2;
// Position-independent executables carry this type too, not only shared libraries.
constexpr std::uint16_t ET_DYN = 3;

constexpr std::uint16_t EM_SPARC = 2;
constexpr std::uint16_t EM_386 = 3;
constexpr std::uint16_t EM_MIPS = 8;
constexpr std::uint16_t EM_PPC = 20;
constexpr std::uint16_t EM_PPC64 = 21;
constexpr std::uint16_t EM_S390 = 22;
constexpr std::uint16_t EM_ARM = 40;
constexpr std::uint16_t EM_SPARCV9 = 43;
constexpr std::uint16_t EM_X86_64 = 62;
constexpr std::uint16_t EM_AARCH64 = 183;
constexpr std::uint16_t EM_RISCV = 243;
constexpr std::uint16_t EM_LOONGARCH = 258;

constexpr std::uint32_t PT_LOAD = 1;
constexpr std::uint32_t PT_INTERP = 3;
constexpr std::uint32_t PF_X = 1;

constexpr std::uint32_t SHT_DYNSYM = 11;
// A symbol with this section index is imported: the file refers to it but does not define it.
constexpr std::uint16_t SHN_UNDEF = 0;
constexpr unsigned STB_GLOBAL = 1;
constexpr unsigned STB_WEAK = 2;
constexpr unsigned STB_GNU_UNIQUE = 10;
constexpr unsigned STV_DEFAULT = 0;
constexpr unsigned STV_PROTECTED = 3;

// The binding is the high four bits, the symbol's type the low four: 0x12 gives 1, STB_GLOBAL.
constexpr unsigned symbolBinding(unsigned char info) { return info >> 4; }
constexpr unsigned symbolVisibility(unsigned char other) { return other & 0x3; }

struct Elf32_Phdr {
    std::uint32_t p_type, p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_flags, p_align;
};
struct Elf64_Phdr {
    // Unlike in the 32-bit form, p_flags comes second: the two 4-byte fields fill 8 bytes, so
    // p_offset is aligned without padding.
    std::uint32_t p_type, p_flags;
    std::uint64_t p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_align;
};

template <typename Address, typename Offset>
struct Ehdr {
    unsigned char e_ident[EI_NIDENT];
    std::uint16_t e_type, e_machine;
    std::uint32_t e_version;
    Address e_entry;
    Offset e_phoff, e_shoff;
    std::uint32_t e_flags;
    std::uint16_t e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
};
using Elf32_Ehdr = Ehdr<std::uint32_t, std::uint32_t>;
using Elf64_Ehdr = Ehdr<std::uint64_t, std::uint64_t>;

struct Elf32_Shdr {
    std::uint32_t sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info, sh_addralign,
        sh_entsize;
};
struct Elf64_Shdr {
    std::uint32_t sh_name, sh_type;
    std::uint64_t sh_flags, sh_addr, sh_offset, sh_size;
    std::uint32_t sh_link, sh_info;
    std::uint64_t sh_addralign, sh_entsize;
};

struct Elf32_Sym {
    std::uint32_t st_name, st_value, st_size;
    unsigned char st_info, st_other;
    std::uint16_t st_shndx;
};
struct Elf64_Sym {
    // The small fields come first here: 4 + 1 + 1 + 2 bytes put st_value at offset 8.
    std::uint32_t st_name;
    unsigned char st_info, st_other;
    std::uint16_t st_shndx;
    std::uint64_t st_value, st_size;
};

// Padding or a field of the wrong width would shift what is read from a file; a swap of equally
// wide fields passes unnoticed.
static_assert(sizeof(Elf64_Ehdr) == 64 && sizeof(Elf32_Ehdr) == 52);
static_assert(sizeof(Elf64_Shdr) == 64 && sizeof(Elf32_Shdr) == 40);
static_assert(sizeof(Elf64_Sym) == 24 && sizeof(Elf32_Sym) == 16);
static_assert(sizeof(Elf64_Phdr) == 56 && sizeof(Elf32_Phdr) == 32);

// The types of this build's own class: the libraries it could load.
constexpr bool kNative64 = sizeof(void *) == 8;
using NativeEhdr = std::conditional_t<kNative64, Elf64_Ehdr, Elf32_Ehdr>;
using NativeShdr = std::conditional_t<kNative64, Elf64_Shdr, Elf32_Shdr>;
using NativeSym = std::conditional_t<kNative64, Elf64_Sym, Elf32_Sym>;

} // namespace elf
