#include "devices/camera/DeviceWindow.h"

#include "devices/camera/DeviceNotice.h"
#include "devices/common/DeviceControlBar.h"
#include "devices/common/FrameView.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/sound/AudioSystem.h"
#include "platform/core/Strings.h"
#include "ui/base/KitImages.h"
#include "ui/controls/GraphView.h"
#include "ui/controls/ProgressView.h"
#include "ui/menus/PopMenu.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace zv {

namespace {

constexpr QSize kBaseMinimum{DeviceControlBar::kMinimumWidth + 16, 240};

QRect primaryVisible()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

} // namespace

DeviceWindow::DeviceWindow(const AppContext &context, DeviceWindowKind kind, DeviceLists lists,
                           DeviceWindowModel::EngineMaker makeEngine)
    : DeviceWindowBase(context,
                       kind == DeviceWindowKind::Camera ? QStringLiteral("CameraRecorderWindow") : QStringLiteral("DeviceRecorderWindow"),
                       QStringLiteral("#000000"), kBaseMinimum),
      m_kind(kind)
{
    resize(kind == DeviceWindowKind::Camera ? QSize(800, 450) : QSize(400, 700));
    buildViews();
    DeviceWindowView &view = *this;
    m_model = std::make_unique<DeviceWindowModel>(kind, std::move(lists), std::move(makeEngine), view);
    m_model->complention = [this](const QString &video, const QString &sound, const MaybeError &error) {
        if (complention)
            complention(video, sound, error);
    };
    m_model->load();
    watchDevices();
    // A live resize ends at the picture's aspect (and never below the notice).
    m_chrome->settleResizes([this](QSize now) {
        QScreen *primary = QGuiApplication::primaryScreen();
        return resizeAnswer(m_kind, now, m_model->look().noticeShown, m_model->pictureSize(),
                            primary ? primary->geometry().size() : QSize());
    });
    watchPointer();
}

DeviceWindow::~DeviceWindow()
{
    close();
}

void DeviceWindow::buildViews()
{
    previewView = new FrameView(this);
    previewView->setObjectName(QStringLiteral("previewView"));
    alertView = new DeviceNotice(previewView);
    alertView->hide();
    connect(alertView->settingBtn, &QPushButton::clicked, this, [this] { systemPrefanceAction(); });

    buildChrome();
    // Only these windows pause.
    connect(settingCV->audioRecordPauseBtn, &QPushButton::clicked, this, [this] { pauseAction(); });
    layoutViews();
}

void DeviceWindow::layoutViews()
{
    previewView->setGeometry(rect());
    alertView->setGeometry(previewView->rect());
    m_chrome->layout();
}

void DeviceWindow::watchDevices()
{
    QPointer<DeviceWindow> self = this;
    // Device changes are handled on the next pass of the loop: the one who posts them (the registry, a
    // device going away) finishes first.
    auto later = [self](QString gone) {
        Dispatch::main(self.data(), [self, gone] {
            if (self && !self->m_closed)
                self->m_model->devicesChanged(gone);
        });
    };
    NotificationCenter &centre = m_context.notifications;
    m_observers.push_back(centre.addObserver(kCaptureDeviceWasConnectedNotification,
                                             [later](const Notification &) { later(QString()); }, this));
    m_observers.push_back(centre.addObserver(kCaptureDeviceWasDisconnectedNotification, [later](const Notification &n) {
        later(n.userInfo.value(kCaptureDeviceUniqueIDKey).toString());
    }, this));
    // Sound inputs come and go on the sound server.
    m_soundObserver = m_context.sound().addObserver([later] { later(QString()); });
}

// --- Recorder ---

void DeviceWindow::start()
{
    if (!m_closed)
        m_model->start();
}

void DeviceWindow::startWithDevice(const RecordDevice &device)
{
    if (m_closed)
        return;
    std::optional<CaptureDevice> chosen;
    if (device.type == RecordDevice::Type::Capture)
        for (const CaptureDevice &d : connectedPictureDevices(m_kind, m_context.devices))
            if (d.uniqueID == device.identity)
                chosen = d;
    // A device that went away since it was picked is not recorded; the window's own choice stays.
    m_model->start(chosen);
}

void DeviceWindow::stopWatching()
{
    for (auto token : m_observers)
        m_context.notifications.removeObserver(token);
    m_observers.clear();
    if (m_soundObserver)
        m_context.sound().removeObserver(m_soundObserver);
    m_soundObserver = 0;
}

