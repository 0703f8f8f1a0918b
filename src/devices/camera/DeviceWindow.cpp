#include "devices/camera/DeviceWindow.h"

#include "devices/camera/DeviceNotice.h"
#include "devices/common/DeviceControlBar.h"
#include "devices/common/FrameView.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Analytics.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/sound/AudioSystem.h"
#include "services/status/OTStatusBar.h"
#include "services/windows/WindowMenu.h"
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

DeviceWindow::DeviceWindow(DeviceWindowKind kind, DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine)
    : QWidget(nullptr), m_kind(kind)
{
    setObjectName(kind == DeviceWindowKind::Camera ? QStringLiteral("CameraRecorderWindow")
                                                    : QStringLiteral("DeviceRecorderWindow"));
    // The window's own buttons, so that the close button can go while a recording runs. It keeps the
    // normal window level.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#%1 { background: #000000; }").arg(objectName()));
    setMinimumSize(kBaseMinimum);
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
    QPointer<DeviceWindow> self = this;
    m_pointer.start([self](QPoint global) {
        if (self)
            self->trackPointer(global);
    });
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

    m_chrome = std::make_unique<DeviceWindowChrome>(this);
    titleBarView = m_chrome->titleBarView;
    titleLbl = m_chrome->titleLbl;
    settingCV = m_chrome->settingCV;
    connect(settingCV->audioRecordBtn, &QPushButton::clicked, this, [this] { recordAction(); });
    connect(settingCV->audioRecordPauseBtn, &QPushButton::clicked, this, [this] { pauseAction(); });
    connect(settingCV->volumeBtn, &QPushButton::clicked, this, [this] { audioVolumeAction(); });
    connect(settingCV->settingBtn, &QPushButton::clicked, this, [this] { settingAction(); });
    settingCV->volumePV->setValueHander([this](float value, ProgressViewState) { m_model->sliderMoved(value); });

    m_chrome->setMenuHandlers([this](std::int64_t group, std::size_t row) { m_model->menuPicked(group, row); },
                              [this] {
                                  if (m_model)
                                      m_model->menuHidden();
                              });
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
    NotificationCenter &centre = NotificationCenter::defaultCenter();
    m_observers.push_back(centre.addObserver(kCaptureDeviceWasConnectedNotification,
                                             [later](const Notification &) { later(QString()); }, this));
    m_observers.push_back(centre.addObserver(kCaptureDeviceWasDisconnectedNotification, [later](const Notification &n) {
        later(n.userInfo.value(kCaptureDeviceUniqueIDKey).toString());
    }, this));
    // Sound inputs come and go on the sound server.
    m_soundObserver = AudioSystem::shared().addObserver([later] { later(QString()); });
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
        for (const CaptureDevice &d : connectedPictureDevices(m_kind))
            if (d.uniqueID == device.identity)
                chosen = d;
    // A device that went away since it was picked is not recorded; the window's own choice stays.
    m_model->start(chosen);
}

void DeviceWindow::close()
{
    if (m_closed)
        return;
    m_closed = true;
    WindowMenu::shared().removeWindowsItem(this);
    m_pointer.stop();
    for (auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_observers.clear();
    if (m_soundObserver)
        AudioSystem::shared().removeObserver(m_soundObserver);
    m_soundObserver = 0;
    m_model->close();
    m_chrome->close();
    QWidget::close();
}

void DeviceWindow::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        QWidget::closeEvent(event);
        return;
    }
    // The close button of a shown window ends its work through its owner, which closes it afterwards.
    if (!m_model->shouldClose(isVisible())) {
        event->ignore();
        return;
    }
    if (m_kind == DeviceWindowKind::Camera)
        WindowMenu::shared().removeWindowsItem(this);
    QWidget::closeEvent(event);
}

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

void DeviceWindow::settingAction()
{
    if (!m_closed)
        m_model->settingAction();
}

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
    // Shown once the start has run: the window is then mapped where its first fit put it, and a window
    // manager places its frame there (a window moved while the manager frames it lands under the top).
    QPointer<DeviceWindow> self = this;
    Dispatch::main(this, [self] {
        // A window finished meanwhile is being put away by its owner.
        if (!self || self->m_closed || self->m_model->isFinished())
            return;
        self->show();
        self->raise();
        self->activateWindow();
    });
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

void DeviceWindow::setWindowsMenuTitle(const QString &title)
{
    if (!m_closed)
        WindowMenu::shared().addWindowsItem(this, title);
}

void DeviceWindow::showFailure(const QString &title, const QString &videoPath, std::function<void(int)> choice)
{
    m_chrome->showFailure(title, videoPath, std::move(choice));
}

void DeviceWindow::dismissFailure() { m_chrome->dismissFailure(); }

void DeviceWindow::addLevel(float value) { settingCV->audioGraphView->addValue(value); }

void DeviceWindow::showFrame(const QImage &frame) { previewView->setFrame(frame); }

void DeviceWindow::updateRecordTime(std::uint64_t seconds, int kind)
{
    OTStatusBar::statusBar().updateRecordTime(seconds, kind);
}

void DeviceWindow::postUsageEvent(const QString &event, const QVariantMap &properties)
{
    Dispatch::global([event, properties] { Analytics::shared().event(event, properties); });
}

} // namespace zv
