/*
 * Turns the paths a user names into a sorted list of modules and a list of problems. Search is
 * used in a fixed order: the constructor collects the root folders, addNamed runs for each path
 * and gathers candidates, and finish sorts them, drops second paths to one file and asks
 * hostKindOfFile about those without a problem. Whether a file becomes a candidate is settled
 * earlier by sniff, which tells libraries from other files by their headers and leaves the
 * question of the machine to finish.
 */
#include "ModuleFinder.h"

#include "ElfDefinitions.h"
#include "LibraryFile.h"
#include "ModuleFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>

using namespace elf;

namespace {

// Broken: an ELF header whose sizes make no sense; NotAFile: no regular
// file after all (a link to /proc/kmsg, a file turned into a pipe).
enum class Content { Library, OtherBinary, Broken, NotAFile, NotElfOrPe, Unreadable };

struct Sniffed {
    Content content = Content::NotElfOrPe;
    QString detail; // the reason for Unreadable, what it is for OtherBinary, Broken and NotAFile
};

// A library has a dozen program headers; this many is a made-up table,
// which is not read, whatever size it claims.
constexpr quint16 kMostProgramHeaders = 1024;

template <typename T>
T fieldAt(const QByteArray &bytes, qsizetype at, bool little)
{
    // Zero stands for a field past the end, so a truncated header reads as type 0 or as having no
    // program headers. In a head of 40 bytes the 16-bit field at 56 is such a one, since 58 > 40.
    if (at < 0 || at + qsizetype(sizeof(T)) > bytes.size())
        return 0;
    return little ? qFromLittleEndian<T>(bytes.constData() + at) : qFromBigEndian<T>(bytes.constData() + at);
}

// An ELF shared object is a library; a position-independent executable is
// one too by its type, but asks for a program interpreter.
Sniffed sniffElf(QFile &file, const QByteArray &head)
{
    const bool is64 = head.size() > EI_CLASS && head[EI_CLASS] == ELFCLASS64;
    const bool little = head.size() > EI_DATA && head[EI_DATA] == ELFDATA2LSB;
    const auto type = fieldAt<std::uint16_t>(head, EI_NIDENT, little);
    if (type != ET_DYN)
        return {Content::OtherBinary, type == ET_EXEC ? QStringLiteral("an ELF executable")
                                      : type == ET_REL ? QStringLiteral("an ELF object file")
                                                       : QStringLiteral("an ELF file that is not a shared object")};
    // The classes place these fields differently: the table offset is 64 bits wide at 32 or 32
    // bits wide at 28, the entry size is at 54 or 42, the count at 56 or 44. A class byte other
    // than ELFCLASS64 gets the 32-bit layout.
    const quint64 phoff = is64 ? fieldAt<quint64>(head, 32, little) : fieldAt<quint32>(head, 28, little);
    const quint16 phentsize = fieldAt<quint16>(head, is64 ? 54 : 42, little);
    const quint16 phnum = fieldAt<quint16>(head, is64 ? 56 : 44, little);
    const quint16 entrySize = is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    const auto fileSize = quint64(file.size());
    // phoff is compared with the file size first, so that fileSize - phoff cannot wrap. Ten 64-bit
    // entries of 56 bytes at offset 64 take 560 bytes; in a file of 600 bytes only 536 are left,
    // so it is Broken. A count of 0 skips the check and the table.
    if (phnum > 0
        && (phentsize != entrySize || phnum > kMostProgramHeaders || phoff > fileSize
            || quint64(phentsize) * phnum > fileSize - phoff))
        return {Content::Broken, QStringLiteral("an ELF file whose program header table makes no sense "
                                                "(%1 entries of %2 bytes at offset %3 in a file of %4 bytes)")
                                     .arg(phnum)
                                     .arg(phentsize)
                                     .arg(phoff)
                                     .arg(fileSize)};
    if (phnum > 0 && file.seek(qint64(phoff))) {
        const QByteArray table = file.read(qint64(phentsize) * phnum);
        // Only whole entries are looked at, so a short read drops a partial last one. phentsize
        // cannot be 0 here, as it was compared with entrySize; with 0 the loop would not advance.
        // The entry's type is its first word in both classes.
        for (qsizetype at = 0; at + phentsize <= table.size(); at += phentsize) {
            if (fieldAt<quint32>(table, at, little) == PT_INTERP)
                return {Content::OtherBinary, QStringLiteral("an ELF executable")};
        }
    }
    return {Content::Library, {}};
}

Sniffed sniffPe(QFile &file, const QByteArray &head)
{
    // The DOS header keeps the offset of the PE signature at 0x3c. A head shorter than 64 bytes
    // gives 0 here, and the bytes at 0 then start with "MZ" and fail the signature test.
    const auto peOffset = fieldAt<quint32>(head, 0x3c, true);
    QByteArray coff;
    if (file.seek(peOffset))
        coff = file.read(24);
    // The 24 bytes are the 4 of the signature and the 20 of the COFF header, whose last field, the
    // characteristics, is at 22. The signature's length is given because it contains zero bytes.
    if (coff.size() < 24 || !coff.startsWith(QByteArrayView("PE\0\0", 4)))
        return {Content::NotElfOrPe, {}};
    constexpr quint16 kDll = 0x2000;
    if (!(fieldAt<quint16>(coff, 22, true) & kDll))
        return {Content::OtherBinary, QStringLiteral("a PE executable")};
    return {Content::Library, {}};
}

Sniffed sniff(const QString &path)
{
    QFile file;
    FileKind kind = FileKind::Missing;
    QString error;
    if (!openLibraryFile(file, path, &kind, &error)) {
        // A failure with kind Regular means that the file exists but would not open, so error
        // holds the system's reason; for the other kinds error is empty and the kind itself is the
        // reason.
        if (kind == FileKind::Regular)
            return {Content::Unreadable, error};
        return {Content::NotAFile, fileKindPhrase(kind)};
    }
    // 64 bytes hold the whole ELF header of either class, and the DOS header up to the end of the
    // field at 0x3c.
    const QByteArray head = file.read(64);
    // A failed read must not pass for an empty file, which gives an empty head without an error
    // and ends as NotElfOrPe.
    if (file.error() != QFileDevice::NoError)
        return {Content::Unreadable, file.errorString()};
    // The literal is split because the E of "ELF" would otherwise be read as another hex digit of
    // \x7f.
    if (head.startsWith("\x7f" "ELF"))
        return sniffElf(file, head);
    if (head.startsWith("MZ"))
        return sniffPe(file, head);
    return {Content::NotElfOrPe, {}};
}

// A name that says the file means to be a library: "x.so", "x.so.1", "x.dll".
bool namedLikeLibrary(const QString &fileName)
{
    const QString name = fileName.toLower();
    return name.endsWith(QLatin1String(".dll")) || name.endsWith(QLatin1String(".so"))
        || name.contains(QLatin1String(".so."));
}

// A file before the list is sorted and made unique.
struct Candidate {
    FoundModule module;
};

class Search {
public:
    Search(const QStringList &named, bool recursive, bool followLinks)
        : recursive_(recursive)
        , followLinks_(followLinks)
    {
        // All roots are known before the first walk, so a link from one named folder into another
        // counts as inside, whichever is named first. They are kept in canonical form because
        // insideRoots compares them with canonical link targets.
        for (const QString &path : named) {
            if (fileKindOf(path) == FileKind::Folder)
                roots_ << QFileInfo(path).canonicalFilePath();
        }
    }

