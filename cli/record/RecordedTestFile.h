#pragma once

// The item test file a recording writes (TOML, the shape `itembench test`
// reads): the module, the inputs that differ from the design values, and
// one case with the recorded steps and expectations.

#include "LessonStart.h"
#include "RunInputs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct RecordedCase {
    QString module;  // as the file names it: relative to the file's folder
    RunInputs inputs;
    std::optional<LessonStart> lessonStart;
    QByteArray codePage; // iconv's name, as RunOptions holds it; empty: none given
    QString name;
    QStringList steps;
    QStringList expectations;
    QStringList notes; // comment lines: what the recording could not write down
};

QString recordedTestFile(const RecordedCase &recorded);

// A TOML string of text: a literal one ('...') where text allows it, as
// steps with their quotes read best that way, else a basic one with escapes.
QString tomlString(const QString &text);
