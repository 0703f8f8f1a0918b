#include "screen/window/ScreenRecorderWindow.h"

#include "services/settings/GeneralSettingWindow.h"
#include "services/timer/RecordTimerWindow.h"
#include "services/windows/WindowMenu.h"
#include "audio/AVCaptureDevice+Plug.h"
#include "audio/AutoAudioCenter.h"
#include "engine/GeneralSettings.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Analytics.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/WorkspaceSticky.h"
#include "screen/overlay/SelectRectView.h"
#include "screen/window/ScreenCaptureEngine.h"
#include "screen/window/ScreenPlacement.h"
#include "screen/window/ScreenStatusItem.h"
#include "ui/alerts/AlertWindow.h"
#include "ui/alerts/ErrorAlertView.h"
#include "ui/alerts/TimerView.h"
#include "ui/base/KitImages.h"
#include "ui/controls/SizeInputView.h"
#include "ui/controls/VolumeBtn.h"
#include "ui/menus/BasePopView.h"
#include "ui/menus/PopMenu.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

const QStringList kQualityTitles{QStringLiteral("4K"), QStringLiteral("1080P"), QStringLiteral("720P")};
constexpr int kPanelWidth = 330;
constexpr int kExtendHeight = 50;
constexpr int kTimerHeight = 34;
constexpr QSize kControlSize{210, 40};

QString clockText(std::uint64_t s)
{
    return QString::asprintf("%02lu:%02lu:%02lu", (unsigned long)(s / 3600), (unsigned long)(s % 3600 / 60),
                             (unsigned long)(s % 60));
}

QLabel *plainLabel(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // device names and window titles come from outside the program
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}

QPushButton *button(QWidget *parent, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A flat button showing only an image; its text becomes the tool tip.
QPushButton *imageButton(QWidget *parent, const QString &tip)
{
    auto *b = button(parent, QString());
    b->setFlat(true);
    b->setIconSize(QSize(32, 32));
    b->setToolTip(tip);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return b;
}

} // namespace

ScreenRecorderWindow *ScreenRecorderWindow::window() { return new ScreenRecorderWindow; }

ScreenRecorderWindow::ScreenRecorderWindow() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("ScreenRecorderWindow"));
    setWindowTitle(localized("Screen Recorder"));
    WindowMenu::shared().addWindowsItem(this, localized("Screen Recorder"));
    overlay::SelectRectView::prepareWindow(this);
    const QList<QScreen *> screens = QGuiApplication::screens();
    setGeometry(screens.isEmpty() ? QRect() : screens.first()->geometry());

    selectView = new overlay::SelectRectView(this);
    selectView->setGeometry(rect());
    selectView->setQuitHander([this] { exit(); });
    selectView->setSelectHander([this](bool done, std::uint32_t w, QRectF r) { pickHandler(done, w, r); });
    selectView->setShouldUpdateHander([this](bool flag, std::function<void(bool)> reply) {
        if (!flag && m_flow && m_flow->startArmed()) {
            confirmGiveUp([reply](bool exit) { reply(exit); });
            return;
        }
        reply(true);
    });

    buildPanel();
    buildControlWindow();

    // The sound source: the stored automatic source when the loopback exists, else the default input.
    auto reread = [this](const Notification &) { setAudioDevices(AudioCaptureDevice::devices()); };
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(kCaptureDeviceWasConnectedNotification, reread, this));
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(kCaptureDeviceWasDisconnectedNotification, reread, this));
    setAudioDevices(AudioCaptureDevice::devices());
    m_sound.plugKey = UserDefaults::standard().boolForKey(QStringLiteral("kEnableAudioPlugKey"));
    m_sound.hasLoopback = plugDevice().has_value();
    const auto stored = int(GeneralSettings::defaults().recordAudioType());
    if (stored >= 1 && stored <= 3 && m_sound.hasLoopback) {
        setAudioDevice(std::nullopt);
        setRecordType(stored);
        AutoAudioCenter::defaultCenter().configAudioForType(0);
    } else {
        setAudioDevice(defaultMicDevice());
        setRecordType(4);
    }
    Dispatch::after(0.3, this, [this] { updateAudioDevicesMenu(); });
}

ScreenRecorderWindow::~ScreenRecorderWindow()
{
    close();
    delete recordControlWindow;
}

// --- panel ---

