#pragma once

// The dialog the bench shows while Wine prepares its prefix for the first
// Windows module (tens of seconds): the window stays painted and says why
// it waits. Windows runs its hosts directly and has nothing to prepare.

#include "ModuleFormat.h"

#include <QPointer>

class QProgressDialog;
class QWidget;
struct WinePrefixProgress;

class WinePrefixDialog {
public:
    // Shows the progress of the prefix's creation over parent while this
    // object lives; afterwards the runner's default (standard error) again.
    explicit WinePrefixDialog(QWidget *parent);
    ~WinePrefixDialog();
    WinePrefixDialog(const WinePrefixDialog &) = delete;
    WinePrefixDialog &operator=(const WinePrefixDialog &) = delete;

private:
    void show(const WinePrefixProgress &progress);

    QWidget *parent_;
    QPointer<QProgressDialog> dialog_;
};

// Whether a host for modules of this kind starts without a first-use
// preparation, so that one may be started ahead of the first run.
bool hostStartsWithoutPreparation(HostKind kind);
