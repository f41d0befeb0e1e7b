#pragma once

// What memcheck said in its XML output (--xml=yes): each error with its
// kind, its stacks and where in the file it was written, and how many
// errors the suppressions took away. A file cut short by a process that
// was ended is read as far as it goes.

#include <QByteArray>
#include <QList>
#include <QString>

struct ValgrindFrame {
    QString function; // empty when unknown
    QString file;     // with its folder, when debug information says
    int line = 0;
    QString object;   // the executable or library
    QString address;

    // "GetMyQuestion (faulty.c:12)", "QWidget::show() (in libQt6Widgets.so.6)", "0x1234 (in lib.so)"
    QString text() const;
};

struct ValgrindStack {
    QString title; // "" for the error's own stack, else what memcheck said of it
    QList<ValgrindFrame> frames;
};

struct ValgrindError {
    qint64 offset = 0; // of its <error> in the file
    QString kind;      // InvalidRead, UninitCondition, Leak_DefinitelyLost, ...
    QString what;      // memcheck's own words
    qint64 leakedBytes = 0;
    QList<ValgrindStack> stacks; // the first is where it happened

    bool isLeak() const { return kind.startsWith(QLatin1String("Leak_")); }
    // Whether a frame of any stack lies in object (a canonical path).
    bool touches(const QString &object) const;
};

struct ValgrindReport {
    QList<ValgrindError> errors;
    int suppressed = 0; // errors the suppressions took away
    bool complete = false; // the file ended as memcheck ends it
};

ValgrindReport parseValgrindXml(const QByteArray &xml);

// "invalid read of size 2", "a decision on an uninitialised value", "64 bytes definitely lost", ...
QString valgrindErrorWords(const ValgrindError &error);
// The frames of a stack as "at f (file:1), by g (file:2), ...", at most maxFrames.
QString stackText(const ValgrindStack &stack, int maxFrames);