void ScreenRecorderWindow::buildPanel()
{
    settingView = new QWidget(this);
    settingView->setObjectName(QStringLiteral("settingView"));
    settingView->setAttribute(Qt::WA_StyledBackground);
    settingView->setStyleSheet(QStringLiteral("#settingView { background: rgb(51,51,51); border-radius: 6px; }"));
    settingView->resize(kPanelWidth, 165);
    settingView->hide();

    sizeTitleLbl = plainLabel(settingView, localized("Size"));
    sizeTitleLbl->setGeometry(12, 8, 50, 26);
    sizeSelectBtn = button(settingView, QString());
    sizeSelectBtn->setFlat(true);
    sizeSelectBtn->setGeometry(sizeTitleLbl->geometry());
    connect(sizeSelectBtn, &QPushButton::clicked, this, [this] { sizeSelectAction(); });
    widthInput = new SizeInputView(settingView);
    widthInput->setGeometry(70, 8, 90, 26);
    heightInput = new SizeInputView(settingView);
    heightInput->setGeometry(180, 8, 90, 26);
    widthInput->setHander([this](SizeInputView *, int w) {
        hideMenus();
        sizeStep(w, selectView->cropRect().height());
    });
    heightInput->setHander([this](SizeInputView *, int h) {
        hideMenus();
        sizeStep(selectView->cropRect().width(), h);
    });
    const QSize frame = size();
    m_sizeSelectPopMenuItems = {localized("Custom"), localized("Full Screen")};
    if (frame.width() > 1920 && frame.height() > 1080)
        m_sizeSelectPopMenuItems << QStringLiteral("1920\u00D71080");
    if (frame.width() > 960 && frame.height() > 720)
        m_sizeSelectPopMenuItems << QStringLiteral("960\u00D7720");
    m_sizeSelectPopMenu = PopMenu::menu();
    m_sizeSelectPopMenu->hiddenHander = [this](PopMenu *) {
        sizeSelectBtn->setEnabled(true);
        sizeTitleLbl->setEnabled(true);
    };
    m_sizeSelectPopMenu->complention = [this](PopMenu *menu, std::int64_t, const QString &title) {
        const QSize full = size();
        if (title == localized("Full Screen"))
            sizeStep(full.width(), full.height());
        else if (title == QStringLiteral("1920\u00D71080"))
            sizeStep(1920, 1080);
        else if (title == QStringLiteral("960\u00D7720"))
            sizeStep(960, 720);
        menu->hidden();
    };

    audioDeviceTitleLbl = plainLabel(settingView, localized("Audio Sources"));
    audioDeviceTitleLbl->setGeometry(12, 38, 200, 20);
    audioDeviceSelectItemView = new QWidget(settingView);
    audioDeviceSelectItemView->setObjectName(QStringLiteral("audioDeviceSelectItemView"));
    audioDeviceSelectItemView->setAttribute(Qt::WA_StyledBackground);
    audioDeviceSelectItemView->setStyleSheet(QStringLiteral(
        "#audioDeviceSelectItemView { background: rgba(0,0,0,51); border: 1px solid rgba(26,26,26,222); border-radius: 4px; }"));
    audioDeviceSelectItemView->setGeometry(12, 58, kPanelWidth - 24, 26);
    audioDeviceSelectTitleTF = plainLabel(audioDeviceSelectItemView, localized("None"));
    audioDeviceSelectTitleTF->setGeometry(8, 0, kPanelWidth - 40, 26);
    audioDeviceSelectBtn = button(audioDeviceSelectItemView, QString());
    audioDeviceSelectBtn->setObjectName(QStringLiteral("audioDeviceSelectBtn"));
    audioDeviceSelectBtn->setFlat(true);
    audioDeviceSelectBtn->setGeometry(0, 0, kPanelWidth - 24, 26);
    connect(audioDeviceSelectBtn, &QPushButton::clicked, this, [this] { audiosSelect(); });
    m_audioDeviceSelectPopMenu = PopMenu::menu();
    m_audioDeviceSelectPopMenu->setMaxWidth(550);
    m_audioDeviceSelectPopMenu->hiddenHander = [this](PopMenu *) {
        audioDeviceSelectBtn->setEnabled(true);
        audioDeviceSelectItemView->setEnabled(true);
    };
    m_audioDeviceSelectPopMenu->complention = [this](PopMenu *menu, std::int64_t group, const QString &) {
        menu->hidden();
        const std::size_t groups = menu->items().size();
        const ScreenSoundPick pick =
            screenSoundPick(m_sound, group, menu->indexOfSelectedForGroup(group), groups);
        switch (pick.kind) {
        case ScreenSoundPick::InstallPlugins:
            AutoAudioCenter::installPlgins();
            exit();
            break;
        case ScreenSoundPick::Automatic:
            setRecordType(pick.recordType);
            AutoAudioCenter::defaultCenter().configAudioForType(0);
            setAudioDevice(std::nullopt);
            break;
        case ScreenSoundPick::NoSound:
            setRecordType(0);
            setAudioDevice(std::nullopt);
            break;
        case ScreenSoundPick::Device:
            setRecordType(4);
            setAudioDevice(pick.device);
            break;
        case ScreenSoundPick::Nothing: break;
        }
    };

    extendSettingView = new QWidget(settingView);
    extendSettingView->setGeometry(0, 90, kPanelWidth, kExtendHeight);
    exportSettingView = new QWidget(extendSettingView);
    rtSettingView = new QWidget(extendSettingView);
    auto *exportTitleLbl = plainLabel(exportSettingView, localized("Quality"));
    exportTitleLbl->setGeometry(12, 0, 140, 18);
    exportSelectPop = new BasePopView(exportSettingView);
    exportSelectPop->setGeometry(12, 20, 140, 26);
    exportSelectPop->setItems(kQualityTitles);
    exportSelectPop->setIndexOfSelected(1);
    auto *recordTypeTitleLbl = plainLabel(rtSettingView, localized("Record Area"));
    recordTypeTitleLbl->setGeometry(12, 0, 140, 18);
    recordTypePop = new BasePopView(rtSettingView);
    recordTypePop->setGeometry(12, 20, 140, 26);
    recordTypePop->setMaxWidth(265);
    recordTypePop->setItems({localized("Record Window"), localized("Custom Area")});
    recordTypePop->setSubItems({localized("Record a specified window. All activities are recorded though it is covered."),
                                localized("Customize recording areas. Directly drag the window to adjust.")});
    recordTypePop->setIndexOfSelected(1);
    recordTypePop->hander = [this](std::size_t i) {
        recordTypePop->setIndexOfSelected(i);
        selectView->setCancelWindowRecord(i == 1);
        sizeStep(selectView->cropRect().width(), selectView->cropRect().height());
    };
    exportSelectPop->hander = [this](std::size_t i) { exportSelectPop->setIndexOfSelected(i); };

    timerSettingView = new QWidget(settingView);
    timerSettingView->resize(kPanelWidth, kTimerHeight);
    gobleSettingBtn = button(timerSettingView, localized("Settings"));
    connect(gobleSettingBtn, &QPushButton::clicked, this, [this] { settingAction(); });
    volumeBtn = new VolumeBtn(timerSettingView);
    volumeBtn->setValueHander([this](float level, ProgressViewState) {
        hideMenus();
        if (m_sound.soundChosen() && m_recorder)
            for (unsigned c = 0; c < m_recorder->audioChannelCount(); ++c)
                m_recorder->setVolume(level, c);
    });
    volumeBtn->setVolume(1.0f);
    volumeBtn->setAudioEnabled(true);
    timeSettingBtn = button(timerSettingView, QString());
    timeSettingBtn->setObjectName(QStringLiteral("timeSettingBtn"));
    timeSettingBtn->setFlat(true);
    timeSettingBtn->setIconSize(QSize(18, 18));
    timeSettingBtn->setToolTip(localized("Schedule Recording"));
    connect(timeSettingBtn, &QPushButton::clicked, this, [this] { durationControlAction(); });
    timerAlertLbl = plainLabel(timerSettingView, QString());
    timerAlertLbl->hide();

    cancelBtn = button(settingView, localized("Cancel"));
    connect(cancelBtn, &QPushButton::clicked, this, [this] { cancelAction(); });
    recordBtn = button(settingView, localized("Record"));
    recordBtn->setObjectName(QStringLiteral("recordBtn"));
    recordBtn->setIconSize(QSize(18, 18));
    kit::setButtonImage(recordBtn, QStringLiteral("record_btn_start"));
    connect(recordBtn, &QPushButton::clicked, this, [this] { recordAction(); });
    setRecordDuration(-1);
}

