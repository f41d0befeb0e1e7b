#pragma once

// A file of item tests (docs/command-line.md, "itembench test"): cases,
// each a run of a module with its inputs, steps and expectations, read
// with toml++ and turned into the arguments `itembench run` takes, so that
// a case means exactly what the same run on the command line means.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ItemTestCase {
    QString name;
    int line = 0;             // of its [[case]] header
    // "items.toml:12", where the case starts, for its messages; a slip's
    // own place when it has one ("items.toml:14:9").
    QString place;
    QString module;           // absolute path; empty for the in-built module
    QStringList runArguments; // for `itembench run`: the module, inputs, steps, expectations, timeout
    QStringList steps;        // as the file gives them
    // Why the case cannot run, one line without the place (a slip in the
    // file: an unknown key, a step that does not parse); empty: it can.
    QString problem;
};

struct ItemTestFile {
    QString path; // as named
    QList<ItemTestCase> cases;
};

// The file's cases; nullopt with error set ("items.toml:3:7: ...") when the
// file cannot be read, does not parse or is wrong outside its cases.
// module, when given (an absolute path), stands for the file's top-level
// module: the cases that name no module of their own run it.
std::optional<ItemTestFile> readItemTestFile(const QString &path, QString *error,
                                             const std::optional<QString> &module = std::nullopt);