    void addNamed(const QString &named)
    {
        // "./mods/" and "mods" are one folder, shown one way.
        const QString path = QDir::cleanPath(named);
        const QFileInfo info(path);
        const FileKind kind = fileKindOf(path);
        if (kind == FileKind::Missing) {
            problem(PathProblem::Kind::NoSuchPath, path);
        } else if (kind == FileKind::Folder && isKernelFolder(info.canonicalFilePath())) {
            // The canonical path was tested, so a link that leads to a kernel folder is refused as
            // well.
            problem(PathProblem::Kind::KernelFolder, path);
        } else if (kind == FileKind::Folder) {
            // NoModule is told when the walk adds no candidate, and files listed with a problem
            // count as candidates. If the folder itself cannot be read, searchFolder returns false
            // and has already told why, so NoModule is not added.
            const qsizetype before = candidates_.size();
            bool hasSubfolders = false;
            ancestors_.clear();
            if (searchFolder(path, &hasSubfolders) && candidates_.size() == before)
                problem(PathProblem::Kind::NoModule, path,
                        !recursive_ && hasSubfolders ? QStringLiteral("subfolders") : QString());
        } else if (kind != FileKind::Regular) {
            problem(PathProblem::Kind::NotAFile, path, fileKindPhrase(kind));
        } else {
            addFile(path, info, /*named=*/true);
        }
    }

    ModuleSearch finish()
    {
        // Sorting comes before the search for duplicates, so the path kept is the first in string
        // order, not the one named first. If "b.so" and "a.so" have one identity, "a.so" is listed
        // and "b.so" becomes a SameFile problem that points to it.
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate &a, const Candidate &b) { return a.module.path < b.module.path; });
        QHash<FileIdentity, QString> listed;
        for (const Candidate &candidate : std::as_const(candidates_)) {
            // A file without an identity cannot be told to be a duplicate, so it stays in the
            // list.
            if (const std::optional<FileIdentity> identity = fileIdentityOf(candidate.module.absolutePath)) {
                const auto seen = listed.constFind(*identity);
                if (seen != listed.cend()) {
                    problem(PathProblem::Kind::SameFile, candidate.module.path, seen.value());
                    continue;
                }
                listed.insert(*identity, candidate.module.path);
            }
            FoundModule module = candidate.module;
            // A problem found by sniff is kept and the host check skipped. Otherwise
            // hostKindOfFile either gives a kind or puts its reason in detail, so a module leaves
            // here with a host kind or a problem.
            if (module.problem == FoundModule::Problem::None) {
                module.hostKind = hostKindOfFile(module.absolutePath, &module.detail);
                if (!module.hostKind)
                    module.problem = FoundModule::Problem::NoHost;
            }
            result_.modules << module;
        }
        // The result is moved out, so a Search gives its answer only once.
        return std::move(result_);
    }