void ScreenRecorderWindow::buildControlWindow()
{
    recordControlWindow = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    recordControlWindow->setObjectName(QStringLiteral("recordControlWindow"));
    recordControlWindow->setAttribute(Qt::WA_StyledBackground);
    recordControlWindow->setStyleSheet(QStringLiteral("#recordControlWindow { background: rgba(32,31,36,247); border-radius: 4px; }"));
    recordControlWindow->resize(kControlSize);
    rcTimeLbl = plainLabel(recordControlWindow, clockText(0));
    rcTimeLbl->setGeometry(10, 8, 80, 24);
    rcPauseBtn = imageButton(recordControlWindow, localized("Pause"));
    rcPauseBtn->setGeometry(128, 4, 32, 32);
    kit::setButtonImage(rcPauseBtn, QStringLiteral("record_btn_pause_32"));
    connect(rcPauseBtn, &QPushButton::clicked, this, [this] { pauseAction(); });
    rcStartBtn = imageButton(recordControlWindow, localized("Stop"));
    rcStartBtn->setGeometry(168, 4, 32, 32);
    kit::setButtonImage(rcStartBtn, QStringLiteral("record_btn_stop"));
    connect(rcStartBtn, &QPushButton::clicked, this, [this] { recordAction(); });
    recordControlWindow->hide();
}

// --- sound source ---

void ScreenRecorderWindow::applyVolumeButton()
{
    const bool on = m_sound.soundChosen();
    volumeBtn->setEnabled(on);
    volumeBtn->setAudioEnabled(on);
}

