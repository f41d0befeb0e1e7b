#pragma once

#include "Dialogs.h"
#include "FormMain.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

// The lines of the log box; each line there ends with a line break.
inline QStringList logLines(const TFormMain &form)
{
    const QString text = form.findChild<QPlainTextEdit *>(QStringLiteral("MemoDebug"))->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Records the message boxes the bench would show.
struct RecordedMessages {
    QList<std::pair<BenchDialogs::MessageKind, QString>> shown;

    RecordedMessages()
    {
        BenchDialogs::setMessageHandler(
            [this](BenchDialogs::MessageKind kind, const QString &text) { shown.append({kind, text}); });
    }
    ~RecordedMessages() { BenchDialogs::setMessageHandler(nullptr); }
    RecordedMessages(const RecordedMessages &) = delete;
    RecordedMessages &operator=(const RecordedMessages &) = delete;
};

// A bench window whose settings file lives in a folder of its own.
struct BenchWindow {
    QTemporaryDir folder;
    std::unique_ptr<TFormMain> form;

    BenchWindow()
        : form(std::make_unique<TFormMain>(folder.filePath(QStringLiteral("itembench.ini"))))
    {
    }

    template <typename T>
    T *child(const char *name) const
    {
        return form->findChild<T *>(QString::fromLatin1(name));
    }
};

// Presses the named button of a modal window.
inline void pressButton(QWidget *window, const char *name)
{
    auto *button = window->findChild<QPushButton *>(QString::fromLatin1(name));
    if (button)
        button->click();
}
