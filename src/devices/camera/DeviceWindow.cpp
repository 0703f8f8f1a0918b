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
#include "ui/alerts/ErrorAlertView.h"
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
#include <QUrl>
#include <QWindow>

namespace zv {

namespace {

constexpr QSize kBaseMinimum{DeviceControlBar::kMinimumWidth + 16, 240};
constexpr int kBarBottom = 16;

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
    m_resizeSettle.setSingleShot(true);
    m_resizeSettle.setInterval(300);
    connect(&m_resizeSettle, &QTimer::timeout, this, [this] { settleResize(); });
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

    titleBarView = new QWidget(this);
    titleBarView->setObjectName(QStringLiteral("titleBarView"));
    titleBarView->setAttribute(Qt::WA_StyledBackground);
    titleBarView->setStyleSheet(QStringLiteral("#titleBarView { background: #000000; }"));
    titleLbl = new QLabel(titleBarView);
    titleLbl->setTextFormat(Qt::PlainText); // device names come from outside the program
    titleLbl->setAlignment(Qt::AlignCenter);
    titleLbl->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); background: transparent;"));

    settingCV = new DeviceControlBar(this);
    connect(settingCV->audioRecordBtn, &QPushButton::clicked, this, [this] { recordAction(); });
    connect(settingCV->audioRecordPauseBtn, &QPushButton::clicked, this, [this] { pauseAction(); });
    connect(settingCV->volumeBtn, &QPushButton::clicked, this, [this] { audioVolumeAction(); });
    connect(settingCV->settingBtn, &QPushButton::clicked, this, [this] { settingAction(); });
    settingCV->volumePV->setValueHander([this](float value, ProgressViewState) { m_model->sliderMoved(value); });

    m_settingMenu = PopMenu::menu();
    m_settingMenu->complention = [this](PopMenu *menu, std::int64_t group, const QString &) {
        m_model->menuPicked(group, menu->indexOfSelectedForGroup(group));
    };
    m_settingMenu->hiddenHander = [this](PopMenu *) {
        settingCV->setMenuOpen(false);
        if (m_model)
            m_model->menuHidden();
    };
    layoutViews();
}

void DeviceWindow::layoutViews()
{
    previewView->setGeometry(rect());
    alertView->setGeometry(previewView->rect());
    titleBarView->setGeometry(0, 0, width(), kTitleBarHeight);
    titleLbl->setGeometry(QRect(0, 0, width(), kTitleBarHeight).adjusted(80, 1, -80, -1));
    const int barWidth = std::min(DeviceControlBar::kSize.width(), width() - 16);
    settingCV->setGeometry((width() - barWidth) / 2, height() - DeviceControlBar::kSize.height() - kBarBottom, barWidth,
                           DeviceControlBar::kSize.height());
    titleBarView->raise();
    settingCV->raise();
    if (m_failure)
        m_failure->raise();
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
    m_resizeSettle.stop();
    for (auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_observers.clear();
    if (m_soundObserver)
        AudioSystem::shared().removeObserver(m_soundObserver);
    m_soundObserver = 0;
    m_model->close();
    if (m_settingMenu) {
        m_settingMenu->complention = nullptr;
        m_settingMenu->hiddenHander = nullptr;
        m_settingMenu->hidden();
    }
    dismissFailure();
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
    if (m_fitting || !event->spontaneous() || m_isFullScreen || m_closed)
        return;
    // A live resize ends at the picture's aspect (and never below the notice): the answer is applied a
    // moment after the user's last change, once the window manager has let the window go (a change it
    // is asked for in the middle of its own resize lands elsewhere).
    m_resizeSettle.start();
}

void DeviceWindow::settleResize()
{
    if (m_closed || m_isFullScreen)
        return;
    QScreen *primary = QGuiApplication::primaryScreen();
    const QSize answer = resizeAnswer(m_kind, size(), m_model->look().noticeShown, m_model->pictureSize(),
                                      primary ? primary->geometry().size() : QSize());
    if (std::abs(answer.width() - width()) <= 1 && std::abs(answer.height() - height()) <= 1)
        return;
    m_fitting = true;
    setGeometry(QRect(geometry().topLeft(), answer));
    m_fitting = false;
}

void DeviceWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        m_isFullScreen = windowState() & Qt::WindowFullScreen;
        if (m_isFullScreen)
            setBarsShown(true);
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
    const bool menuOpen = m_settingMenu && m_settingMenu->isVisible();
    setBarsShown(inside || menuOpen || m_isFullScreen);
}

void DeviceWindow::setBarsShown(bool shown)
{
    if (settingCV->isVisible() == shown && titleBarView->isVisible() == shown)
        return;
    if (!isVisible())
        return;
    titleBarView->setVisible(shown);
    settingCV->setVisible(shown);
}