void ScreenRecorderWindow::setRecordType(int type)
{
    m_sound.recordType = type;
    applyVolumeButton();
    updateAudioDevicesMenu();
}

void ScreenRecorderWindow::setAudioDevice(const std::optional<AudioCaptureDevice> &device)
{
    m_sound.setAudioDevice(device);
    applyVolumeButton();
    updateAudioDevicesMenu();
}

void ScreenRecorderWindow::setAudioDevices(const std::vector<AudioCaptureDevice> &devices)
{
    m_sound.setAudioDevices(devices);
    m_sound.hasLoopback = plugDevice().has_value();
    applyVolumeButton();
    updateAudioDevicesMenu();
}

void ScreenRecorderWindow::updateAudioDevicesMenu()
{
    if (!m_audioDeviceSelectPopMenu)
        return;
    m_audioDeviceSelectPopMenu->setItems(screenSoundMenuItems(m_sound));
    audioDeviceSelectTitleTF->setText(screenSoundTitle(m_sound));
}

void ScreenRecorderWindow::audiosSelect()
{
    m_sizeSelectPopMenu->hidden();
    if (m_audioDeviceSelectPopMenu->isVisible()) {
        m_audioDeviceSelectPopMenu->hidden();
        return;
    }
    m_audioDeviceSelectPopMenu->setEditEnable(true);
    m_audioDeviceSelectPopMenu->setNeedCover(false);
    m_audioDeviceSelectPopMenu->showInView(audioDeviceSelectItemView);
    audioDeviceSelectBtn->setEnabled(false);
    audioDeviceSelectItemView->setEnabled(false); // the face dims while its menu is open
}

void ScreenRecorderWindow::sizeSelectAction()
{
    m_audioDeviceSelectPopMenu->hidden();
    if (m_sizeSelectPopMenu->isVisible()) {
        m_sizeSelectPopMenu->hidden();
        return;
    }
    m_sizeSelectPopMenu->setEditEnable(true);
    m_sizeSelectPopMenu->setNeedCover(false);
    m_sizeSelectPopMenu->showInView(sizeSelectBtn);
    sizeSelectBtn->setEnabled(false);
    sizeTitleLbl->setEnabled(false); // the label dims while its menu is open
}

void ScreenRecorderWindow::hideMenus()
{
    m_sizeSelectPopMenu->hidden();
    m_audioDeviceSelectPopMenu->hidden();
}

// --- pick, size step, panel ---

bool ScreenRecorderWindow::windowMode() const
{
    return selectView && selectView->selectWindow() != 0 && recordTypePop->indexOfSelected() == 0;
}

QRectF ScreenRecorderWindow::toQt(const QRectF &r) const
{
    return {r.x(), height() - r.y() - r.height(), r.width(), r.height()};
}

void ScreenRecorderWindow::pickHandler(bool done, std::uint32_t, QRectF rect)
{
    if (m_closed)
        return;
    const bool recording = isRecording();
    if (done) {
        setJoinsAllSpaces(!windowMode());
        selectView->setCancelWindowRecord(recordTypePop->indexOfSelected() == 1);
        settingView->setVisible(!recording);
        recordControlWindow->setVisible(recording);
        m_touchBar.recordImage = recording ? QStringLiteral("record_btn_stop") : QStringLiteral("record_btn_start");
        kit::setButtonImage(recordBtn, m_touchBar.recordImage);
    } else {
        exportSelectPop->reset();
        hideMenus();
        hideSchedulingWindow();
        setStartSeconds(-1);
        setRecordDuration(-1);
        recordTypePop->reset();
        setJoinsAllSpaces(true);
        recordTypePop->setIndexOfSelected(1);
        selectView->setCancelWindowRecord(true);
        settingView->hide();
        recordControlWindow->setVisible(recording);
        if (recording) {
            m_touchBar.recordImage = QStringLiteral("record_btn_stop");
            kit::setButtonImage(recordBtn, m_touchBar.recordImage);
        }
    }
    sizeStep(rect.width(), rect.height());
}

void ScreenRecorderWindow::sizeStep(double w, double h)
{
    const QRectF rect = selectView->updateCropSize({w, h});
    setJoinsAllSpaces(!windowMode());
    updateSettingViewWithCropRect(rect);
    const QSize full = size();
    m_sizeSelectIndex = 0;
    if (int(w) == full.width() && int(h) == full.height())
        m_sizeSelectIndex = 1;
    else if (int(w) == 1920 && int(h) == 1080 && m_sizeSelectPopMenuItems.contains(QStringLiteral("1920\u00D71080")))
        m_sizeSelectIndex = m_sizeSelectPopMenuItems.indexOf(QStringLiteral("1920\u00D71080"));
    else if (int(w) == 960 && int(h) == 720 && m_sizeSelectPopMenuItems.contains(QStringLiteral("960\u00D7720")))
        m_sizeSelectIndex = m_sizeSelectPopMenuItems.indexOf(QStringLiteral("960\u00D7720"));
    MenuItems items;
    for (int i = 0; i < m_sizeSelectPopMenuItems.size(); ++i)
        items.push_back(itemForTitle(m_sizeSelectPopMenuItems[i], std::size_t(i) == m_sizeSelectIndex));
    m_sizeSelectPopMenu->setItems(items);
    if (timerView)
        timerView->updateFrame(toQt(rect));
    updateControlWindowFrame();
}

