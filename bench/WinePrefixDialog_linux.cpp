/*
 * Shows a waiting dialog while Wine builds its prefix, driven by progress reports rather than by
 * its owner. The constructor registers a handler that passes each report to show, which creates
 * the dialog at the first running stage, updates it and deletes it at the end. The destructor
 * unregisters the handler.
 */
#include "WinePrefixDialog.h"

#include "WineHost.h"

#include <QFileInfo>
#include <QProgressDialog>

bool hostStartsWithoutPreparation(HostKind kind)
{
    // For Linux modules the prefix is not looked at; for others an existing system.reg counts as a
    // prepared prefix.
    return kind == HostKind::Linux || QFileInfo::exists(winePrefixPath() + QStringLiteral("/system.reg"));
}

WinePrefixDialog::WinePrefixDialog(QWidget *parent)
    : parent_(parent)
{
    setWinePrefixProgressHandler([this](const WinePrefixProgress &progress) { show(progress); });
}

WinePrefixDialog::~WinePrefixDialog()
{
    // The handler holds this object's address, so it is replaced before the object goes away.
    setWinePrefixProgressHandler(WinePrefixProgressHandler());
    delete dialog_;
}

void WinePrefixDialog::show(const WinePrefixProgress &progress)
{
    using Stage = WinePrefixProgress::Stage;
    if (progress.stage == Stage::Finished || progress.stage == Stage::Failed) {
        // A failure is told by the run that needed the prefix.
        delete dialog_;
        return;
    }
    if (!dialog_) {
        dialog_ = new QProgressDialog(parent_);
        dialog_->setObjectName(QStringLiteral("WinePrefixProgress"));
        dialog_->setWindowTitle(QStringLiteral("Подготовка Wine"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setCancelButton(nullptr);
        dialog_->setRange(0, 0); // Wine tells nothing about how far it is
        // Without this, QProgressDialog holds back its appearance for a few seconds.
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
    }
    // Rewritten at each report; whole seconds are shown, so 23400 ms reads 23.
    dialog_->setLabelText(
        QStringLiteral("Первый запуск модуля Windows: Wine готовит своё окружение в\n%1\n"
                       "Это делается один раз и занимает около 15 с (на загруженной машине дольше). Прошло %2 с.")
            .arg(progress.prefix)
            .arg(progress.elapsedMs / 1000));
    dialog_->show();
}
