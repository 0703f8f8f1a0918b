/*
 * Puts a mirrored phone's picture on screen and passes window events on to a model, which answers
 * through the view overrides in the second half. A start turns the chosen device into a sender and
 * hands it to the model; pictures then arrive through drawFrame() and state through lookChanged(),
 * which reads the model's look afresh. Both need the views and m_model, so the constructor builds
 * the views first, then the model, and only then loads it. Resizes by the user and those made by
 * fitToPicture() go separate ways in resizeEvent(), and m_closed stops late events from reaching
 * the model.
 */
#include "devices/air/AirDeviceRecorderWindow.h"

#include "AirPlay/JZAirplayManager.h"
#include "engine/GeneralSettings.h"
#include "devices/camera/DeviceWindowRules.h"
#include "devices/common/DeviceControlBar.h"
#include "devices/common/FrameView.h"
#include "platform/core/Strings.h"
#include "ui/controls/GraphView.h"
#include "ui/controls/ProgressView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

extern "C" {
#include <libavutil/frame.h>
}

namespace zv {

namespace {

constexpr QSize kMinimum{DeviceControlBar::kMinimumWidth + 16, 240};
constexpr QSize kProcessCard{220, 76};

// Null when no screen is attached, so callers test it.
QScreen *primary() { return QGuiApplication::primaryScreen(); }

// The decoder's BGRA pixels as an image, without a copy: the image keeps the buffer for as long as it
// lives. Frames of another layout are converted.
QImage pictureOf(const PixelBuffer &buffer)
{
    const AVFrame *f = buffer.frame();
    // Format_ARGB32 on a little-endian machine lies in memory as B, G, R, A, which is why BGRA
    // alone can be wrapped as it is.
    if (!f || buffer.format() != AV_PIX_FMT_BGRA)
        return buffer.toImage();
    // The heap copy belongs to the image: QImage calls the cleanup function when its last shared
    // copy goes, and that deletes it. Without it the pixels could go while the image is still
    // being drawn.
    auto *keep = new PixelBuffer(buffer);
    return QImage(f->data[0], f->width, f->height, f->linesize[0], QImage::Format_ARGB32,
                  [](void *p) { delete static_cast<PixelBuffer *>(p); }, keep);
}

} // namespace

AirDeviceRecorderWindow *AirDeviceRecorderWindow::window(const AppContext &context)
{
    // Searches the clients connected at the moment of the call, so a sender that left after it was
    // picked gives null and startWithDevice() ends the window.
    SenderLookup lookup = [](const QString &identity) -> std::shared_ptr<AirDevice> {
        for (const auto &device : JZAirplayManager::manager().connectClients())
            if (device->identity() == identity)
                return device;
        return nullptr;
    };
    AirDeviceWindowModel::Options options;
    options.videoFolder = context.settings.defaultVideoPath();
    return window(context, std::move(lookup), std::move(options));
}

AirDeviceRecorderWindow *AirDeviceRecorderWindow::window(const AppContext &context, SenderLookup lookup,
                                                         AirDeviceWindowModel::Options options)
{
    return new AirDeviceRecorderWindow(context, std::move(lookup), std::move(options));
}

// Black at 0.7 behind everything.
AirDeviceRecorderWindow::AirDeviceRecorderWindow(const AppContext &context, SenderLookup lookup,
                                                 AirDeviceWindowModel::Options options)
    : DeviceWindowBase(context, QStringLiteral("AirDeviceRecorderWindow"), QStringLiteral("rgba(0,0,0,178)"), kMinimum),
      m_lookup(std::move(lookup))
{
    // A resize before the first show only records the size; Qt delivers the resize event at show,
    // when the views and the model that resizeEvent() uses exist.
    resize(400, 700);
    buildViews();
    AirDeviceWindowView &view = *this;
    m_model = std::make_unique<AirDeviceWindowModel>(view, std::move(options));
    // The owner's handler is looked up when the result comes, so it can be set after window() has
    // returned.
    m_model->complention = [this](const QString &video, const QString &sound, const MaybeError &error) {
        if (complention)
            complention(video, sound, error);
    };
    m_model->load();
    // A live resize keeps the width the user drags, the height from the picture, within the main screen.
    m_chrome->settleResizes([this](QSize now) {
        return resizeAnswer(DeviceWindowKind::Cable, now, false, m_model->videoSize(),
                            primary() ? primary()->geometry().size() : QSize());
    });
    watchPointer();
}

// Closing here, while this class's members and overrides still exist, lets the model's last calls
// reach a whole window.
AirDeviceRecorderWindow::~AirDeviceRecorderWindow() { close(); }

void AirDeviceRecorderWindow::buildViews()
{
    // m_model is still null while the views are built, so nothing reached from here may use it.
    // Siblings stack in the order they are made: the message and the card lie over the picture.
    previewView = new QWidget(this);
    previewView->setObjectName(QStringLiteral("previewView"));
    previewView->setAttribute(Qt::WA_StyledBackground);
    previewView->setStyleSheet(QStringLiteral("#previewView { background: #000000; }"));
    playerView = new FrameView(previewView);
    playerView->setObjectName(QStringLiteral("playerView"));
    alertMessageTF = new QLabel(localized("Please Connect Veltrin Zorvane via AirPlay."), previewView);
    alertMessageTF->setAlignment(Qt::AlignCenter);
    alertMessageTF->setWordWrap(true);
    alertMessageTF->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 16px; background: transparent;"));
    alertMessageTF->hide();

    processAlertContentView = new QWidget(previewView);
    processAlertContentView->setObjectName(QStringLiteral("processAlertContentView"));
    processAlertContentView->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the translucent background and round corners off the
    // label and the bar inside the card.
    processAlertContentView->setStyleSheet(
        QStringLiteral("#processAlertContentView { background: rgba(255,255,255,178); border-radius: 5px; }"));
    processVideoAlert = new QLabel(localized("Process Video..."), processAlertContentView);
    processVideoAlert->setAlignment(Qt::AlignCenter);
    processVideoAlert->setStyleSheet(QStringLiteral("color: #000000; font-size: 14px; background: transparent;"));
    indicator = new QProgressBar(processAlertContentView);
    indicator->setRange(0, 0); // turning while it is shown
    indicator->setTextVisible(false);
    // The card is never resized, so its content has fixed places: the label takes y 10 to 38, the
    // bar y 46 to 56 and 160 of the 220 pixels across.
    processVideoAlert->setGeometry(0, 10, kProcessCard.width(), 28);
    indicator->setGeometry(30, 46, kProcessCard.width() - 60, 10);
    processAlertContentView->resize(kProcessCard);
    processAlertContentView->hide();

    // The device windows' bar without the pause button and the sound level, which this window has not.
    buildChrome();
    settingCV->audioGraphView->hide();
    layoutViews();
}

void AirDeviceRecorderWindow::layoutViews()
{
    previewView->setGeometry(rect());
    playerView->setGeometry(previewView->rect());
    alertMessageTF->setGeometry(previewView->rect().adjusted(24, 0, -24, 0));
    // Centres the card: in a 400 x 700 window it lands at (90, 312).
    processAlertContentView->move((width() - kProcessCard.width()) / 2, (height() - kProcessCard.height()) / 2);
    m_chrome->layout();
}

// --- Recorder ---

void AirDeviceRecorderWindow::startWithDevice(const RecordDevice &device)
{
    if (m_closed)
        return;
    std::shared_ptr<AirDevice> sender;
    // A device of another type leaves the sender null as well, and so ends the window below. Only
    // a device that is none goes on with a null sender, the same start as start().
    if (device.type == RecordDevice::Type::Air && m_lookup)
        sender = m_lookup(device.identity);
    if (!sender && !device.isNone()) {
        // The sender went away since it was picked: the window ends as when a sender leaves an idle one.
        m_model->exit();
        return;
    }
    m_model->startWithDevice(sender);
}

void AirDeviceRecorderWindow::startWithAirDevice(const std::shared_ptr<AirDevice> &device)
{
    if (!m_closed)
        m_model->startWithDevice(device);
}

// The close button of a shown window ends the window's work, which then closes it.
void AirDeviceRecorderWindow::closeEvent(QCloseEvent *event) { closeWith(event, true); }

void AirDeviceRecorderWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutViews();
    // Only a drag by the user goes further. Qt's own, non-spontaneous resize events, a fit in
    // progress and full screen change the layout but must not count as a size the user chose.
    if (m_chrome->fitting() || !event->spontaneous() || m_isFullScreen || m_closed)
        return;
    m_model->liveResized();
    m_chrome->userResized();
}

void AirDeviceRecorderWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && !m_closed) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const bool fullScreen = windowState() & Qt::WindowFullScreen;
        // This event also comes for minimizing and maximizing, so the model hears only of a real
        // change. The flag is set first because fitToPicture() reads it.
        if (fullScreen != m_isFullScreen) {
            m_isFullScreen = fullScreen;
            m_model->setFullScreen(fullScreen);
        }
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized())
            m_model->deminiaturized();
    }
    QWidget::changeEvent(event);
}

void AirDeviceRecorderWindow::trackPointer(QPoint global)
{
    // Both are global coordinates, and the window manager's frame counts as inside, so the bars
    // stay while the pointer is on the title bar.
    if (!m_closed && isVisible())
        m_model->pointerMoved(frameGeometry().contains(global));
}

// --- the model's view ---

void AirDeviceRecorderWindow::lookChanged()
{
    if (m_closed)
        return;
    const AirDeviceWindowLook &look = m_model->look();
    m_chrome->setTitle(look.title);
    alertMessageTF->setVisible(look.placeholderShown);
    playerView->setVisible(look.previewShown);
    processAlertContentView->setVisible(look.processing);
    processAlertContentView->raise();

    settingCV->showRecord(look.recordEnabled, look.isRecording);
    settingCV->showTime(look.timeText, look.timeEnabled);
    settingCV->showSound(look.volume, look.volumeEnabled, look.audioEnable);
    m_chrome->setButtonHints(look.closable, look.miniaturizable);
    m_chrome->setBarsShown(look.barsShown);
    // The generation rises when updateSettingMenu() sets the items anew; opening or closing the
    // menu leaves it as it was.
    m_chrome->showMenu(look.menuItems, look.menuGeneration, look.menuEditEnable, look.menuVisible);
}