void ScreenRecorderWindow::updateSettingViewWithCropRect(const QRectF &rect)
{
    const QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    const float scale = screen ? float(screen->devicePixelRatio()) : 1.0f;
    const double s = std::min(scale * rect.width(), scale * rect.height());
    const QStringList qualities = s > 1080 ? kQualityTitles : QStringList{kQualityTitles[1], kQualityTitles[2]};
    if (exportSelectPop->items().size() != qualities.size()) {
        const QString chosen = exportSelectPop->items().value(int(exportSelectPop->indexOfSelected()));
        exportSelectPop->setItems(qualities);
        const int keep = qualities.indexOf(chosen);
        exportSelectPop->setIndexOfSelected(std::size_t(keep >= 0 ? keep : qualities.indexOf(kQualityTitles[1])));
    }
    widthInput->setSize(int(rect.width()));
    heightInput->setSize(int(rect.height()));
    const QSizeF maxSize = selectView->maxSize(), minSize = selectView->minSize();
    widthInput->setAddEnable(maxSize.width() > widthInput->size());
    widthInput->setDecEnable(widthInput->size() > minSize.width());
    heightInput->setAddEnable(maxSize.height() > heightInput->size());
    heightInput->setDecEnable(heightInput->size() > minSize.height());
    const bool picked = selectView->selectWindow() != 0;
    recordTypePop->setEnabled(picked);
    exportSelectPop->setEnabled(s > 720);
    extendSettingView->setHidden(s <= 720 && !picked);
    if (settingView->isHidden())
        return;
    if (s <= 720)
        exportSelectPop->setIndexOfSelected(std::size_t(exportSelectPop->items().indexOf(kQualityTitles[2])));
    if (!picked)
        recordTypePop->setIndexOfSelected(1);

    // Layout, from the top: size, sound, quality and record type, then the button rows.
    const double H = settingPanelHeight(s, picked, {kExtendHeight, kTimerHeight});
    exportSettingView->setVisible(s > 720);
    rtSettingView->setVisible(picked);
    const int half = int(float(kPanelWidth + 12) * 0.5f);
    exportSettingView->setGeometry(0, 0, half, kExtendHeight);
    rtSettingView->setGeometry(s > 720 ? kPanelWidth - half : 0, 0, half, kExtendHeight);
    const int bottom = int(H);
    cancelBtn->setGeometry(kPanelWidth - 170, bottom - 34, 75, 28);
    recordBtn->setGeometry(kPanelWidth - 87, bottom - 34, 75, 28);
    timerSettingView->setGeometry(0, bottom - kTimerHeight - 34, kPanelWidth, kTimerHeight);
    // Where no side has room the panel stays where it is, so it is handed its own frame (y up).
    const QRectF current = toQt(QRectF(settingView->geometry()));
    const QRectF panelFrame = settingPanelFrame(rect, QSizeF(size()), current, H);
    settingView->setGeometry(toQt(panelFrame).toRect());
    settingView->raise();
}

bool ScreenRecorderWindow::canShowControlWindow() const
{
    return controlWindowFrame(selectView->cropRect(), QSizeF(size()), QSizeF(kControlSize),
                              recordTypePop->indexOfSelected() == 0)
        .has_value();
}

void ScreenRecorderWindow::updateControlWindowFrame()
{
    const auto frame = controlWindowFrame(selectView->cropRect(), QSizeF(size()), QSizeF(kControlSize),
                                          recordTypePop->indexOfSelected() == 0);
    if (!frame) {
        recordControlWindow->hide();
        return;
    }
    const QRect local = toQt(*frame).toRect();
    recordControlWindow->setGeometry(QRect(geometry().topLeft() + local.topLeft(), local.size()));
}

// --- levels, schedule, settings window ---

void ScreenRecorderWindow::setLevel(int level)
{
    m_level = level;
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, level >= 24);
    if (level >= 24 && isVisible())
        raise();
}

void ScreenRecorderWindow::hideSchedulingWindow()
{
    RecordTimerWindow *timer = RecordTimerWindow::window();
    if (timer->isVisible() && timer->hasHanders()) {
        timer->setIsVisible(false);
        if (m_level == 8)
            setLevel(24);
    }
}

