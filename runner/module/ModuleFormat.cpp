/*
 * Decides from the header of a file which host loads it, or says in words why none does.
 * hostKindOfFile opens the file, reads its first 64 bytes and hands them to elfKind or peKind by
 * their magic; peKind alone goes back to the file, for the header that the DOS header points to. A
 * refusal fills reason and returns nullopt, while success leaves reason as it was.
 */
#include "ModuleFormat.h"

#include "ElfDefinitions.h"
#include "LibraryFile.h"
#include "ModulePlatform.h"

#include <QFile>
#include <QtEndian>


using namespace elf;

namespace {

// This build's own ELF class and machine: the Linux host loads only these.
#if defined(__x86_64__)
constexpr unsigned char kElfClass = ELFCLASS64;
constexpr std::uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned char kElfClass = ELFCLASS64;
constexpr std::uint16_t kElfMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned char kElfClass = ELFCLASS32;
constexpr std::uint16_t kElfMachine = EM_386;
#else
#error "unknown machine: add its ELF class and machine"
#endif

constexpr std::uint16_t kPeMachineI386 = 0x014c;
constexpr std::uint16_t kPeMachineAmd64 = 0x8664;
constexpr std::uint16_t kPeCharacteristicDll = 0x2000;
// Offsets in the DOS header and after the "PE\0\0" signature.
constexpr qint64 kDosNewHeaderOffset = 0x3c;
constexpr qint64 kCoffMachine = 4;
// 4 bytes of signature, then 18 into the COFF header. The field is 2 bytes wide, so peKind has to
// read 24 bytes to reach its end.
constexpr qint64 kCoffCharacteristics = 4 + 18;

// An empty name is the answer for a machine not in the table; elfLibraryWords then says "for
// another machine" and leaves the number to tell which.
QString elfMachineName(std::uint16_t machine)
{
    switch (machine) {
    case EM_386: return QStringLiteral("x86");
    case EM_X86_64: return QStringLiteral("x86-64");
    case EM_AARCH64: return QStringLiteral("ARM64");
    case EM_ARM: return QStringLiteral("ARM");
    case EM_RISCV: return QStringLiteral("RISC-V");
    case EM_PPC: return QStringLiteral("PowerPC");
    case EM_PPC64: return QStringLiteral("64-bit PowerPC");
    case EM_MIPS: return QStringLiteral("MIPS");
    case EM_S390: return QStringLiteral("IBM Z");
    case EM_SPARC:
    case EM_SPARCV9: return QStringLiteral("SPARC");
    case EM_LOONGARCH: return QStringLiteral("LoongArch");
    default: return QString();
    }
}

// "a 32-bit x86 Linux library (ELF class 1, machine 3)"
QString elfLibraryWords(unsigned char elfClass, std::uint16_t machine, bool little)
{
    // Each optional word brings its own trailing space, so leaving one out leaves no gap. A class
    // that is neither 32-bit nor 64-bit gets no word and shows only as a number.
    const QString bits = elfClass == ELFCLASS32 ? QStringLiteral("32-bit ")
        : elfClass == ELFCLASS64               ? QStringLiteral("64-bit ")
                                               : QString();
    const QString order = little ? QString() : QStringLiteral("big-endian ");
    const QString name = elfMachineName(machine);
    const QString library = name.isEmpty() ? QStringLiteral("a %1%2Linux library for another machine").arg(bits, order)
                                           : QStringLiteral("a %1%2%3 Linux library").arg(bits, order, name);
    return QStringLiteral("%1 (ELF class %2, machine %3)").arg(library).arg(elfClass).arg(machine);
}

// Reads without a bounds check, so the caller has to test the length first, as peKind does for
// both head and coff.
template <typename T>
T littleEndianAt(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

std::optional<HostKind> elfKind(const QByteArray &head, QString *reason)
{
    // e_ident (16), e_type (2), e_machine (2): enough for both classes.
    if (head.size() < EI_NIDENT + 4) {
        *reason = QStringLiteral("ELF file too short for its header");
        return std::nullopt;
    }
    const auto elfClass = static_cast<unsigned char>(head[EI_CLASS]);
    const auto data = static_cast<unsigned char>(head[EI_DATA]);
    const bool little = data == ELFDATA2LSB;
    if (!little && data != ELFDATA2MSB) {
        *reason = QStringLiteral("ELF file of unknown byte order");
        return std::nullopt;
    }
    // Works for either byte order, but only because unknown ones were refused above. The reads at
    // 16 and 18 end at byte 20, the minimum length tested at the start.
    auto half = [&](qsizetype at) {
        return little ? qFromLittleEndian<std::uint16_t>(head.constData() + at)
                      : qFromBigEndian<std::uint16_t>(head.constData() + at);
    };
    const std::uint16_t type = half(EI_NIDENT);
    const std::uint16_t machine = half(EI_NIDENT + 2);
    // Where Linux libraries do not run, this refuses every ELF file, even one for this machine.
    // Elsewhere class, machine and byte order must all match this build. It comes before the type
    // test, so a foreign file is explained by its machine whatever its type.
    if (!runsLinuxLibraries() || elfClass != kElfClass || machine != kElfMachine
        || little != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)) {
        *reason = elfLibraryWords(elfClass, machine, little) + QStringLiteral("; ") + whatThisBenchRuns();
        return std::nullopt;
    }
    if (type != ET_DYN) {
        *reason = QStringLiteral("ELF file, not a shared object");
        return std::nullopt;
    }
    return HostKind::Linux;
}

std::optional<HostKind> peKind(QFile &file, const QByteArray &head, QString *reason)
{
    // The offset field takes the bytes from 60 to 63, so 64 bytes are needed before it can be
    // read.
    if (head.size() < kDosNewHeaderOffset + 4) {
        *reason = QStringLiteral("not an ELF or PE file");
        return std::nullopt;
    }
    const std::uint32_t peOffset = littleEndianAt<std::uint32_t>(head, kDosNewHeaderOffset);
    QByteArray coff;
    // The offset comes from the file and may point anywhere. Past the end fewer than 24 bytes come
    // back, and the size test below turns that into a refusal.
    if (file.seek(peOffset))
        coff = file.read(kCoffCharacteristics + 2);
    if (coff.size() < kCoffCharacteristics + 2 || !coff.startsWith(QByteArrayView("PE\0\0", 4))) {
        // An MZ file without a PE header: a DOS program or a broken file.
        *reason = QStringLiteral("not an ELF or PE file");
        return std::nullopt;
    }
    const std::uint16_t machine = littleEndianAt<std::uint16_t>(coff, kCoffMachine);
    const std::uint16_t characteristics = littleEndianAt<std::uint16_t>(coff, kCoffCharacteristics);
    // Tested before the machine, so an executable is called an executable even if its machine is
    // unknown here.
    if (!(characteristics & kPeCharacteristicDll)) {
        *reason = QStringLiteral("PE executable, not a DLL");
        return std::nullopt;
    }
    // The machine alone picks the host; the optional header is not read. Other machines are shown
    // with four hex digits, so 0x1c0 appears as 0x01c0.
    if (machine == kPeMachineI386)
        return HostKind::Windows32;
    if (machine == kPeMachineAmd64)
        return HostKind::Windows64;
    *reason = QStringLiteral("a Windows DLL for another machine (PE machine 0x%1); %2")
                  .arg(machine, 4, 16, QLatin1Char('0'))
                  .arg(whatThisBenchRuns());
    return std::nullopt;
}

} // namespace

std::optional<HostKind> hostKindOfFile(const QString &path, QString *reason)
{
    QString ignored;
    // The caller may pass null; with a local string in its place the code below can write a reason
    // without asking.
    if (!reason)
        reason = &ignored;
    QFile file;
    FileKind kind = FileKind::Missing;
    QString error;
    if (!openLibraryFile(file, path, &kind, &error)) {
        // kind is Regular after a failure only if the open itself failed, and only then does error
        // hold a text.
        if (kind == FileKind::Regular)
            *reason = error;
        else if (kind == FileKind::Missing)
            *reason = QStringLiteral("no such file");
        else
            *reason = fileKindPhrase(kind) + QStringLiteral(", not a library file");
        return std::nullopt;
    }
    // Fewer than 64 bytes are no failure here, since elfKind and peKind each test the length they
    // need.
    const QByteArray head = file.read(64);
    if (head.startsWith("\x7f" "ELF"))
        return elfKind(head, reason);
    if (head.startsWith("MZ"))
        return peKind(file, head, reason);
    *reason = QStringLiteral("not an ELF or PE file");
    return std::nullopt;
}
