#pragma once

// One step of an item test, as a learner would take it in the item window:
//
//   click "Готово"                       a button (or any control) by its text
//   click at 120,40 [in "Панель"]        a place inside a control (or the window):
//                                        for what is drawn without a control of its own
//   type "42" into "Ответ"               keys typed into a field, replacing its text
//   choose "Вариант B"                   a radio button or check box by its text
//   choose "Москва" in "Город"           an entry of a list or combo box
//   press Enter                          a key (Qt's names: Escape, Tab, Ctrl+A, ...)
//   wait for "Готово" [enabled] [within 3s]   until it shows (and takes input); 5 s
//                                        unless given, at most 600 s
//   screenshot "after-typing.png"        a picture of the window now
//   close                                the window, as its frame's close button does
//
// Controls are named as a person sees them: a button's text, a label's
// text for the field it labels, an accessible name, an object name.

#include <QKeyCombination>
#include <QPoint>
#include <QString>

#include <optional>

struct ItemStep {
    enum class Kind { Click, Type, Choose, Press, Wait, Screenshot, Close };
    Kind kind = Kind::Click;
    QString target;   // the control; Choose without "in": empty; Click at: the parent, empty for the window
    QString text;     // Type: what is typed; Choose: the option; Screenshot: the file
    QString key;      // Press: the key as given
    bool untilEnabled = false; // Wait
    int waitMs = 5000;         // Wait
    std::optional<QPoint> at;  // Click at: inside target, in its pixels from the top left
};

constexpr int kLongestStepWaitMs = 600000;

// A press step's key by Qt's name (Enter, Escape, Tab, Ctrl+A); nullopt
// for a name that is no single key.
std::optional<QKeyCombination> stepKey(const QString &name);

// nullopt with error filled ("expected into after \"42\"") when text is
// not a step.
std::optional<ItemStep> parseItemStep(const QString &text, QString *error);