void ScreenRecorderWindow::setStartSeconds(std::int64_t seconds)
{
    if (m_flow)
        m_flow->setStartSeconds(seconds);
    else
        setStartAlert(-1);
}

void ScreenRecorderWindow::setRecordDuration(std::int64_t d)
{
    if (m_flow)
        m_flow->setRecordDuration(d); // shows it through showRecordDuration
    else
        showRecordDuration(d);
}

void ScreenRecorderWindow::showRecordDuration(std::int64_t d)
{
    if (d < 1) {
        timeSettingBtn->setText(QString());
        timeSettingBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        kit::setButtonImage(timeSettingBtn, QStringLiteral("record_ic_timing"));
    } else {
        timeSettingBtn->setText(clockText(std::uint64_t(d)));
        timeSettingBtn->setStyleSheet(QStringLiteral("QPushButton { color: #3B99FC; text-align: left; border: none; }"));
        kit::setButtonImage(timeSettingBtn, QStringLiteral("record_ic_timing_blue_18"));
    }
    // The row from the right: the timer button as wide as its image and title need, 12 points, the
    // volume button, 12 points, settings.
    const int tw = timeSettingBtn->sizeHint().width();
    timeSettingBtn->setGeometry(kPanelWidth - 12 - tw, 3, tw, 28);
    volumeBtn->setGeometry(timeSettingBtn->x() - 12 - 24, 5, 24, 24);
    gobleSettingBtn->setGeometry(volumeBtn->x() - 12 - 70, 3, 70, 28);
    timerAlertLbl->setGeometry(12, 3, std::max(0, gobleSettingBtn->x() - 16), 28);
}

void ScreenRecorderWindow::durationControlAction()
{
    RecordTimerWindow *timer = RecordTimerWindow::window();
    setLevel(8);
    timer->setLevel(24);
    if (timer->isVisible()) {
        timer->setIsVisible(false);
        setLevel(24);
        return;
    }
    GeneralSettings &settings = GeneralSettings::defaults();
    timer->setStartTI(settings.screenStartTimer());
    timer->setDuration(settings.screenRecordDuration());
    timer->setStartControlEnabed(true);
    // A start armed for midnight (0) is still armed.
    timer->setStartControlOpened(startSeconds() >= 0);
    timer->setDurationControlOpened(recordDuration() > 0);
    timer->setHanders(
        this,
        [this, timer](std::int64_t start, std::int64_t length) {
            timer->setLevel(0);
            setLevel(24);
            GeneralSettings &s = GeneralSettings::defaults();
            if (length != -1)
                s.setScreenRecordDuration(length);
            setRecordDuration(length);
            if (start != -1)
                s.setScreenStartTimer(start);
            setStartSeconds(start);
            timer->clearHanders(this);
        },
        [this, timer] {
            timer->setLevel(0);
            setLevel(24);
            timer->clearHanders(this);
        });
    timer->setIsVisible(true);
    timer->orderFront();
}

void ScreenRecorderWindow::settingAction()
{
    setLevel(8);
    GeneralSettingWindow *settings = GeneralSettingWindow::window();
    settings->setLevel(24);
    settings->setDisapperHander(this, [this](GeneralSettingWindow *w) {
        w->setLevel(0);
        setLevel(24);
        w->setDisapperHander(this, nullptr);
    });
    Dispatch::after(0.3, this, [settings = QPointer<GeneralSettingWindow>(settings)] {
        if (!settings)
            return;
        settings->setIsVisible(true);
        settings->orderFront();
    });
}

void ScreenRecorderWindow::confirmGiveUp(std::function<void(bool exit)> block)
{
    if (m_confirming) {
        block(false);
        return;
    }
    m_confirming = true;
    QMessageBox box(QMessageBox::NoIcon, QString(), localized("Are you sure to quit the schedule recording?"));
    box.setTextFormat(Qt::PlainText);
    box.addButton(localized("Cancel"), QMessageBox::RejectRole);
    QPushButton *exitBtn = box.addButton(localized("Exit"), QMessageBox::AcceptRole);
    setLevel(8);
    if (m_flow)
        m_flow->holdStart(true);
    QPointer<ScreenRecorderWindow> self = this;
    box.exec();
    if (!self)
        return;
    const bool chosen = box.clickedButton() == exitBtn;
    setLevel(24);
    setVisible(true);
    m_confirming = false;
    if (chosen) {
        block(true);
        return;
    }
    // The scheduled start may have come due while the question was open; it fires now.
    if (m_flow)
        m_flow->holdStart(false);
}

void ScreenRecorderWindow::cancelAction()
{
    hideMenus();
    if (startSeconds() >= 0) {
        confirmGiveUp([this](bool leave) {
            if (leave)
                exit();
        });
        return;
    }
    exit();
}

// --- Recorder ---