private:
    void problem(PathProblem::Kind kind, const QString &path, const QString &detail = {})
    {
        result_.problems << PathProblem{kind, path, detail};
    }

    // False when the folder cannot be read.
    bool searchFolder(const QString &path, bool *hasSubfolders)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        QDir dir(path);
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                        QDir::Name);
        // A folder without read permission lists as empty, just like a folder with nothing in it;
        // isReadable tells them apart.
        if (entries.isEmpty() && !QFileInfo(path).isReadable()) {
            problem(PathProblem::Kind::Unreadable, path, QStringLiteral("Permission denied"));
            return false;
        }
        // The map holds just the chain from the named folder down to this one: a folder goes in
        // before its entries and comes out after them. Two links side by side to one folder are
        // thus both walked, and finish removes the doubles; only a link back up the chain is a
        // loop.
        ancestors_.insert(canonical, path);
        for (const QFileInfo &entry : entries) {
            const QString entryPath = joined(path, entry.fileName());
            if (entry.isDir()) {
                *hasSubfolders = true;
                // hasSubfolders is set before this test because addNamed needs it when the walk is
                // not recursive, to hint that subfolders were left out.
                if (!recursive_)
                    continue;
                const QString target = entry.canonicalFilePath();
                const auto ancestor = ancestors_.constFind(target);
                if (ancestor != ancestors_.cend()) {
                    problem(PathProblem::Kind::SymlinkLoop, entryPath, ancestor.value());
                    continue;
                }
                // Whatever links lead to, the kernel's folders are no
                // place for modules, and reading their files may block.
                if (isKernelFolder(target))
                    continue;
                // A plain subfolder resolves to a path under its root, so only links that leave
                // all the named folders stop here.
                if (!followLinks_ && !insideRoots(target)) {
                    problem(PathProblem::Kind::LinkOutside, entryPath, target);
                    continue;
                }
                // The hint about subfolders matters only for the named folder. The return value is
                // dropped too: a subfolder that cannot be read has told its own problem and does
                // not stop the walk of its siblings.
                bool ignored = false;
                searchFolder(entryPath, &ignored);
                continue;
            }
            // Pipes, sockets and devices are no one's module, and reading
            // a pipe would wait for a writer. So is a link to nothing.
            if (entry.isFile())
                addFile(entryPath, entry, /*named=*/false);
        }
        ancestors_.remove(canonical);
        return true;
    }

    // A file named is listed whatever it holds; in a folder only a library,
    // a file that cannot be read, or one named like a library that is none.
    void addFile(const QString &path, const QFileInfo &info, bool named)
    {
        FoundModule module{path, QDir::cleanPath(info.absoluteFilePath()), std::nullopt, FoundModule::Problem::None, {}};
        const Sniffed sniffed = sniff(path);
        switch (sniffed.content) {
        case Content::Library:
            break;
        case Content::Unreadable:
            // Listed even when found in a folder under any name, since its content could not rule
            // it out as a library.
            module.problem = FoundModule::Problem::Unreadable;
            module.detail = sniffed.detail;
            break;
        case Content::OtherBinary:
            // The content settles it, so the name is not asked: an ELF executable called "x.so" in
            // a folder is passed over silently.
            if (!named)
                return;
            module.problem = FoundModule::Problem::NotALibrary;
            module.detail = sniffed.detail;
            break;
        case Content::Broken:
        case Content::NotAFile:
            if (!named && !namedLikeLibrary(info.fileName()))
                return;
            module.problem = FoundModule::Problem::NotALibrary;
            module.detail = sniffed.detail;
            break;
        case Content::NotElfOrPe:
            if (!named && !namedLikeLibrary(info.fileName()))
                return;
            module.problem = FoundModule::Problem::NotElfOrPe;
            break;
        }
        candidates_ << Candidate{module};
    }

    bool insideRoots(const QString &canonical) const
    {
        // The separator after the root keeps "/mods2" out of "/mods", as the character at index 5
        // is '2'. Equality is tested first, so a path that starts with the root is longer than it
        // and the index is in range. "/" is a case of its own because it already ends in the
        // separator.
        return std::any_of(roots_.cbegin(), roots_.cend(), [&](const QString &root) {
            return canonical == root || root == QLatin1String("/")
                || (canonical.startsWith(root) && canonical.at(root.size()) == u'/');
        });
    }

    static QString joined(const QString &folder, const QString &name)
    {
        // Only a folder such as "/" ends in a slash; a second one would show up in the paths told
        // to the user.
        return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    }

    bool recursive_;
    bool followLinks_;
    QStringList roots_; // canonical paths of the folders named
    QList<Candidate> candidates_;
    QHash<QString, QString> ancestors_; // canonical path -> path shown, of the folders being searched
    ModuleSearch result_;
};

} // namespace

ModuleSearch findModules(const QStringList &paths, bool recursive, bool followLinks)
{
    Search search(paths, recursive, followLinks);
    for (const QString &path : paths)
        search.addNamed(path);
    return search.finish();
}
