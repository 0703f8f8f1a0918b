/*
 * Paints a dark panel with a picture, a wrapped line of text and a button stacked in its middle.
 * The constructor makes the three children once; setReason() swaps the text, and both it and a
 * resize place the children again through layoutViews(). The static text functions depend only on
 * the reason, so the window can use them for the dialog it opens on a click. This widget connects
 * no click itself.
 */
#include "devices/camera/DeviceNotice.h"

#include "platform/capture/CaptureTypes.h"
#include "platform/core/Strings.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/KitImages.h"
#include "ui/base/KitPalette.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace zv {

namespace {

constexpr QSize kPicture{200, 150};
constexpr QSize kButton{180, 40};

// QFont accepts a family that is not installed and silently substitutes another, so the family is
// looked up first and the system's general font is chosen openly. Both branches use 16 pixels,
// which keeps the text in proportion to the fixed button size.
QFont buttonFont()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Helvetica Neue"))) {
        QFont f(QStringLiteral("Helvetica Neue"));
        f.setPixelSize(16);
        return f;
    }
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(16);
    return f;
}

} // namespace

DeviceNotice::DeviceNotice(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("alertView"));
    alertImageIV = new QLabel(this);
    // The picture is named by a translated text, so each language can have its own.
    alertImageIV->setPixmap(kit::kitPixmap(localized("right_pic_camera_en.pdf"), kPicture, devicePixelRatioF()));
    alertImageIV->setAlignment(Qt::AlignCenter);
    alertLbl = new QLabel(this);
    alertLbl->setTextFormat(Qt::PlainText);
    alertLbl->setWordWrap(true);
    alertLbl->setAlignment(Qt::AlignCenter);
    alertLbl->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 15px;"));
    settingBtn = new QPushButton(localized("Go to Settings"), this);
    settingBtn->setFont(buttonFont());
    settingBtn->setCursor(Qt::PointingHandCursor);
    // The strong accent: white on the light one reads at only 2.9:1.
    settingBtn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #FFFFFF; border: none; border-radius: 5px; }")
                                  .arg(kit::kitColor(kit::kKitStrongAccent).name()));
    // Must come after the label, picture and button exist, because setReason() writes the label
    // and lays out all three.
    setReason(0);
}

QString DeviceNotice::noticeText(int reason)
{
    switch (reason) {
    case kCaptureDeviceDenied: return localized("Please enable camera and microphone permissions first");
    case kCaptureDeviceBusy: return localized("The camera is in use by another program");
    default: return localized("The camera cannot be opened");
    }
}

QString DeviceNotice::helpText(int reason)
{
    switch (reason) {
    case kCaptureDeviceBusy:
        return localized("Another program is using the camera, for example a video call, a browser tab or another "
                         "recorder. Close that program, then choose the camera again in the settings menu of this "
                         "window, or close this window and open it again.");
    case kCaptureDeviceDenied:
        return localized("On Linux, cameras belong to the \"video\" group, and only its members may use them. "
                         "Ask your administrator to add your user to that group, or do it yourself in a terminal "
                         "with: sudo usermod -aG video $USER\nThen log out and log in again, and open this "
                         "window once more. The microphone is set in your desktop's sound settings.");
    default:
        return localized("The camera could not be opened. Check that it is plugged in and works in other "
                         "programs, then choose it again in the settings menu of this window.");
    }
}

void DeviceNotice::setReason(int reason)
{
    m_reason = reason;
    alertLbl->setText(noticeText(reason));
    layoutViews();
}

void DeviceNotice::resizeEvent(QResizeEvent *)
{
    layoutViews();
}

// Centres the stack vertically. Its height is 150 + 16 + 48 + 20 + 40 = 274, so in a notice 450
// high it starts at 88, the label at 254 and the button at 322, leaving 88 below. In a notice
// lower than 274 the stack starts at 0 and the button is cut off first.
void DeviceNotice::layoutViews()
{
    const int textH = 48;
    const int total = kPicture.height() + 16 + textH + 20 + kButton.height();
    const int top = std::max(0, (height() - total) / 2);
    alertImageIV->setGeometry((width() - kPicture.width()) / 2, top, kPicture.width(), kPicture.height());
    alertLbl->setGeometry(20, top + kPicture.height() + 16, std::max(0, width() - 40), textH);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so
    // adding 21 gives the gap of 20 counted in total.
    settingBtn->setGeometry((width() - kButton.width()) / 2, alertLbl->geometry().bottom() + 21, kButton.width(),
                            kButton.height());
}

void DeviceNotice::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), colorWithHexString(QStringLiteral("#333333")));
}

} // namespace zv