void ScreenRecorderWindow::start()
{
    if (m_closed)
        return;
    if (!m_recorder) {
        m_recorder = makeScreenCaptureEngine(GeneralSettings::defaults().defaultVideoPath());
        m_flow = std::make_unique<ScreenRecordFlow>(*m_recorder, screenStatusItem(), *this);
        m_flow->postUsageEvent = [](const QString &event, const QVariantMap &properties) {
            Analytics::shared().event(event, properties);
        };
        m_flow->complention = [this](const QString &video, const QString &sound, const MaybeError &error) {
            if (complention)
                complention(video, sound, error);
        };
    }
    show();
    raise();
    activateWindow();
    selectView->addMonitor();
    setStartSeconds(-1);
    setRecordDuration(-1);
}

void ScreenRecorderWindow::recordAction()
{
    if (m_closed || !m_flow)
        return;
    m_flow->recordAction();
}

void ScreenRecorderWindow::pauseAction()
{
    if (m_flow)
        m_flow->pauseAction();
}

void ScreenRecorderWindow::pauseRecording()
{
    if (m_flow)
        m_flow->pauseRecording();
}

void ScreenRecorderWindow::resumeRecording()
{
    if (m_flow)
        m_flow->resumeRecording();
}

void ScreenRecorderWindow::finishWithComplention(RecordComplention block)
{
    if (m_closed)
        return;
    if (!m_flow) {
        // Never started: nothing to end but the window's own pick.
        selectView->removeMonitor();
        if (complention)
            complention({}, {}, std::nullopt);
        if (block)
            block({}, {}, std::nullopt);
        return;
    }
    m_flow->finishWithComplention(std::move(block));
}

float ScreenRecorderWindow::fps() const { return m_recorder ? float(m_recorder->fps()) : 0.0f; }

bool ScreenRecorderWindow::isRecording() const { return m_flow && m_flow->isRecording(); }

void ScreenRecorderWindow::close()
{
    if (m_closed)
        return;
    m_closed = true;
    RecordTimerWindow *timer = RecordTimerWindow::window();
    if (timer->hasHanders()) {
        timer->clearHanders(this);
        timer->setIsVisible(false);
    }
    GeneralSettingWindow::window()->setDisapperHander(this, nullptr);
    for (auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_observers.clear();
    if (m_flow)
        m_flow->close();
    WindowMenu::shared().removeWindowsItem(this);
    removeCountdown();
    if (selectView) {
        selectView->setSelectHander(nullptr);
        selectView->setShouldUpdateHander(nullptr);
        selectView->setQuitHander(nullptr);
        selectView->removeMonitor();
    }
    screenStatusItem().hideTip();
    hideMenus();
    recordControlWindow->hide();
    QWidget::close();
}

void ScreenRecorderWindow::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        QWidget::closeEvent(event);
        return;
    }
    // A close request from outside (the window manager): a shown window ends like the quit key, so the
    // owner hears of it and a running recording is finished; only the owner's close() closes it.
    hideMenus();
    if (isVisible()) {
        event->ignore();
        exit();
        return;
    }
    QWidget::closeEvent(event);
}

// --- the flow's view ---

void ScreenRecorderWindow::closeMenus()
{
    hideMenus();
    exportSelectPop->reset();
    recordTypePop->reset();
}

ScreenRecordSetup ScreenRecorderWindow::recordSetup()
{
    settingView->hide();
    ScreenRecordSetup setup;
    const QString quality = exportSelectPop->items().value(int(exportSelectPop->indexOfSelected()));
    setup.quality = std::max(0, int(kQualityTitles.indexOf(quality)));
    setup.qualityTitle = quality;
    setup.selectSize = selectView->selectRect().size();
    setup.audio = soundDevice();
    setup.soundWanted = m_sound.soundChosen();
    GeneralSettings::defaults().setRecordAudioType(std::uint64_t(m_sound.recordType));
    setup.captureMouseClick = GeneralSettings::defaults().captureMouseClick();
    setup.volume = volumeBtn->audioEnabled() ? volumeBtn->volume() : 0.0f;
    setup.windowMode = windowMode();
    setJoinsAllSpaces(!setup.windowMode);
    if (setup.windowMode) {
        setup.windowNumber = selectView->selectWindow();
        static const int targetShorter[] = {2160, 1080, 720};
        const QRectF sel = selectView->selectRect();
        setup.needBestResolution = targetShorter[setup.quality] > std::min(sel.width(), sel.height());
    } else {
        // Recorded as an area from here on, also when a window was picked.
        selectView->setSelectWindow(0);
        const overlay::OverlayChoice choice = selectView->chosenArea();
        setup.displayID = choice.displayID;
        QRectF crop = choice.crop;
        const QRectF sel = selectView->selectRect();
        if (int(sel.width()) == width() && int(sel.height()) == height())
            crop.setHeight(crop.height() - 1);
        setup.crop = crop;
    }
    return setup;
}

