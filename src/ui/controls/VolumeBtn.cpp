/*
 * Keeps a checkable icon button, a separate slider window and a VolumeState in step. A new level
 * or mute state goes into the model first, and applyModel then carries it to the checked state,
 * the slider and the icon. Clicks on the button and presses outside it only open or hide the
 * slider window. The owner's handler runs last, after a slider movement or an opening.
 */
#include "ui/controls/VolumeBtn.h"

#include <QPainter>

#include "ui/base/KitGeometry.h"
#include "ui/base/KitImages.h"
#include "ui/base/KitPalette.h"
#include "ui/base/OutsideClickWatcher.h"
#include "ui/base/RoundedPanel.h"

namespace zv {

namespace {

constexpr QSize kCardSize(32, 120);
constexpr QRect kSliderFrame(6, 8, 20, 104);

} // namespace

VolumeBtn::VolumeBtn(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    loadSliderView();
}

VolumeBtn::~VolumeBtn()
{
    // The slider window is a window of its own, not a child: it goes with the button. Its watcher (the
    // two monitors) is its child and goes with it.
    delete m_sliderWindow.data();
}

void VolumeBtn::loadSliderView()
{
    auto *window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                            Qt::BypassWindowManagerHint); // floats like the menus
    window->setAttribute(Qt::WA_TranslucentBackground);
    // Showing the slider leaves the active window and its keyboard focus as they are.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->resize(kCardSize);
    m_sliderWindow = window;
    m_sliderCV = new kit::RoundedPanel(kit::kitColor(kit::kKitPanelBackground), 6, window); // holds the slider
    m_sliderCV->setGeometry(QRect(QPoint(0, 0), kCardSize));
    m_sliderView = new ProgressView(m_sliderCV);
    m_sliderView->setGeometry(kSliderFrame);

    // The callbacks hold a weak pointer, so one that runs after the button is destroyed does
    // nothing.
    QPointer<VolumeBtn> weak(this);
    m_sliderView->setValueHander([weak](float value, ProgressViewState state) {
        if (weak)
            weak->sliderMoved(value, state);
    });
    m_model.setLatestValue(1.0f);
    connect(this, &QAbstractButton::clicked, this, &VolumeBtn::expendAction);

    m_watcher = new kit::OutsideClickWatcher(
        window,
        [weak] {
            if (weak)
                weak->setIsExpend(false);
        },
        QEvent::MouseButtonPress);
    // A press on the button is left to its click, which closes the window; if the press closed it
    // first, the click would open it again.
    m_watcher->setIgnoredWidget(this);
    m_watcher->setClosesOnEscape(false);
    applyModel();
}

// setChecked emits toggled but not clicked, so updating the state here cannot run expendAction.
void VolumeBtn::applyModel()
{
    setChecked(m_model.audioEnabled());
    m_sliderView->setCurrentValue(m_model.sliderValue());
    update();
}

void VolumeBtn::setAudioEnabled(bool enabled)
{
    m_model.setAudioEnabled(enabled);
    applyModel();
}

void VolumeBtn::setVolume(float volume)
{
    m_model.setVolume(volume);
    applyModel();
}

void VolumeBtn::sliderMoved(float value, ProgressViewState state)
{
    m_model.sliderMoved(value);
    applyModel();
    if (m_valueHander) {
        // The local copy keeps the closure alive if the handler replaces itself or destroys the
        // button; no member is used after the call.
        const ValueHander hander = m_valueHander; // may free this button's window
        hander(value, state);
    }
}

void VolumeBtn::expendAction()
{
    if (m_isExpend) {
        setIsExpend(false);
        return;
    }
    // The frame is computed at each opening, so the window appears by the button even after the
    // toolbar has moved. It is y-up and must be converted before setGeometry, which takes y-down
    // coordinates.
    const QRectF frame = kit::volumePopupFrame(kit::screenRectOfWidget(this), QSizeF(m_sliderCV->size()));
    m_sliderWindow->setGeometry(kit::screenRectToQt(frame).toRect());
    setIsExpend(true);
    if (m_valueHander) {
        const ValueHander hander = m_valueHander;
        // This is the model's level, not the slider's position: after setAudioEnabled(false) the
        // slider stands at 0 but the handler still gets the kept level.
        hander(m_model.volume(), ProgressViewState::MouseUp);
    }
}

void VolumeBtn::setIsExpend(bool expend)
{
    m_isExpend = expend;
    if (expend) {
        m_sliderWindow->show();
        m_sliderWindow->raise();
    } else {
        m_sliderWindow->hide();
    }
    update();
}

void VolumeBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    qreal alpha = m_isExpend ? 0.5 : 1.0;
    if (!isEnabled())
        alpha *= 0.5;
    // The two factors multiply: an open button that is also disabled is drawn at 0.5 * 0.5 = 0.25.
    p.setOpacity(alpha);
    // The icon is the largest centred square: a 30 by 24 button draws it 24 wide starting at x =
    // 3.
    const int side = std::min(width(), height());
    const QSize iconSize(side, side);
    const QPixmap icon = kit::kitPixmap(m_model.imageName(), iconSize, devicePixelRatioF());
    const QPoint at((width() - side) / 2, (height() - side) / 2);
    p.drawPixmap(at, icon);
}

} // namespace zv
