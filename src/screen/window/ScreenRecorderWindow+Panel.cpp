// The screen window's settings panel: its set-up, the sound source and size menus, the pick and the
// size step, the panel's state and rows for each crop, and the control window's place.
#include "screen/window/ScreenRecorderWindow.h"

#include "audio/AVCaptureDevice+Plug.h"
#include "audio/AutoAudioCenter.h"
#include "platform/core/Strings.h"
#include "screen/overlay/SelectRectView.h"
#include "screen/window/ScreenCaptureEngine.h"
#include "screen/window/ScreenPanelLayout.h"
#include "screen/window/ScreenPlacement.h"
#include "screen/window/ScreenWindowWidgets.h"
#include "ui/alerts/TimerView.h"
#include "ui/base/KitImages.h"
#include "ui/controls/SizeInputView.h"
#include "ui/controls/VolumeBtn.h"
#include "ui/menus/BasePopView.h"
#include "ui/menus/PopMenu.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace zv {

using namespace screenwindow;

// --- panel ---

void ScreenRecorderWindow::buildPanel()
{
    // Only the size and sound rows get their final places here. The quality, record type, small
    // button and Cancel/Record rows stay unplaced until updateSettingViewWithCropRect lays them
    // out for a crop, which also sets the panel's real height in place of 165.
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
    // The flat button has the label's rectangle and is created after it, so it lies on top and
    // takes the clicks while the label's text shows through.
    sizeSelectBtn->setGeometry(sizeTitleLbl->geometry());
    connect(sizeSelectBtn, &QPushButton::clicked, this, [this] { sizeSelectAction(); });
    widthInput = new SizeInputView(settingView);
    widthInput->setGeometry(70, 8, 90, 26);
    heightInput = new SizeInputView(settingView);
    heightInput->setGeometry(180, 8, 90, 26);
    // A typed width is paired with the crop's present height. sizeStep then writes the rectangle
    // the selection hands back into both inputs, so the fields show the size in use and not just
    // what was typed. The height input does the same the other way round.
    widthInput->setHander([this](SizeInputView *, int w) {
        hideMenus();
        sizeStep(w, selectView->cropRect().height());
    });
    heightInput->setHander([this](SizeInputView *, int h) {
        hideMenus();
        sizeStep(selectView->cropRect().width(), h);
    });
    // The presets are decided once, from the window's size at build time, and need both sides to
    // be strictly larger. On a 2560 by 1080 window 1920×1080 is left out because 1080 is not above
    // 1080, while 960×720 is offered and sits at index 2.
    const QSize frame = size();
    m_sizeSelectPopMenuItems = {localized("Custom"), localized("Full Screen")};
    if (frame.width() > 1920 && frame.height() > 1080)
        m_sizeSelectPopMenuItems << QStringLiteral("1920\u00D71080");
    if (frame.width() > 960 && frame.height() > 720)
        m_sizeSelectPopMenuItems << QStringLiteral("960\u00D7720");
    m_sizeSelectPopMenu = PopMenu::menu();
    // Undoes the disabling in sizeSelectAction. Without it the button and its label would stay
    // dead after the menu closes.
    m_sizeSelectPopMenu->hiddenHander = [this](PopMenu *) {
        sizeSelectBtn->setEnabled(true);
        sizeTitleLbl->setEnabled(true);
    };
    // The title is compared, not the index, because the list is shorter on small windows. Custom
    // matches no branch, so it leaves the crop alone and just closes the menu. Full Screen reads
    // the window's size at the time of the pick.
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
    // Gives back the button and its face, which audiosSelect disabled when it opened the menu.
    m_audioDeviceSelectPopMenu->hiddenHander = [this](PopMenu *) {
        audioDeviceSelectBtn->setEnabled(true);
        audioDeviceSelectItemView->setEnabled(true);
    };
    m_audioDeviceSelectPopMenu->complention = [this](PopMenu *menu, std::int64_t group, const QString &) {
        menu->hidden();
        // The pick is worked out from the menu's groups before any case runs, because
        // setRecordType and setAudioDevice both rebuild this menu's items and the group and index
        // would then refer to another list.
        const std::size_t groups = menu->items().size();
        const ScreenSoundPick pick =
            screenSoundPick(m_sound, group, menu->indexOfSelectedForGroup(group), groups);
        switch (pick.kind) {
        case ScreenSoundPick::InstallPlugins:
            AutoAudioCenter::installPlgins();
            exit();
            break;
        // Automatic stands for a routing and not for a listed device, so the routing is switched
        // and the stored device cleared.
        case ScreenSoundPick::Automatic:
            setRecordType(pick.recordType);
            m_context.audioRouting().configAudioForType(0);
            setAudioDevice(std::nullopt);
            break;
        case ScreenSoundPick::NoSound:
            setRecordType(RecordAudioTypeNone);
            setAudioDevice(std::nullopt);
            break;
        case ScreenSoundPick::Device:
            setRecordType(RecordAudioTypeDevice);
            setAudioDevice(pick.device);
            break;
        case ScreenSoundPick::Nothing: break;
        }
    };

    // Quality and record type are children of this view, so hiding it hides both rows at once,
    // whatever their own visibility.
    extendSettingView = new QWidget(settingView);
    exportSettingView = new QWidget(extendSettingView);
    rtSettingView = new QWidget(extendSettingView);
    auto *exportTitleLbl = plainLabel(exportSettingView, localized("Quality"));
    exportTitleLbl->setGeometry(12, 0, 140, 16);
    exportSelectPop = new BasePopView(exportSettingView);
    exportSelectPop->setGeometry(12, 18, 140, 24);
    exportSelectPop->setItems(kQualityTitles);
    // Index 1 means kQualityTitles[1] only while the full list is shown.
    // updateSettingViewWithCropRect can shorten the list to titles 1 and 2, where the same title
    // is at index 0, so identify the quality by its title.
    exportSelectPop->setIndexOfSelected(1);
    auto *recordTypeTitleLbl = plainLabel(rtSettingView, localized("Record Area"));
    recordTypeTitleLbl->setGeometry(12, 0, 140, 16);
    recordTypePop = new BasePopView(rtSettingView);
    recordTypePop->setGeometry(12, 18, 140, 24);
    recordTypePop->setMaxWidth(265);
    recordTypePop->setItems({localized("Record Window"), localized("Custom Area")});
    recordTypePop->setSubItems({localized("Record a specified window. All activities are recorded though it is covered."),
                                localized("Customize recording areas. Directly drag the window to adjust.")});
    // The positions carry meaning: 0 records the picked window, 1 records an area. windowMode,
    // pickHandler and the control window's placement test these numbers, so the order of the items
    // must not change.
    recordTypePop->setIndexOfSelected(1);
    recordTypePop->hander = [this](std::size_t i) {
        // The index is set first because sizeStep reads it, through windowMode for the workspaces
        // and directly for the control window's place. Handing sizeStep the crop's current size
        // serves to refresh everything that depends on the mode.
        recordTypePop->setIndexOfSelected(i);
        selectView->setCancelWindowRecord(i == 1);
        sizeStep(selectView->cropRect().width(), selectView->cropRect().height());
    };
    exportSelectPop->hander = [this](std::size_t i) { exportSelectPop->setIndexOfSelected(i); };

    timerSettingView = new QWidget(settingView);
    gobleSettingBtn = imageButton(timerSettingView, localized("Settings"));
    gobleSettingBtn->setIconSize(QSize(20, 20));
    kit::setButtonImage(gobleSettingBtn, QStringLiteral("set_ic_general"));
    connect(gobleSettingBtn, &QPushButton::clicked, this, [this] { settingAction(); });
    volumeBtn = new VolumeBtn(timerSettingView);
    volumeBtn->setValueHander([this](float level, ProgressViewState) {
        hideMenus();
        // The level goes to every channel of the recorder, and only when a sound source is chosen
        // and a recorder exists. With either missing, moving the control sends nothing.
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
    timerAlertLbl = plainLabel(settingView, QString());
    timerAlertLbl->hide();

    cancelBtn = button(settingView, localized("Cancel"));
    connect(cancelBtn, &QPushButton::clicked, this, [this] { cancelAction(); });
    recordBtn = button(settingView, localized("Record"));
    recordBtn->setObjectName(QStringLiteral("recordBtn"));
    recordBtn->setIconSize(QSize(18, 18));
    kit::setButtonImage(recordBtn, QStringLiteral("record_btn_start"));
    connect(recordBtn, &QPushButton::clicked, this, [this] { recordAction(); });
    // Has to come last: showing the length ends in layoutTimerRow, which needs the settings,
    // volume and timer buttons to exist. -1 means no set length, so the plain clock icon appears.
    setRecordDuration(-1);
}

// Builds a top-level window without a parent, so Qt's parent chain neither moves nor deletes it
// with the screen window. updateControlWindowFrame therefore places it in global coordinates.
void ScreenRecorderWindow::buildControlWindow()
{
    // Above the selection and out of the window manager's hands, like the screen window itself.
    recordControlWindow = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                   Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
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
    // Stop calls the same recordAction as the panel's Record button; the flow decides from its own
    // state whether that starts or stops a recording.
    rcStartBtn = imageButton(recordControlWindow, localized("Stop"));
    rcStartBtn->setGeometry(168, 4, 32, 32);
    kit::setButtonImage(rcStartBtn, QStringLiteral("record_btn_stop"));
    connect(rcStartBtn, &QPushButton::clicked, this, [this] { recordAction(); });
    recordControlWindow->hide();
}

// --- sound source ---

void ScreenRecorderWindow::applyVolumeButton()
{
    // The volume control follows the sound choice, so each setter that changes m_sound calls this
    // before it rebuilds the menu.
    const bool on = m_sound.soundChosen();
    volumeBtn->setEnabled(on);
    volumeBtn->setAudioEnabled(on);
}

// The menu items and the title are both derived from m_sound, so the field must change before
// updateAudioDevicesMenu runs. The same order holds in the two setters below.
void ScreenRecorderWindow::setRecordType(RecordAudioType type)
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
    // The loopback flag is looked up again with each new device list and before the menu is
    // rebuilt, so that the items and the title come from one matching state.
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
    // The other menu is closed first, so the size and sound menus are not open together;
    // sizeSelectAction does the same in reverse.
    m_sizeSelectPopMenu->hidden();
    if (m_audioDeviceSelectPopMenu->isVisible()) {
        m_audioDeviceSelectPopMenu->hidden();
        return;
    }
    m_audioDeviceSelectPopMenu->setEditEnable(true);
    m_audioDeviceSelectPopMenu->setNeedCover(false);
    m_audioDeviceSelectPopMenu->showInView(audioDeviceSelectItemView);
    // The disabling lasts until the menu's hiddenHander, set in buildPanel, turns both widgets on
    // again.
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
    // Both conditions are needed: a picked window with the drop-down on Custom Area is recorded as
    // an area. The pointer test lets this be asked before the overlay exists.
    return selectView && selectView->selectWindow() != 0 && recordTypePop->indexOfSelected() == 0;
}

// Turns a rectangle in this window with y up into Qt's y down. It is its own inverse, so it serves
// both directions: in a window 1080 high, y 100 with height 300 becomes 1080 - 100 - 300 = 680,
// and 680 becomes 100 again.
QRectF ScreenRecorderWindow::toQt(const QRectF &r) const
{
    return {r.x(), height() - r.y() - r.height(), r.width(), r.height()};
}

// Handles both ends of a pick: done shows the panel, or the control window during a recording, and
// not done puts the choices back to their defaults. Either way it finishes in sizeStep, which
// brings the sizes, rows and frames in line with the rectangle.
void ScreenRecorderWindow::pickHandler(bool done, std::uint32_t, QRectF rect)
{
    // A pick reported after the window was closed is dropped.
    if (m_closed)
        return;
    const bool recording = isRecording();
    if (done) {
        setJoinsAllSpaces(!windowMode());
        selectView->setCancelWindowRecord(recordTypePop->indexOfSelected() == 1);
        // Visibility must be settled before sizeStep at the end. A hidden panel gets no layout
        // there, and the control window is hidden again if it has no place; shown afterwards, it
        // would appear without one.
        settingView->setVisible(!recording);
        recordControlWindow->setVisible(recording);
        m_touchBar.recordImage = recording ? QStringLiteral("record_btn_stop") : QStringLiteral("record_btn_start");
        kit::setButtonImage(recordBtn, m_touchBar.recordImage);
    } else {
        exportSelectPop->reset();
        hideMenus();
        hideSchedulingWindow();
        // Clears the armed start and, on the next line, the set length, so neither carries over
        // from the pick that was given up.
        setStartSeconds(-1);
        setRecordDuration(-1);
        recordTypePop->reset();
        setJoinsAllSpaces(true);
        // Index 1 and setCancelWindowRecord(true) belong together: both say area, and changing one
        // alone would leave the panel and the overlay in different modes.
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

// The common path for each size change, whether typed, chosen from the menu, picked or caused by a
// new record type. The selection gets the wanted size first, and its answer then drives the panel,
// the countdown and the control window.
void ScreenRecorderWindow::sizeStep(double w, double h)
{
    const QRectF rect = selectView->updateCropSize({w, h});
    setJoinsAllSpaces(!windowMode());
    updateSettingViewWithCropRect(rect);
    const QSize full = size();
    // The tick follows the size asked for, cut to whole numbers, and 0 is Custom. Full Screen is
    // tested first, and a preset counts only if the list has it, as indexOf would otherwise give
    // -1. In a 2560 by 1440 window, 960 by 720 gives index 3, after Custom, Full Screen and
    // 1920×1080.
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
    // Before the native window exists there is no handle, so the primary screen's scale stands in,
    // and 1 if there is no screen at all.
    const QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    const float scale = screen ? float(screen->devicePixelRatio()) : 1.0f;
    // The quality limits go by the crop's shorter side in device pixels, not points. At scale 2 a
    // crop of 800 by 500 gives 1000: not above 1080, so two qualities are offered, and above 720,
    // so the drop-down stays enabled.
    const double s = std::min(scale * rect.width(), scale * rect.height());
    const QStringList qualities = s > 1080 ? kQualityTitles : QStringList{kQualityTitles[1], kQualityTitles[2]};
    // Comparing the counts is enough: the full list has at least three titles and the short one
    // two. The choice is carried over by title, so kQualityTitles[2] moves from index 2 to 1,
    // while a title that is no longer offered falls back to kQualityTitles[1].
    if (exportSelectPop->items().size() != qualities.size()) {
        const QString chosen = exportSelectPop->items().value(int(exportSelectPop->indexOfSelected()));
        exportSelectPop->setItems(qualities);
        const int keep = qualities.indexOf(chosen);
        exportSelectPop->setIndexOfSelected(std::size_t(keep >= 0 ? keep : qualities.indexOf(kQualityTitles[1])));
    }
    widthInput->setSize(int(rect.width()));
    heightInput->setSize(int(rect.height()));
    const QSizeF maxSize = selectView->maxSize(), minSize = selectView->minSize();
    // At a limit the matching step is switched off. The inputs already hold the rectangle's size,
    // so these tests must follow the two setSize calls.
    widthInput->setAddEnable(maxSize.width() > widthInput->size());
    widthInput->setDecEnable(widthInput->size() > minSize.width());
    heightInput->setAddEnable(maxSize.height() > heightInput->size());
    heightInput->setDecEnable(heightInput->size() > minSize.height());
    const bool picked = selectView->selectWindow() != 0;
    recordTypePop->setEnabled(picked);
    exportSelectPop->setEnabled(s > 720);
    // With a small crop the quality is fixed, and without a picked window the record type is too,
    // so the whole block goes only when neither row offers a choice.
    extendSettingView->setHidden(s <= 720 && !picked);
    // Everything below needs a panel on show, including the forced quality and record type. A
    // caller that wants the panel laid out must show it before calling sizeStep, as pickHandler
    // does.
    if (settingView->isHidden())
        return;
    // At 720 or less the list is already the short one, so kQualityTitles[2] is found at index 1
    // and becomes the fixed choice.
    if (s <= 720)
        exportSelectPop->setIndexOfSelected(std::size_t(exportSelectPop->items().indexOf(kQualityTitles[2])));
    if (!picked)
        recordTypePop->setIndexOfSelected(1);

    // The rows from the top: size, sound, quality and record type, the small buttons, Cancel and Record.
    const PanelRows rows = settingPanelRows(s, picked);
    const double H = rows.height;
    // An empty rectangle from settingPanelRows means the row is not used for this crop.
    exportSettingView->setVisible(!rows.quality.isEmpty());
    rtSettingView->setVisible(!rows.recordType.isEmpty());
    extendSettingView->setGeometry(rows.extend);
    exportSettingView->setGeometry(rows.quality);
    rtSettingView->setGeometry(rows.recordType);
    timerSettingView->setGeometry(rows.timer);
    // Must follow the row's setGeometry, since it reads the row's width and height.
    layoutTimerRow();
    const QRect b = rows.buttons;
    // QRect::right() is one less than x plus width, hence the + 1. With a row 300 wide at x 0,
    // Record starts at 299 + 1 - 12 - 75 = 213 and Cancel at 213 - 8 - 75 = 130. The alert label
    // then gets 130 - 16 = 114, running from 12 to 126, and never a negative width.
    recordBtn->setGeometry(b.right() + 1 - 12 - 75, b.y(), 75, 28);
    cancelBtn->setGeometry(recordBtn->x() - 8 - 75, b.y(), 75, 28);
    timerAlertLbl->setGeometry(12, b.y(), std::max(0, cancelBtn->x() - 16), 28);
    // Where no side has room the panel stays where it is, so it is handed its own frame (y up).
    const QRectF current = toQt(QRectF(settingView->geometry()));
    const QRectF panelFrame = settingPanelFrame(rect, QSizeF(size()), current, H);
    // The frame comes back with y up, so it is flipped for Qt and rounded to whole points before
    // use.
    settingView->setGeometry(toQt(panelFrame).toRect());
    settingView->raise();
}

// Asks controlWindowFrame with the same arguments as updateControlWindowFrame, so the answer
// matches what that method will do. Keep the two calls alike.
bool ScreenRecorderWindow::canShowControlWindow() const
{
    return controlWindowFrame(selectView->cropRect(), QSizeF(size()), QSizeF(kControlSize),
                              recordTypePop->indexOfSelected() == 0)
        .has_value();
}

// Moves or hides the control window but never shows it. Once hidden for lack of room, it stays so
// until another method makes it visible.
void ScreenRecorderWindow::updateControlWindowFrame()
{
    const auto frame = controlWindowFrame(selectView->cropRect(), QSizeF(size()), QSizeF(kControlSize),
                                          recordTypePop->indexOfSelected() == 0);
    if (!frame) {
        recordControlWindow->hide();
        return;
    }
    const QRect local = toQt(*frame).toRect();
    // The frame is local to this window while the control window is placed on the desktop, so the
    // window's corner is added. With the window at (1920, 0), a local corner of (100, 990) becomes
    // (2020, 990).
    recordControlWindow->setGeometry(QRect(geometry().topLeft() + local.topLeft(), local.size()));
}

void ScreenRecorderWindow::showRecordDuration(std::int64_t d)
{
    if (d < 1) {
        timeSettingBtn->setText(QString());
        timeSettingBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        kit::setButtonImage(timeSettingBtn, QStringLiteral("record_ic_timing"));
    } else {
        // The cast to unsigned is sound only because values below 1 took the other branch.
        timeSettingBtn->setText(clockText(std::uint64_t(d)));
        timeSettingBtn->setStyleSheet(QStringLiteral("QPushButton { color: #3B99FC; text-align: left; border: none; }"));
        kit::setButtonImage(timeSettingBtn, QStringLiteral("record_ic_timing_blue_18"));
    }
    // The text and image change the button's width, and its neighbours are placed from its left
    // edge, so the row is laid out again.
    layoutTimerRow();
}

// Run again whenever the row's geometry or the timer button's contents change. In a row 300 wide,
// a timer button 30 wide puts the three at 258, 222 and 186; at 90 wide, with a length shown, they
// move to 198, 162 and 126.
void ScreenRecorderWindow::layoutTimerRow()
{
    // From the right: the timer button as wide as its image and title need, 12 points, the volume
    // button, 12 points, settings; all centred on the row.
    const int mid = timerSettingView->height() / 2;
    const int tw = timeSettingBtn->sizeHint().width();
    timeSettingBtn->setGeometry(timerSettingView->width() - 12 - tw, mid - 14, tw, 28);
    volumeBtn->setGeometry(timeSettingBtn->x() - 12 - 24, mid - 12, 24, 24);
    gobleSettingBtn->setGeometry(volumeBtn->x() - 12 - 24, mid - 12, 24, 24);
}

} // namespace zv
