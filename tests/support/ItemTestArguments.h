#pragma once

// The arguments of an item test for `itembench run`, written short in a
// table of cases: "s:STEP" is --step STEP, "e:EXPECTATION" --expect EXPECTATION.

#include <QStringList>

inline QStringList itemTestArguments(const QStringList &texts)
{
    QStringList arguments;
    for (const QString &text : texts)
        arguments << (text.startsWith(QLatin1String("s:")) ? QStringLiteral("--step") : QStringLiteral("--expect"))
                  << text.mid(2);
    return arguments;
}