void DeviceWindow::applyCloseButton(bool closable)
{
    if (closable == m_closeButton)
        return;
    m_closeButton = closable;
    // Through the platform window, so that the window is not hidden and mapped again.
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowCloseButtonHint, closable);
    else
        setWindowFlag(Qt::WindowCloseButtonHint, closable);
}

// --- the model's view ---

void DeviceWindow::lookChanged()
{
    if (m_closed)
        return;
    const DeviceWindowLook &look = m_model->look();
    titleLbl->setText(look.title);
    setWindowTitle(look.title);

    alertView->setReason(look.noticeReason);
    alertView->setVisible(look.noticeShown);
    setMinimumSize(look.noticeShown ? kNoticeMinimumSize.expandedTo(kBaseMinimum) : kBaseMinimum);

    DeviceControlBar *bar = settingCV;
    bar->audioRecordBtn->setEnabled(look.recordEnabled);
    kit::setButtonImage(bar->audioRecordBtn, look.isRecording ? QStringLiteral("Group 4") : QStringLiteral("rec"));
    bar->audioRecordBtn->setToolTip(look.isRecording ? localized("Stop") : localized("Record"));
    kit::setButtonImage(bar->audioRecordPauseBtn, look.isPausing ? QStringLiteral("record_btn_resume_32")
                                                                 : QStringLiteral("record_btn_pause_32"));
    bar->audioRecordPauseBtn->setToolTip(look.isPausing ? localized("Resume") : localized("Pause"));
    bar->audioRecordPauseBtn->setEnabled(look.pauseEnabled);
    // The record button moves right by the pause button's (cable) or its own (camera) width and 10.
    const int offset = (m_kind == DeviceWindowKind::Cable ? bar->audioRecordPauseBtn->width() : bar->audioRecordBtn->width()) + 10;
    bar->layoutRecording(look.isRecording, offset, m_kind == DeviceWindowKind::Cable ? 12 : 10);
    bar->audioRecordTimeLbl->setText(look.timeText);
    bar->audioRecordTimeLbl->setEnabled(look.timeEnabled);
    bar->volumePV->setCurrentValue(look.volume);
    bar->volumePV->setEnabled(look.volumeEnabled);
    bar->volumeBtn->setEnabled(look.volumeEnabled);
    kit::setButtonImage(bar->volumeBtn, look.audioEnable ? QStringLiteral("ic_sound_nor") : QStringLiteral("ic_sound_none"));
    bar->volumeBtn->setChecked(look.audioEnable);
    applyCloseButton(look.closable);
    previewView->setOpacity(look.previewOpacity);

    if (look.menuGeneration != m_shownMenuGeneration) {
        m_shownMenuGeneration = look.menuGeneration;
        m_settingMenu->setItems(look.menuItems);
    }
    m_settingMenu->setEditEnable(look.menuEditEnable);
    if (look.menuVisible && !m_settingMenu->isVisible()) {
        m_settingMenu->showInView(bar->settingBtn);
        bar->setMenuOpen(true);
    } else if (!look.menuVisible && m_settingMenu->isVisible()) {
        m_settingMenu->hidden();
    }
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
    m_fitting = true;
    resize(frame->size());
    // The window's frame (with the window manager's title bar) touches the top of the visible area.
    move(frame->topLeft());
    m_fitting = false;
}

QRect DeviceWindow::mainScreenVisible() const { return primaryVisible(); }

void DeviceWindow::placeAtTop(QSize size)
{
    QScreen *own = windowHandle() ? windowHandle()->screen() : nullptr;
    const QRect visible = own ? own->availableGeometry() : primaryVisible();
    m_fitting = true;
    hide();
    resize(size);
    move(topCentredFrame(size, visible).topLeft());
    show();
    m_fitting = false;
}

void DeviceWindow::setWindowsMenuTitle(const QString &title)
{
    if (!m_closed)
        WindowMenu::shared().addWindowsItem(this, title);
}

void DeviceWindow::showFailure(const QString &title, const QString &videoPath, std::function<void(int)> choice)
{
    dismissFailure();
    ErrorAlertView *card = ErrorAlertView::view();
    card->setAlertTitle(title);
    card->setFileURL(videoPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(videoPath));
    card->setHander(std::move(choice));
    card->showInView(this);
    m_failure = card;
    layoutViews();
}

void DeviceWindow::dismissFailure()
{
    if (m_failure) {
        m_failure->setHander(nullptr);
        m_failure->hidden();
    }
    m_failure.clear();
}

ErrorAlertView *DeviceWindow::failureView() const { return m_failure.data(); }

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
