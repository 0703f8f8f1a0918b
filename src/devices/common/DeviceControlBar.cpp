#include "devices/common/DeviceControlBar.h"

#include "platform/core/Strings.h"
#include "ui/base/KitImages.h"
#include "ui/controls/GraphView.h"
#include "ui/controls/ProgressView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace zv {

namespace {

constexpr int kRadius = 10;
constexpr int kGraphRight = 160; // the graph's right edge, wherever the record button stands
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
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setGraphicsEffect(new QGraphicsOpacityEffect(l));
    return l;
}

} // namespace

DeviceControlBar::DeviceControlBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingCV"));
    resize(kSize);
    // The backdrop is painted (black at 0.5 inside the rounded shape); settingBG names it.
    settingBG = new QWidget(this);
    settingBG->setGeometry(rect());
    settingBG->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int y = (kSize.height() - kButton) / 2;

    audioRecordPauseBtn = imageButton(this, QStringLiteral("record_btn_pause_32"), localized("Pause"), kButton);
    audioRecordPauseBtn->setGeometry(kInset, y, kButton, kButton);
    audioRecordPauseBtn->hide();
    audioRecordBtn = imageButton(this, QStringLiteral("rec"), localized("Record"), kButton);
    audioRecordBtn->setGeometry(audioRecordPauseBtn->geometry());
    audioGraphView = new GraphView(this);
    audioRecordTimeLbl = new QLabel(this);
    audioRecordTimeLbl->setTextFormat(Qt::PlainText);
    audioRecordTimeLbl->setAlignment(Qt::AlignCenter);
    audioRecordTimeLbl->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 14px; }"
                                                     "QLabel:disabled { color: rgba(255,255,255,110); }"));
    audioRecordTimeLbl->setGeometry(kGraphRight + 4, y, 76, kButton);
    volumeBtn = imageButton(this, QStringLiteral("ic_sound_nor"), localized("Sound"), 20);
    volumeBtn->setGeometry(audioRecordTimeLbl->geometry().right() + 6, y + 4, 24, 24);
    volumePV = new ProgressView(this);
    volumePV->setGeometry(volumeBtn->geometry().right() + 6, y + 6, 80, 20);
    settingBtn = imageButton(this, QString(), localized("Settings"), 0);
    settingBtn->setGeometry(kSize.width() - kInset - 40, y, 40, kButton);
    settingIV = imageLabel(settingBtn, QStringLiteral("set_ic_general"), QSize(18, 18));
    settingIV->setGeometry(2, 7, 18, 18);
    selectIV = imageLabel(settingBtn, QStringLiteral("ic_popview_arrow"), QSize(10, 10));
    selectIV->setGeometry(26, 11, 10, 10);
    layoutRecording(false, kButton + 10, 10);
}

void DeviceControlBar::layoutRecording(bool recording, int offset, int graphGap)
{
    audioRecordPauseBtn->setVisible(recording);
    const QRect pause = audioRecordPauseBtn->geometry();
    audioRecordBtn->setGeometry(recording ? pause.translated(offset, 0) : pause);
    const int x = audioRecordBtn->geometry().right() + 1 + graphGap;
    audioGraphView->setGeometry(x, pause.y() + 4, std::max(0, kGraphRight - x), kButton - 8);
    audioGraphView->reloadViews();
}

void DeviceControlBar::setMenuOpen(bool open)
{
    for (QLabel *l : {settingIV, selectIV})
        static_cast<QGraphicsOpacityEffect *>(l->graphicsEffect())->setOpacity(open ? 0.6 : 1.0);
}

void DeviceControlBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(path, QColor(0, 0, 0, 128));
}

} // namespace zv
