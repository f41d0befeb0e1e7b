#pragma once

// The words of a step or an expectation: bare words and "quoted texts"
// (\" and \\ inside quotes), so that a control's text may hold spaces.

#include <QList>
#include <QString>

#include <optional>

struct StepWord {
    QString text;
    bool quoted = false;
};

// nullopt with error filled for an unterminated quote or a bad escape.
std::optional<QList<StepWord>> splitStepWords(const QString &line, QString *error);

// A text as a step writes it: in quotes, with \" and \\.
QString quotedStepText(const QString &text);
