#include "ItemWindowRecorder.h"

#include "ControlFinder.h"
#include "StepWords.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>

namespace {

// A control that came later than this after the step before it is waited
// for with a time of its own: the default wait of a step is 5 s.
constexpr qint64 kDefaultWaitCoversMs = 4000;

// The field a widget belongs to: a spin box's or a combo box's own line
// edit is the spin box or the combo box.
QWidget *fieldOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (qobject_cast<QLineEdit *>(widget)) {
        QWidget *parent = widget->parentWidget();
        if (qobject_cast<QAbstractSpinBox *>(parent))
            return parent;
        if (auto *combo = qobject_cast<QComboBox *>(parent))
            return combo->isEditable() ? combo : nullptr;
        return widget;
    }
    if (qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
        || qobject_cast<QAbstractSpinBox *>(widget))
        return widget;
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->isEditable())
        return combo;
    return nullptr;
}

QString fieldText(const QWidget *field)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(field))
        return edit->text();
    if (const auto *edit = qobject_cast<const QTextEdit *>(field))
        return edit->toPlainText();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(field))
        return edit->toPlainText();
    // What a person types into a spin box is its number, without prefix or suffix.
    if (const auto *spin = qobject_cast<const QSpinBox *>(field))
        return spin->cleanText();
    if (const auto *spin = qobject_cast<const QDoubleSpinBox *>(field))
        return spin->cleanText();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(field))
        return spin->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(field))
        return combo->currentText();
    return QString();
}

bool takesInput(const QWidget *control)
{
    return control->isVisible() && control->isEnabled();
}

// The keys that answer or change something by themselves; keys in a
// field are typing, which the field's text tells.
bool isAnsweringKey(int key, Qt::KeyboardModifiers modifiers, bool inField)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        return true;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    const bool modifierKey = key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift
        || key == Qt::Key_Meta || key == Qt::Key_AltGr;
    return !inField && !modifierKey && (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// A key as a press step names it: Qt's own name for a plain key (Enter for
// the main Return key, as people call it), Ctrl+S for a combination.
QString keyName(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = Qt::Key_Enter;
    if (modifiers == Qt::NoModifier) {
        const char *name = QMetaEnum::fromType<Qt::Key>().valueToKey(key);
        if (name && qstrncmp(name, "Key_", 4) == 0)
            return QString::fromLatin1(name + 4);
    }
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString(QKeySequence::PortableText);
}

} // namespace

ItemWindowRecorder::ItemWindowRecorder(std::function<void(const QString &)> recorded)
    : recorded_(std::move(recorded))
{
    qApp->installEventFilter(this);
    sinceLastStep_.start();
}

ItemWindowRecorder::~ItemWindowRecorder()
{
    qApp->removeEventFilter(this);
}

void ItemWindowRecorder::finish()
{
    if (finished_)
        return;
    flushFields();
    finished_ = true;
    qApp->removeEventFilter(this);
}

void ItemWindowRecorder::hook(QWidget *widget)
{
    if (hooked_.contains(widget))
        return;
    hooked_.insert(widget);
    connect(widget, &QObject::destroyed, this, [this, widget] {
        hooked_.remove(widget);
        fields_.remove(widget);
        ready_.remove(widget);
    });
    if (QWidget *field = fieldOf(widget); field == widget)
        fields_.insert(widget, Field{fieldText(widget), false});
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        connect(button, &QAbstractButton::clicked, this, [this, button] { buttonClicked(button); });
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            if (!combo->isEditable())
                record(combo, [text = combo->itemText(index)](const QString &name) {
                    return QStringLiteral("choose %1 in %2").arg(quotedStepText(text), name);
                });
        });
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->selectionModel()
               && !qobject_cast<QComboBox *>(view->window()->parentWidget())) {
        // A choice the person made, with the keys or a click: the view has focus.
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, view](const QModelIndex &current) {
                    if (view->hasFocus() && current.isValid())
                        record(view, [text = current.data(Qt::DisplayRole).toString()](const QString &name) {
                            return QStringLiteral("choose %1 in %2").arg(quotedStepText(text), name);
                        });
                });
    }
}

