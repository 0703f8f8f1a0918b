#include "ui/controls/SizeInputView.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "ui/base/RoundedPanel.h"
#include "ui/base/TextMeasurer.h"
#include "ui/controls/SizeInputRules.h"

namespace zv {

namespace {

// A small step button: a white triangle pointing up or down, at alpha 0.5 while disabled.
class StepButton final : public QAbstractButton {
public:
    StepButton(bool up, QWidget *parent) : QAbstractButton(parent), m_up(up) { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.5);
        const QRectF r = QRectF(rect()).adjusted(4, 3, -4, -3);
        const qreal w = std::min(r.width(), 8.0), h = std::min(r.height(), 5.0);
        const QPointF c = r.center();
        QPainterPath tri;
        if (m_up) {
            tri.moveTo(c.x() - w / 2, c.y() + h / 2);
            tri.lineTo(c.x() + w / 2, c.y() + h / 2);
            tri.lineTo(c.x(), c.y() - h / 2);
        } else {
            tri.moveTo(c.x() - w / 2, c.y() - h / 2);
            tri.lineTo(c.x() + w / 2, c.y() - h / 2);
            tri.lineTo(c.x(), c.y() + h / 2);
        }
        tri.closeSubpath();
        p.fillPath(tri, Qt::white);
    }

private:
    bool m_up;
};

constexpr int kButtonWidth = 16;

} // namespace

SizeInputView::SizeInputView(QWidget *parent) : QWidget(parent)
{
    m_contentCV = new kit::RoundedPanel(QColor(0, 0, 0, 51), 4, this); // the face: black at alpha 0.2
    m_inputTF = new QLineEdit(m_contentCV);
    m_inputTF->setFrame(false);
    m_inputTF->setFont(kit::kitFont(13));
    m_inputTF->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_inputTF->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; padding-left: 4px; }"));
    m_ascBtn = new StepButton(true, m_contentCV);
    m_decBtn = new StepButton(false, m_contentCV);
    connect(m_ascBtn, &QAbstractButton::clicked, this, &SizeInputView::ascAction);
    connect(m_decBtn, &QAbstractButton::clicked, this, &SizeInputView::decAction);
    // An edit ends on Return or when the field loses focus; only one that the user began counts (Return
    // in an untouched field reports nothing).
    connect(m_inputTF, &QLineEdit::editingFinished, this, [this] {
        if (m_inputTF->isModified())
            textDidEndEditing();
    });
    setSize(m_size);
    resize(sizeHint());
    layoutParts();
}

void SizeInputView::resizeEvent(QResizeEvent *event)
{
    layoutParts();
    QWidget::resizeEvent(event);
}

// Also run directly: a widget that is not shown yet gets its resize event only when it is shown.
void SizeInputView::layoutParts()
{
    m_contentCV->setGeometry(rect());
    const int w = width(), h = height();
    m_inputTF->setGeometry(0, 0, std::max(0, w - kButtonWidth), h);
    m_ascBtn->setGeometry(w - kButtonWidth, 0, kButtonWidth, h / 2);
    m_decBtn->setGeometry(w - kButtonWidth, h / 2, kButtonWidth, h - h / 2);
}

void SizeInputView::setSize(int size)
{
    m_size = size;
    m_inputTF->setText(QString::number(size));
}

void SizeInputView::setAddEnable(bool enable)
{
    m_addEnable = enable;
    m_ascBtn->setEnabled(enable);
}

void SizeInputView::setDecEnable(bool enable)
{
    m_decEnable = enable;
    m_decBtn->setEnabled(enable);
}

void SizeInputView::report()
{
    if (m_hander) {
        // The block may free the window holding this field: call a copy and touch nothing afterwards.
        const Hander hander = m_hander;
        hander(this, m_size);
    }
}

void SizeInputView::ascAction()
{
    setSize(kit::sizeAfterAscend(m_size));
    report();
}

void SizeInputView::decAction()
{
    setSize(kit::sizeAfterDescend(m_size));
    report();
}

void SizeInputView::textDidEndEditing()
{
    setSize(kit::sizeFromTypedText(m_inputTF->text()));
    report();
}

} // namespace zv
