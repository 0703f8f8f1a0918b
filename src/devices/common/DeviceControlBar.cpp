/*
 * Builds the bar's buttons, labels, graph and slider once, then places them by hand from the bar's
 * width and three stored values: the recording state, the record button's offset and the graph's
 * gap. A resize and a change of recording state both end in the same layout pass, so the two can
 * come in any order. The show methods touch images, texts and enabled states and leave the
 * geometry alone. The backdrop is painted by the bar itself, beneath its child widgets.
 */
#include "devices/common/DeviceControlBar.h"

#include "platform/core/Strings.h"
#include "ui/base/KitImages.h"
#include "ui/base/RoundedPanel.h"
#include "ui/controls/GraphView.h"
#include "ui/controls/ProgressView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace zv {

namespace {

constexpr int kRadius = 10;
constexpr int kInset = 12;

QPushButton *imageButton(QWidget *parent, const QString &image, const QString &tip, int size)
{
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    b->setIconSize(QSize(size, size));
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    kit::setButtonImage(b, image);
    return b;
}

QLabel *imageLabel(QWidget *parent, const QString &image, QSize size)
{
    auto *l = new QLabel(parent);
    l->setPixmap(kit::kitPixmap(image, size, parent->devicePixelRatioF()));
    // The label lies on top of a button; passing the mouse through leaves clicks and hovering to
    // that button.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // setMenuOpen casts this effect back without a check, so a label dimmed there has to be made
    // here.
    l->setGraphicsEffect(new QGraphicsOpacityEffect(l));
    return l;
}

} // namespace

DeviceControlBar::DeviceControlBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingCV"));
    // The backdrop is painted (black at 0.5 inside the rounded shape); settingBG names it.
    settingBG = new QWidget(this);
    settingBG->setAttribute(Qt::WA_TransparentForMouseEvents);
    audioRecordPauseBtn = imageButton(this, QStringLiteral("record_btn_pause_32"), localized("Pause"), kButton);
    audioRecordPauseBtn->hide();
    audioRecordBtn = imageButton(this, QStringLiteral("rec"), localized("Record"), kButton);
    audioGraphView = new GraphView(this);
    audioRecordTimeLbl = new QLabel(this);
    audioRecordTimeLbl->setTextFormat(Qt::PlainText);
    audioRecordTimeLbl->setAlignment(Qt::AlignCenter);
    audioRecordTimeLbl->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 14px; }"
                                                     "QLabel:disabled { color: rgba(255,255,255,110); }"));
    volumeBtn = imageButton(this, QStringLiteral("ic_sound_nor"), localized("Sound"), 20);
    volumePV = new ProgressView(this);
    // No image and a zero icon size: the button is just the clickable area, and its picture is the
    // two labels placed on it next.
    settingBtn = imageButton(this, QString(), localized("Settings"), 0);
    settingIV = imageLabel(settingBtn, QStringLiteral("set_ic_general"), QSize(18, 18));
    settingIV->setGeometry(2, 7, 18, 18);
    selectIV = imageLabel(settingBtn, QStringLiteral("ic_popview_arrow"), QSize(10, 10));
    selectIV->setGeometry(26, 11, 10, 10);
    resize(kSize);
    // A widget that is not shown yet gets its resize event later, so the first layout is made
    // here. It uses all the children and has to come after they are built.
    layoutViews();
}

void DeviceControlBar::layoutRecording(bool recording, int offset, int graphGap)
{
    m_recording = recording;
    m_offset = offset;
    m_graphGap = graphGap;
    layoutViews();
}

void DeviceControlBar::resizeEvent(QResizeEvent *)
{
    layoutViews();
}

void DeviceControlBar::layoutViews()
{
    // From the left: pause (while recording) and record, the graph; from the right: settings, the
    // slider, the sound switch and the time. The graph and then the slider take what room is left.
    const int w = width(), y = (height() - kButton) / 2;
    settingBG->setGeometry(rect());
    audioRecordPauseBtn->setGeometry(kInset, y, kButton, kButton);
    audioRecordPauseBtn->setVisible(m_recording);
    // Hiding the pause button does not change its geometry, so it serves as the anchor in both
    // states. With an offset of 42 the record button stands at x 54 while recording and at 12
    // otherwise.
    const QRect pause = audioRecordPauseBtn->geometry();
    audioRecordBtn->setGeometry(m_recording ? pause.translated(m_offset, 0) : pause);
    settingBtn->setGeometry(w - kInset - 40, y, 40, kButton);
    // The slider is 80 wide down to a bar width of 356, then loses one pixel for each pixel of
    // width until it is 24 wide at 300. Within that range the sound switch and the time therefore
    // stay where they are, and the graph keeps its width.
    const int sliderWidth = std::clamp(w - kMinimumWidth + 24, 24, 80);
    volumePV->setGeometry(settingBtn->x() - 8 - sliderWidth, y + 6, sliderWidth, 20);
    volumeBtn->setGeometry(volumePV->x() - 6 - 24, y + 4, 24, 24);
    audioRecordTimeLbl->setGeometry(volumeBtn->x() - 4 - 76, y, 76, kButton);
    // QRect::right() is the last pixel inside the rectangle, hence the 1. At width 424 with a gap
    // of 10, not recording, the graph starts at 54 and the time at 174, which leaves it 116 wide.
    // The lower bound of 0 below keeps a very narrow bar from giving a negative width.
    const int x = audioRecordBtn->geometry().right() + 1 + m_graphGap;
    audioGraphView->setGeometry(x, y + 4, std::max(0, audioRecordTimeLbl->x() - 4 - x), kButton - 8);
    audioGraphView->reloadViews();
}

void DeviceControlBar::setMenuOpen(bool open)
{
    for (QLabel *l : {settingIV, selectIV})
        static_cast<QGraphicsOpacityEffect *>(l->graphicsEffect())->setOpacity(open ? 0.6 : 1.0);
}

void DeviceControlBar::showRecord(bool enabled, bool recording)
{
    audioRecordBtn->setEnabled(enabled);
    kit::setButtonImage(audioRecordBtn, recording ? QStringLiteral("Group 4") : QStringLiteral("rec"));
    audioRecordBtn->setToolTip(recording ? localized("Stop") : localized("Record"));
}

void DeviceControlBar::showTime(const QString &text, bool enabled)
{
    audioRecordTimeLbl->setText(text);
    audioRecordTimeLbl->setEnabled(enabled);
}

void DeviceControlBar::showSound(float volume, bool enabled, bool on)
{
    volumePV->setCurrentValue(volume);
    volumePV->setEnabled(enabled);
    volumeBtn->setEnabled(enabled);
    kit::setButtonImage(volumeBtn, on ? QStringLiteral("ic_sound_nor") : QStringLiteral("ic_sound_none"));
    volumeBtn->setChecked(on);
}

void DeviceControlBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    kit::fillRounded(p, QRectF(rect()), kRadius, QColor(0, 0, 0, 128));
}

} // namespace zv