bool ItemWindowRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (finished_)
        return false;
    if (event->type() == QEvent::Close && event->spontaneous() && !watched->isWidgetType()) {
        windowClosing(qobject_cast<QWindow *>(watched));
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::Show: {
        const bool firstWindow = widget->isWindow() && !std::exchange(windowSeen_, true);
        hook(widget);
        for (QWidget *child : widget->findChildren<QWidget *>())
            hook(child);
        // What the window offers as it first shows needs no waiting for.
        if (firstWindow)
            QTimer::singleShot(0, this, [this] { noteReadyControls(); });
        break;
    }
    case QEvent::FocusIn:
        if (QWidget *field = fieldOf(widget); field && fields_.contains(field) && !fields_[field].edited)
            fields_[field].text = fieldText(field);
        break;
    case QEvent::FocusOut:
        if (QWidget *field = fieldOf(widget))
            flushField(field);
        break;
    case QEvent::MouseButtonPress:
        keyTaking_ = false;
        clickTold_ = nullptr;
        break;
    case QEvent::MouseButtonRelease: {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->spontaneous() && button && mouse->button() == Qt::LeftButton && button->isDown()
            && button->isEnabled() && button->rect().contains(mouse->position().toPoint())) {
            buttonClicked(button);
            clickTold_ = button;
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key the focus widget leaves comes to its parents too: it is taken once.
        if (event->spontaneous() && (widget == QApplication::focusWidget() || !QApplication::focusWidget()))
            keyPressed(widget, key->key(), key->modifiers(), key->isAutoRepeat());
        break;
    }
    case QEvent::KeyRelease: {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (event->spontaneous() && button && key->key() == Qt::Key_Space && !key->isAutoRepeat()
            && button->isDown()) {
            buttonClicked(button);
            clickTold_ = button;
        }
        break;
    }
    case QEvent::InputMethod:
        if (QWidget *field = fieldOf(widget); field && fields_.contains(field))
            fields_[field].edited = true;
        break;
    default:
        break;
    }
    return false;
}

void ItemWindowRecorder::windowClosing(QWindow *window)
{
    // The frame's close button (or the window manager's key for it) comes
    // to the platform window; a close in the same turn as a step is that
    // step's doing (a button whose handler closes the window).
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto closed = std::find_if(windows.begin(), windows.end(),
                                     [&](const QWidget *w) { return w->windowHandle() == window && w->isVisible(); });
    if (!window || closed == windows.end() || stepTurn_)
        return;
    flushFields();
    emitStep(QStringLiteral("close"));
}

void ItemWindowRecorder::buttonClicked(QAbstractButton *button)
{
    if (finished_)
        return;
    if (clickTold_ == button) {
        clickTold_ = nullptr; // told already, as the mouse let go of it
        return;
    }
    if (keyTaking_)
        return; // the key's doing: Enter presses the default button
    record(button, [](const QString &name) { return QStringLiteral("click %1").arg(name); });
}

void ItemWindowRecorder::keyPressed(QWidget *receiver, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    QWidget *field = fieldOf(receiver);
    if (field) {
        hook(field);
        fields_[field].edited = true;
    }
    if (autoRepeat || !isAnsweringKey(key, modifiers, field != nullptr))
        return;
    flushFields();
    emitStep(QStringLiteral("press %1").arg(keyName(key, modifiers)));
    keyTaking_ = true;
    QTimer::singleShot(0, this, [this] { keyTaking_ = false; });
}

void ItemWindowRecorder::record(QWidget *control, const std::function<QString(const QString &)> &step)
{
    if (finished_)
        return;
    flushFields(control);
    QString why;
    QString name = personNameOf(control, &why);
    if (name.isEmpty()) {
        // Written all the same, so that the file shows where a name is needed.
        name = control->objectName().isEmpty() ? controlKindName(control) : control->objectName();
        std::fprintf(stderr, "itembench: record: %s; the step names it \"%s\"\n", qPrintable(why), qPrintable(name));
    }
    const QString quoted = quotedStepText(name);
    if (!ready_.contains(control)) {
        const qint64 ms = sinceLastStep_.elapsed();
        QString wait = QStringLiteral("wait for %1 enabled").arg(quoted);
        if (ms > kDefaultWaitCoversMs) {
            // Half as long again as it took, so that a slower machine still makes it.
            const qint64 seconds = std::min<qint64>(600, qint64(std::ceil(double(ms) * 1.5 / 1000.0)) + 1);
            wait += QStringLiteral(" within %1s").arg(seconds);
        }
        emitStep(wait);
    }
    emitStep(step(quoted));
}

void ItemWindowRecorder::emitStep(const QString &step)
{
    recorded_(step);
    sinceLastStep_.restart();
    stepTurn_ = true;
    // What the step enabled or showed comes with it, after its handlers ran.
    QTimer::singleShot(0, this, [this] {
        stepTurn_ = false;
        noteReadyControls();
    });
}

void ItemWindowRecorder::noteReadyControls()
{
    ready_.clear();
    for (QObject *object : std::as_const(hooked_)) {
        auto *control = static_cast<QWidget *>(object);
        if (takesInput(control))
            ready_.insert(control);
    }
}

void ItemWindowRecorder::flushFields(QWidget *except)
{
    const QList<QWidget *> fields = fields_.keys();
    for (QWidget *field : fields)
        if (field != except)
            flushField(field);
}

void ItemWindowRecorder::flushField(QWidget *field)
{
    const auto found = fields_.find(field);
    if (found == fields_.end() || !found->edited)
        return;
    found->edited = false;
    const QString text = fieldText(field);
    if (text == found->text)
        return;
    found->text = text;
    record(field, [text](const QString &name) {
        return QStringLiteral("type %1 into %2").arg(quotedStepText(text), name);
    });
}