// The camera window leaves the Window menu as soon as it closes; the cable window's entry goes with its
// close() from the owner.
void DeviceWindow::closeEvent(QCloseEvent *event) { closeWith(event, m_kind == DeviceWindowKind::Camera); }

void DeviceWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutViews();
    if (!m_chrome->fitting() && event->spontaneous() && !m_isFullScreen && !m_closed)
        m_chrome->userResized();
}

void DeviceWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        m_isFullScreen = windowState() & Qt::WindowFullScreen;
        if (m_isFullScreen)
            m_chrome->setBarsShown(true);
    }
    QWidget::changeEvent(event);
}

// --- controls ---

void DeviceWindow::systemPrefanceAction()
{
    QMessageBox box(QMessageBox::Information, localized("Camera"), DeviceNotice::noticeText(alertView->reason()),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(DeviceNotice::helpText(alertView->reason()));
    box.exec();
}

void DeviceWindow::trackPointer(QPoint global)
{
    if (m_closed)
        return;
    const bool inside = frameGeometry().contains(global);
    const bool menuOpen = settingMenu() && settingMenu()->isVisible();
    m_chrome->setBarsShown(inside || menuOpen || m_isFullScreen);
}

// --- the model's view ---

void DeviceWindow::lookChanged()
{
    if (m_closed)
        return;
    const DeviceWindowLook &look = m_model->look();
    m_chrome->setTitle(look.title);

    alertView->setReason(look.noticeReason);
    alertView->setVisible(look.noticeShown);
    setMinimumSize(look.noticeShown ? kNoticeMinimumSize.expandedTo(kBaseMinimum) : kBaseMinimum);

    DeviceControlBar *bar = settingCV;
    bar->showRecord(look.recordEnabled, look.isRecording);
    kit::setButtonImage(bar->audioRecordPauseBtn, look.isPausing ? QStringLiteral("record_btn_resume_32")
                                                                 : QStringLiteral("record_btn_pause_32"));
    bar->audioRecordPauseBtn->setToolTip(look.isPausing ? localized("Resume") : localized("Pause"));
    bar->audioRecordPauseBtn->setEnabled(look.pauseEnabled);
    // The record button moves right by the pause button's (cable) or its own (camera) width and 10.
    const int offset = (m_kind == DeviceWindowKind::Cable ? bar->audioRecordPauseBtn->width() : bar->audioRecordBtn->width()) + 10;
    bar->layoutRecording(look.isRecording, offset, m_kind == DeviceWindowKind::Cable ? 12 : 10);
    bar->showTime(look.timeText, look.timeEnabled);
    bar->showSound(look.volume, look.volumeEnabled, look.audioEnable);
    m_chrome->setButtonHints(look.closable, true);
    previewView->setOpacity(look.previewOpacity);
    m_chrome->showMenu(look.menuItems, look.menuGeneration, look.menuEditEnable, look.menuVisible);
}

void DeviceWindow::present()
{
    // A window manager places the frame of a window mapped where its first fit put it (a window moved
    // while the manager frames it lands under the top). A window finished meanwhile is being put away by
    // its owner.
    presentLater([](const DeviceWindowModel &model) { return model.isFinished(); });
}

void DeviceWindow::fitToPicture(QSize picture)
{
    QScreen *own = windowHandle() ? windowHandle()->screen() : nullptr;
    const auto frame = cameraFitFrame(picture, geometry(), own ? own->availableGeometry() : QRect(), primaryVisible());
    if (!frame)
        return;
    m_chrome->fit([&] {
        resize(frame->size());
        // The window's frame (with the window manager's title bar) touches the top of the visible area.
        move(frame->topLeft());
    });
}

QRect DeviceWindow::mainScreenVisible() const { return primaryVisible(); }

void DeviceWindow::placeAtTop(QSize size)
{
    QScreen *own = windowHandle() ? windowHandle()->screen() : nullptr;
    const QRect visible = own ? own->availableGeometry() : primaryVisible();
    m_chrome->fit([&] {
        hide();
        resize(size);
        move(topCentredFrame(size, visible).topLeft());
        show();
    });
}

void DeviceWindow::addLevel(float value) { settingCV->audioGraphView->addValue(value); }

void DeviceWindow::showFrame(const QImage &frame) { previewView->setFrame(frame); }

} // namespace zv
