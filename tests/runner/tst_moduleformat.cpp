// Which host a library file needs, from tiny hand-made headers: ELF shared
// objects of this machine and of others, PE DLLs and executables for i386,
// x86-64 and other machines, and files that are neither or are cut short.
#include "ModuleFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <elf.h>

namespace {

// Writes value at offset at in little-endian order, growing the array with zeros if it is too
// short. Callers name T, because it decides how many bytes are written.
template <typename T>
void put(QByteArray &bytes, qsizetype at, T value)
{
    if (bytes.size() < at + qsizetype(sizeof(T)))
        bytes.resize(at + sizeof(T), '\0');
    qToLittleEndian(value, bytes.data() + at);
}

// A 64-byte header, zero but for the fields set here. Type and machine lie at the same offsets in
// 32-bit and 64-bit ELF files, so one function serves both classes.
QByteArray elf(unsigned char elfClass, std::uint16_t type, std::uint16_t machine)
{
    QByteArray bytes(64, '\0');
    // The literal is split because the hex escape would otherwise take in the E as another digit.
    bytes.replace(0, 4, "\x7f" "ELF");
    bytes[EI_CLASS] = char(elfClass);
    bytes[EI_DATA] = ELFDATA2LSB;
    bytes[EI_VERSION] = EV_CURRENT;
    put<std::uint16_t>(bytes, EI_NIDENT, type);
    put<std::uint16_t>(bytes, EI_NIDENT + 2, machine);
    return bytes;
}

// A DOS stub whose new-header offset points at a PE signature and COFF header.
QByteArray pe(std::uint16_t machine, std::uint16_t characteristics, std::uint32_t peOffset = 0x80)
{
    // Zeros fill the stub up to peOffset, so the signature appended below lands exactly there.
    // peOffset must be at least 0x40 to leave room for the four bytes at 0x3c.
    QByteArray bytes(peOffset, '\0');
    bytes.replace(0, 2, "MZ");
    put<std::uint32_t>(bytes, 0x3c, peOffset);
    // The length is given because the signature contains zero bytes, at which a plain string would
    // end.
    bytes.append("PE\0\0", 4);
    QByteArray coff(20, '\0');
    put<std::uint16_t>(coff, 0, machine);
    // The last two of the COFF header's 20 bytes.
    put<std::uint16_t>(coff, 18, characteristics);
    bytes.append(coff);
    return bytes;
}

constexpr std::uint16_t kDll = 0x2000 | 0x0002; // DLL, executable image
// Differs from kDll only in the DLL bit, so that bit alone decides between the two PE rows for
// i386.
constexpr std::uint16_t kExe = 0x0002;

} // namespace

class TestModuleFormat : public QObject {
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void realPlugin();
    void unreadableFile();
};