std::optional<CaptureDevice> ScreenRecorderWindow::soundDevice() { return engineSoundDevice(screenSoundDevice(m_sound)); }

bool ScreenRecorderWindow::showTimerAnimated() const { return GeneralSettings::defaults().showTimerAnimated(); }

void ScreenRecorderWindow::enterRecordingLook(bool window)
{
    if (window) {
        selectView->hiddenSelectViews(true);
    } else {
        selectView->setEnabled(false);
        if (QWindow *w = windowHandle())
            w->setFlag(Qt::WindowTransparentForInput, true);
    }
}

void ScreenRecorderWindow::showCountdown(const QString &hint, std::function<void()> end)
{
    removeCountdown();
    TimerView *view = TimerView::view();
    view->setSeconds(3);
    view->setAlertString(hint);
    view->setHander(std::move(end));
    view->showInView(this, toQt(selectView->cropRect()));
    view->startTimer();
    timerView = view;
}

void ScreenRecorderWindow::removeCountdown()
{
    if (timerView) {
        timerView->setHander(nullptr);
        timerView->removeFromSuperview();
    }
    timerView = nullptr;
}

bool ScreenRecorderWindow::countdownShown() const { return timerView && timerView->isVisable(); }

void ScreenRecorderWindow::switchToRecording()
{
    const QRect frame = geometry();
    settingView->hide();
    // The pick is over for good: a right click or Esc, also in another program, no longer resets it
    // (a picked window's selection is only hidden until now).
    selectView->setEnabled(false);
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, true);
    setOnAllWorkspaces(recordControlWindow, onAllWorkspaces(recordControlWindow) || m_joinsAllSpaces);
    recordControlWindow->setVisible(isRecording());
    updateControlWindowFrame();
    if (recordControlWindow->isVisible())
        recordControlWindow->raise();
    // Mapped again, so that a window manager takes the workspace choice made while it was shown.
    hide();
    setOnAllWorkspaces(this, m_joinsAllSpaces);
    setGeometry(frame);
    show();
}

void ScreenRecorderWindow::setJoinsAllSpaces(bool on)
{
    m_joinsAllSpaces = on;
    setOnAllWorkspaces(this, on);
    // The control window takes this one bit alone.
    setOnAllWorkspaces(recordControlWindow, on);
}

void ScreenRecorderWindow::setEnableControl(bool on)
{
    rcPauseBtn->setEnabled(on);
    rcStartBtn->setEnabled(on);
}

void ScreenRecorderWindow::setIsPausing(bool on)
{
    kit::setButtonImage(rcPauseBtn, on ? QStringLiteral("record_btn_resume_32") : QStringLiteral("record_btn_pause_32"));
    rcPauseBtn->setToolTip(on ? localized("Resume") : localized("Pause"));
}

void ScreenRecorderWindow::setRecordEnabled(bool on) { recordBtn->setEnabled(on); }

void ScreenRecorderWindow::updateTimeLine(std::uint64_t shown)
{
    m_touchBar.timeText = clockText(shown);
    rcTimeLbl->setText(m_touchBar.timeText);
}

void ScreenRecorderWindow::setStartAlert(std::int64_t left)
{
    if (left < 0) {
        timerAlertLbl->hide();
        return;
    }
    timerAlertLbl->setText(localized("Start after %02lu:%02lu:%02lu")
                               .replace(QLatin1String("%02lu:%02lu:%02lu"), clockText(std::uint64_t(left))));
    timerAlertLbl->show();
}

void ScreenRecorderWindow::recordingEnded()
{
    selectView->removeMonitor();
    recordControlWindow->hide();
}

void ScreenRecorderWindow::showStartFailure(const QString &text)
{
    selectView->setEnabled(true);
    selectView->hiddenSelectViews(false);
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, false);
    settingView->show();
    AlertWindow *bubble = AlertWindow::window();
    bubble->setAlertString(text);
    bubble->showForView(recordBtn);
}

void ScreenRecorderWindow::showRecordingFailure(const Error &error, const QString &video, std::function<void(int)> choice)
{
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, false);
    show();
    ErrorAlertView *card = ErrorAlertView::view();
    // What happened in plain words; the library's own text went to the log where the error arose.
    card->setAlertTitle(error.userText.isEmpty() ? localized("The recording stopped.")
                                                 : localized("The recording stopped: %1").arg(error.userText));
    card->setFileURL(QUrl::fromLocalFile(video));
    card->setHander([this, choice = std::move(choice)](int action) {
        if (action == 0) {
            selectView->setEnabled(true);
            selectView->hiddenSelectViews(false);
            selectView->addMonitor();
            settingView->show();
        }
        choice(action);
    });
    card->showInView(this);
}

} // namespace zv
