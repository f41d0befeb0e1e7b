#pragma once

// What the HTML reports share: one look, and one way to write a moment.

#include <QDateTime>
#include <QString>

// The style sheet of every report page, for a <style> element.
QString reportStyleSheet();

// "2026-12-16 02:27:11 UTC", on every page alike.
QString reportTimeText(const QDateTime &moment);