// A row expects either a kind and no reason, or -1 and a part of the message that explains the
// refusal.
void TestModuleFormat::kinds_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("kind"); // -1: none
    QTest::addColumn<QString>("reason");

    QTest::newRow("ELF shared object of this machine") << elf(ELFCLASS64, ET_DYN, EM_X86_64) << int(HostKind::Linux)
                                                       << QString();
    QTest::newRow("ELF executable") << elf(ELFCLASS64, ET_EXEC, EM_X86_64) << -1
                                    << "ELF file, not a shared object";
    QTest::newRow("ELF relocatable object") << elf(ELFCLASS64, ET_REL, EM_X86_64) << -1
                                            << "ELF file, not a shared object";
    QTest::newRow("ELF for aarch64")
        << elf(ELFCLASS64, ET_DYN, EM_AARCH64) << -1
        << "a 64-bit ARM64 Linux library (ELF class 2, machine 183); this bench runs x86-64 Linux libraries and 32- "
           "and 64-bit Windows DLLs";
    QTest::newRow("ELF for i386") << elf(ELFCLASS32, ET_DYN, EM_386) << -1
                                  << "a 32-bit x86 Linux library (ELF class 1, machine 3); this bench runs x86-64 "
                                     "Linux libraries and 32- and 64-bit Windows DLLs";
    // The magic is there but type and machine are not, so the file is reported as too short rather
    // than as no ELF file.
    QTest::newRow("ELF cut after its magic") << QByteArray("\x7f" "ELF\x02\x01") << -1 << "too short";
    QByteArray bigEndian = elf(ELFCLASS64, ET_DYN, EM_X86_64);
    bigEndian[EI_DATA] = ELFDATA2MSB;
    // The machine number 62 was stored as the bytes 3e 00; read as big-endian that is 0x3e00, or
    // 15872.
    QTest::newRow("ELF big-endian") << bigEndian << -1
                                    << "a 64-bit big-endian Linux library for another machine (ELF class 2, machine 15872)";

    QTest::newRow("PE DLL i386") << pe(0x014c, kDll) << int(HostKind::Windows32) << QString();
    QTest::newRow("PE DLL x86-64") << pe(0x8664, kDll) << int(HostKind::Windows64) << QString();
    QTest::newRow("PE DLL far into the file") << pe(0x8664, kDll, 0x2000) << int(HostKind::Windows64) << QString();
    QTest::newRow("PE executable") << pe(0x014c, kExe) << -1 << "PE executable, not a DLL";
    QTest::newRow("PE DLL for ARM64") << pe(0xaa64, kDll) << -1 << "a Windows DLL for another machine (PE machine 0xaa64); this bench runs";
    QByteArray cutCoff = pe(0x014c, kDll);
    // Leaves 16 of the COFF header's 20 bytes: the machine can still be read, but the
    // characteristics at offset 18 are gone.
    cutCoff.chop(4);
    QTest::newRow("PE cut inside its COFF header") << cutCoff << -1 << "not an ELF or PE file";
    QByteArray farOffset = pe(0x014c, kDll);
    // So close to the 32-bit limit that adding the 24 bytes of signature and COFF header would
    // wrap round to 8 in 32-bit arithmetic.
    put<std::uint32_t>(farOffset, 0x3c, 0xFFFFFFF0u);
    QTest::newRow("PE offset past the end") << farOffset << -1 << "not an ELF or PE file";
    // The offset at 0x3c is zero here and so points back at "MZ", which is no PE signature.
    QTest::newRow("DOS stub only") << QByteArray("MZ") + QByteArray(62, '\0') << -1 << "not an ELF or PE file";
    QTest::newRow("MZ alone") << QByteArray("MZ") << -1 << "not an ELF or PE file";
    QTest::newRow("text") << QByteArray("#!/bin/sh\necho not a library\n") << -1 << "not an ELF or PE file";
    QTest::newRow("empty") << QByteArray() << -1 << "not an ELF or PE file";
}

void TestModuleFormat::kinds()
{
    QFETCH(QByteArray, header);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The name ends in .dll for the ELF rows too, so the answer has to come from the contents.
    const QString path = dir.filePath(QStringLiteral("module.dll"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header);
    // Closing writes out the buffered bytes before the file is read by its path.
    file.close();

    QString why;
    const std::optional<HostKind> found = hostKindOfFile(path, &why);
    if (kind < 0) {
        QVERIFY(!found);
        QVERIFY2(why.contains(reason), qPrintable(why));
    } else {
        QVERIFY2(found, qPrintable(why));
        QCOMPARE(int(*found), kind);
    }
}

// Checks a real library, whose path is compiled in as a string literal, beside the hand-made
// headers.
void TestModuleFormat::realPlugin()
{
    QString why;
    const std::optional<HostKind> found = hostKindOfFile(QStringLiteral(ITEM_MODULE_PLUGIN_PATH), &why);
    QVERIFY2(found, qPrintable(why));
    QCOMPARE(*found, HostKind::Linux);
}

void TestModuleFormat::unreadableFile()
{
    QString why;
    QVERIFY(!hostKindOfFile(QStringLiteral("/nonexistent/module.so"), &why));
    QVERIFY(!why.isEmpty());
    // No reason wanted: no crash either.
    QVERIFY(!hostKindOfFile(QStringLiteral("/nonexistent/module.so"), nullptr));
}

// Needs no display: only files and byte arrays are used.
QTEST_GUILESS_MAIN(TestModuleFormat)
#include "tst_moduleformat.moc"
