/*
 * Draws an entry for a time of day with three two-digit fields and two step buttons, and passes
 * typing and stepping through the TimerInput rules. The field texts are the only store of the
 * value: setSeconds() writes them and seconds() reads them back. The event filter remembers in
 * selectedTF which field got the focus last, and stepActive() changes that one.
 */
#include "services/timer/TimerInputView.h"

#include "platform/core/Dispatch.h"
#include "ui/NSColor+HexString.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace zv {

TimerInputView::TimerInputView(QWidget *parent) : QWidget(parent)
{
    resize(150, 36);
    hourTF = makeField(TimerInput::Hour);
    minTF = makeField(TimerInput::Minute);
    secTF = makeField(TimerInput::Second);
    int x = 8;
    for (QLineEdit *tf : {hourTF, minTF, secTF}) {
        tf->setGeometry(x, 6, 28, 24);
        x += 36;
    }
    // The fields are 28 wide and start at 8, 44 and 80, so the colons fill the gaps from 36 to 44
    // and from 72 to 80.
    for (int i = 0; i < 2; ++i) {
        auto *colon = new QLabel(QStringLiteral(":"), this);
        colon->setStyleSheet(QStringLiteral("color: rgba(255,255,255,222); background: transparent;"));
        colon->setGeometry(36 + i * 36, 6, 8, 24);
    }
    upBtn = new QPushButton(QStringLiteral("▲"), this);
    downloadBtn = new QPushButton(QStringLiteral("▼"), this);
    for (QPushButton *b : {upBtn, downloadBtn}) {
        // Pressing a step button must not take the focus from the field being edited.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("color: rgba(255,255,255,222); border: none; font-size: 8px;"));
    }
    upBtn->setGeometry(118, 3, 24, 15);
    downloadBtn->setGeometry(118, 18, 24, 15);
    connect(upBtn, &QPushButton::clicked, this, [this] { upAction(); });
    connect(downloadBtn, &QPushButton::clicked, this, [this] { downAction(); });
    setSeconds(0);
}

QLineEdit *TimerInputView::makeField(TimerInput::Field field)
{
    auto *tf = new QLineEdit(this);
    tf->setFrame(false);
    tf->setAlignment(Qt::AlignCenter);
    tf->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), tf));
    tf->setStyleSheet(QStringLiteral("color: rgba(255,255,255,222); background: transparent;"));
    tf->installEventFilter(this);
    // textEdited comes from the user's edits and not from setText(), so the correction does not
    // call this again. Typing 75 as minutes gives "59". The text is set only when it differs,
    // since setText() moves the cursor to the end.
    connect(tf, &QLineEdit::textEdited, this, [this, tf, field](const QString &text) {
        const QString clamped = TimerInput::clampTyped(field, text);
        if (clamped != text)
            tf->setText(clamped);
    });
    return tf;
}

TimerInput::Field TimerInputView::fieldOf(const QLineEdit *tf) const
{
    return tf == hourTF ? TimerInput::Hour : tf == minTF ? TimerInput::Minute : TimerInput::Second;
}

bool TimerInputView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *tf = qobject_cast<QLineEdit *>(watched)) {
            selectedTF = tf;
            tf->selectAll();
            // A click gives the focus before the field handles the press, which puts the cursor at the
            // pointer and drops the selection: typed digits would then land beside the old ones and the
            // cut to two characters keep the old value. The whole field is chosen again once the press
            // is through.
            if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
                Dispatch::main(tf, [tf] { tf->selectAll(); });
        }
    }
    // The event is passed on, so the field still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void TimerInputView::setSeconds(std::int64_t seconds)
{
    const auto f = TimerInput::fieldsForSeconds(seconds);
    hourTF->setText(f[0]);
    minTF->setText(f[1]);
    secTF->setText(f[2]);
}

std::int64_t TimerInputView::seconds() const
{
    return TimerInput::secondsOfFields(hourTF->text(), minTF->text(), secTF->text());
}

void TimerInputView::stepActive(bool up)
{
    // The remembered field counts even when it has lost the focus. With no such field the step
    // does nothing.
    QLineEdit *active = nullptr;
    for (QLineEdit *tf : {hourTF, minTF, secTF})
        if (tf == selectedTF || tf->hasFocus()) {
            active = tf;
            break;
        }
    if (!active)
        return;
    active->setText(TimerInput::step(fieldOf(active), active->text(), up));
}

void TimerInputView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colorWithHexString(QStringLiteral("#1A1A1A")), 1));
    p.setBrush(colorWithHexString(QStringLiteral("#29272E")));
    // The pen is 1 pixel wide and centred on the path, so the half-pixel inset keeps the whole
    // border inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace zv
