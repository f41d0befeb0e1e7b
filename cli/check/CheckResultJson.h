#pragma once

// A result as it travels from a check's worker process to the command.

#include "checks/Check.h"

#include <QByteArray>

QByteArray checkResultToJson(const CheckResult &result);
CheckResult checkResultFromJson(const QByteArray &json, bool *ok);
