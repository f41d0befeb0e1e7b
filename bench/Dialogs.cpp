/*
 * Shows messages, questions and the file dialog; each function first looks for its handler and
 * opens a modal Qt dialog only when none is set. The handlers are globals shared by all callers,
 * and a set function replaces the one before; setting an empty function brings the real dialogs
 * back.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace BenchDialogs {
namespace {

MessageHandler messageHandler;
QuestionHandler questionHandler;
FileDialogHandler fileDialogHandler;

QString boxTitle()
{
    return QApplication::applicationName();
}

} // namespace

void showMessage(QWidget *parent, const QString &text)
{
    if (messageHandler) {
        messageHandler(MessageKind::Information, text);
        return;
    }
    QMessageBox::information(parent, boxTitle(), text);
}

void showError(QWidget *parent, const QString &text)
{
    if (messageHandler) {
        messageHandler(MessageKind::Error, text);
        return;
    }
    QMessageBox::critical(parent, boxTitle(), text);
}

void showError(QWidget *parent, const QString &text, const QString &details)
{
    // Without details the plain overload does the work, so a handler gets no trailing blank line
    // and the box no details button.
    if (details.isEmpty()) {
        showError(parent, text);
        return;
    }
    if (messageHandler) {
        messageHandler(MessageKind::Error, text + QStringLiteral("\n\n") + details);
        return;
    }
    QMessageBox box(QMessageBox::Critical, boxTitle(), text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

bool ask(QWidget *parent, const QString &text, const QString &yes, const QString &no)
{
    // A handler sees the question only, not the captions of the two answers.
    if (questionHandler)
        return questionHandler(text);
    QMessageBox box(QMessageBox::Question, boxTitle(), text, QMessageBox::NoButton, parent);
    QPushButton *yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(no, QMessageBox::RejectRole);
    box.exec();
    // Comparing with the yes button makes each other way out, such as Escape or the title bar,
    // count as no.
    return box.clickedButton() == yesButton;
}

std::optional<QString> getOpenFileName(QWidget *parent, const QStringList &filters,
                                       const QString &selectedFilter)
{
    if (fileDialogHandler)
        return fileDialogHandler(FileDialogRequest{filters, selectedFilter});

    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenDialogDLL"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // The filters must be in place first: this picks one of those the dialog already has.
    dialog.selectNameFilter(selectedFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void setMessageHandler(MessageHandler handler)
{
    messageHandler = std::move(handler);
}

void setQuestionHandler(QuestionHandler handler)
{
    questionHandler = std::move(handler);
}

void setFileDialogHandler(FileDialogHandler handler)
{
    fileDialogHandler = std::move(handler);
}

} // namespace BenchDialogs