void AirDeviceRecorderWindow::present()
{
    // Shown once the start has run, where the first fit put it.
    presentLater([](const AirDeviceWindowModel &model) { return model.isClosed(); });
}

void AirDeviceRecorderWindow::drawFrame(const std::shared_ptr<BufferObject> &frame)
{
    if (!m_closed && frame)
        playerView->setFrame(pictureOf(frame->pixBuffer()));
}

void AirDeviceRecorderWindow::fitToPicture(QSize picture)
{
    // There is no window handle before the native window is made, so a first fit falls back on the
    // main screen.
    QScreen *own = windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : primary();
    if (!own || m_isFullScreen)
        return; // a full-screen window fills its screen; the picture fits inside it
    const QRect visible = own->availableGeometry();
    // The window manager's frame takes room too: the whole window fits the visible area.
    const QSize margins = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    // With a visible area of 1920 x 1040 and margins of 2 x 30, the content may take 1918 x 1010.
    const auto fitted = cableFitSize(picture, QRect(visible.topLeft(), visible.size() - margins));
    if (!fitted)
        return;
    const bool wasVisible = isVisible();
    // Running inside fit() lets resizeEvent() recognise this resize through fitting() and not
    // report it as a drag.
    m_chrome->fit([&] {
        if (wasVisible)
            hide();
        resize(fitted->expandedTo(minimumSize()));
        // size() is read after the resize, so the frame is centred on the size really set, minimum
        // included. move() places a window by its frame's corner, which matches the frame
        // rectangle computed here.
        move(topCentredFrame(size() + margins, visible).topLeft());
        if (wasVisible)
            show();
    });
    // A window that was hidden and shown again is handed to the Window menu once more; one not yet
    // shown or without a menu title is left out.
    if (wasVisible && !m_windowsMenuTitle.isEmpty())
        m_context.windowMenu.addWindowsItem(this, m_windowsMenuTitle);
}

void AirDeviceRecorderWindow::showMessage(const QString &text)
{
    // show() returns at once, so the model's step goes on while the message is up. The box deletes
    // itself when closed, or goes with its parent window, and plain text keeps Qt from reading
    // markup in the message.
    auto *box = new QMessageBox(QMessageBox::Warning, localized("Record iOS Device"), text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace zv
