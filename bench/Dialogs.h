#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The bench's message boxes and file dialog, behind one seam so that a test
// can answer them in advance instead of meeting a real modal dialog.
namespace BenchDialogs {

enum class MessageKind {
    Information, // a plain message to the developer
    Error,       // an error that ended a handler
};

void showMessage(QWidget *parent, const QString &text);
void showError(QWidget *parent, const QString &text);
// An error with details behind the box's "Show Details..." button; a
// handler gets the text and the details after a blank line.
void showError(QWidget *parent, const QString &text, const QString &details);

// Asks a question with two answers; true for the first (yes), false for the
// second, and false when the box is closed.
bool ask(QWidget *parent, const QString &text, const QString &yes, const QString &no);

// The chosen file's path, or nothing when the user cancelled.
std::optional<QString> getOpenFileName(QWidget *parent, const QStringList &filters,
                                       const QString &selectedFilter);

// While a handler is set, messages go to it instead of a box: a test
// answers them in advance, a close on a signal prints them.
using MessageHandler = std::function<void(MessageKind, const QString &)>;
void setMessageHandler(MessageHandler handler);

// Test seam: while a handler is set, questions go to it instead of a box.
using QuestionHandler = std::function<bool(const QString &)>;
void setQuestionHandler(QuestionHandler handler);

// Test seam: while set, getOpenFileName answers with this instead of showing
// the dialog (nullopt: the user cancels) and records what it was asked.
struct FileDialogRequest {
    QStringList filters;
    QString selectedFilter;
};
using FileDialogHandler = std::function<std::optional<QString>(const FileDialogRequest &)>;
void setFileDialogHandler(FileDialogHandler handler);

} // namespace BenchDialogs
