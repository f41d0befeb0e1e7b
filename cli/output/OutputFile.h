#pragma once

// Every file the commands write goes through here: reports, JUnit files,
// screenshots, report folders and what is in them, replays.
//
// A file named by the caller: a regular file, or one that does not exist
// yet, is replaced whole once complete, so a CI job never reads half of it
// (a link to one gets its target replaced, as named); anything else that
// is already there (a FIFO, a terminal, /dev/null, /dev/stdout) is written
// through as it is, never replaced by a file of ours. A FIFO that nobody
// opens to read, or a reader that stops reading, is given up after a
// bounded wait. A folder, a block device and the module under test are
// never outputs.
//
// Inside a report folder the names are ours: each file is made anew and
// put in place, so nothing planted there (a link, a FIFO) is written
// through, and a subfolder that is a link is refused.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Marks a file, the module being run or checked, as one no output may be
// (through any name or link to it).
void keepFromOutputs(const QString &path);

// Why path cannot take an output, as one line ("/tmp is a folder"); empty
// when it can. For the command line's checks before any work is done.
QString outputFileProblem(const QString &path);

// Writes bytes to path as above; false with error set when it failed.
bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error);

// How long a FIFO is waited for to be read: ITEMBENCH_OUTPUT_WAIT_SECONDS,
// 30 s by default.
int outputReaderWaitMs();

// A folder of output files (a report), made when missing.
class OutputFolder {
public:
    // The folder as named (a link the caller names is followed), made with
    // its parents when missing; nullopt with error set when it cannot be.
    static std::optional<OutputFolder> open(const QString &path, QString *error);

    // A new folder that only this user can enter, made with mkdtemp in the
    // temporary folder ($TMPDIR, else /tmp): "<prefix>XXXXXX".
    static std::optional<OutputFolder> makePrivate(const QString &prefix, QString *error);

    // A folder of ours inside this one, made when missing; never a link.
    std::optional<OutputFolder> subfolder(const QString &name, QString *error) const;

    // Puts a file of these bytes under name, replacing whatever had the
    // name (never written through it); false with error set when it failed.
    bool write(const QString &name, const QByteArray &bytes, QString *error) const;

    // The folder's path, and a file's in it, as named.
    QString path() const { return path_; }
    QString filePath(const QString &name) const;

private:
    OutputFolder(const QString &path, int fd);

    QString path_;
    std::shared_ptr<int> fd_; // the open folder; closed with the last copy
};
