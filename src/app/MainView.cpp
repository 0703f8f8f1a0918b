/*
 * Lays out the launch window's widgets and updates them on request. The constructor builds the tab
 * switch, a Video pane with three cards and an Audio pane over the same area; initViews then fills
 * in texts and adds the status mark, so showIOSChoice can show that mark only after initViews has
 * run. Clicks leave as signals and swap no pane by themselves: the receiver has to call showTab.
 * Each card's target alpha lives in its zvAlpha property, which setCardAlpha compares before it
 * starts a fade.
 */
#include "app/MainView.h"

#include "app/SRMenuView.h"
#include "app/audio/AudioTabController.h"
#include "app/audio/AudioTabView.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Strings.h"
#include "services/devices/IOSDeviceChoice.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/KitImages.h"
#include "ui/base/KitPalette.h"
#include "ui/menus/BasePopView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

namespace zv {

namespace {

constexpr int kWidth = 620;
constexpr int kHeight = 308; // the window under the tab switch is this high
constexpr int kCardWidth = 180;
constexpr int kCardHeight = 196;

// The 16px radius is half the 32-point button height set in makeCard, which gives fully rounded
// ends; change the two together.
QString buttonStyle()
{
    // The launch buttons in the strong accent (white text on it reads at 4.9:1); grey while disabled, so
    // that a launcher without its window never looks half-enabled.
    return QStringLiteral("QPushButton { background: %1; color: #FFFFFF; border: none; border-radius: 16px;"
                          " font-size: 14px; font-weight: bold; }"
                          "QPushButton:disabled { background: #3A3A3C; color: rgba(255,255,255,90); }")
        .arg(colorWithHexString(QString::fromLatin1(kit::kKitStrongAccent)).name());
}

} // namespace

// root must not be null. It becomes the parent of this object and of the top-level panes, so all
// of them are destroyed with it.
MainView::MainView(QWidget *root, const AppContext &context) : QObject(root), m_root(root)
{
    root->setFixedSize(kWidth, kHeight);
    menuView = new SRMenuView(root);
    menuView->resize(menuView->minimumSize());
    menuView->move((kWidth - menuView->width()) / 2, 14);
    menuView->menuHander = [this](unsigned index) { emit tabClicked(int(index)); };

    videoCV = new QWidget(root);
    videoCV->setGeometry(0, 64, kWidth, kHeight - 64);
    // Three cards of 180 leave 80 of the 620, split into four equal gaps of 20, so the cards start
    // at x 20, 220 and 420.
    const int gap = (kWidth - 3 * kCardWidth) / 4;
    screenRecodCV = makeCard(videoCV, gap, "home_ic_screen", screenRecodTitleLbl, screenRecodBtn);
    cameraRecodCV = makeCard(videoCV, 2 * gap + kCardWidth, "home_ic_camera", cameraRecodTitleLbl, cameraRecodBtn);
    iOSRecodCV = makeCard(videoCV, 3 * gap + 2 * kCardWidth, "home_ic_ios", iOSRecodTitleLbl, iOSRecordBtn);
    // The iOS card's title is its device drop-down; the device list fills it.
    iOSRecodTitleLbl->hide();
    iOSDeviceBtn = new BasePopView(iOSRecodCV);
    // Covers the hidden title's place: it spans y 98 to 126, which leaves 18 points before the
    // launch button at 144.
    iOSDeviceBtn->setGeometry(20, 98, kCardWidth - 40, 28);
    iOSDeviceBtn->loadViews();
    iOSDeviceBtn->setPlaceHoldString(localized("iOS Devices"));
    iOSDeviceBtn->setTitle(localized("iOS Devices"));
    connect(screenRecodBtn, &QPushButton::clicked, this, &MainView::screenClicked);
    connect(cameraRecodBtn, &QPushButton::clicked, this, &MainView::cameraClicked);
    connect(iOSRecordBtn, &QPushButton::clicked, this, &MainView::iOSClicked);

    audioCV = new QWidget(root);
    audioCV->setGeometry(0, 64, kWidth, kHeight - 64);
    // The Audio tab's own views and controller (app/audio): the controller drives the sound-only
    // recording and reports bit 8 of the mask through soundRecordingChanged.
    auto *audioTabView = new AudioTabView(audioCV);
    // Shortcuts to widgets held by the Audio tab's view; initViews sets the clock and the volume
    // button through them.
    audioRecordTimeLbl = audioTabView->audioRecordTimeLbl;
    audioRecordBtn = audioTabView->audioRecordBtn;
    volumeBtn = audioTabView->volumeBtn;
    audioTab = new AudioTabController(audioTabView, context);
    audioTab->setParent(this);
    // Both panes fill the same rectangle, so one must be hidden; the Video pane shows until
    // showTab changes that.
    audioCV->hide();
}

// Hands the new label and button back through the two reference parameters, so the caller's
// members are set when this returns and can be connected or hidden right away.
QWidget *MainView::makeCard(QWidget *parent, int x, const char *image, QLabel *&title, QPushButton *&button)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The #card selector limits the background to the card itself; a bare rule would also reach
    // its labels and button.
    card->setStyleSheet(QStringLiteral("#card { background: #2C2C2E; border-radius: 10px; }"));
    card->setGeometry(x, 0, kCardWidth, kCardHeight);
    auto *effect = new QGraphicsOpacityEffect(card);
    effect->setOpacity(1.0);
    card->setGraphicsEffect(effect);
    // Must match the effect's starting opacity, because setCardAlpha takes this value as the alpha
    // already requested and skips an equal one.
    card->setProperty("zvAlpha", 1.0);

    auto *icon = new QLabel(card);
    icon->setGeometry((kCardWidth - 64) / 2, 24, 64, 64);
    icon->setPixmap(kit::kitPixmap(QString::fromLatin1(image), QSize(64, 64), m_root->devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: transparent;"));

    title = new QLabel(card);
    title->setGeometry(0, 100, kCardWidth, 24);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 15px; background: transparent;"));

    button = new QPushButton(localized("Start Recording"), card);
    // The top is 196 - 32 - 20 = 144, so the button ends 20 points above the card's bottom edge.
    button->setGeometry(20, kCardHeight - 32 - 20, kCardWidth - 40, 32);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonStyle());
    return card;
}

// A second call makes no second status mark and leaves the mark's visibility alone, but it does
// disable the volume button and put the clock back to zero.
void MainView::initViews()
{
    // Card titles.
    screenRecodTitleLbl->setText(localized("Screen"));
    cameraRecodTitleLbl->setText(localized("Camera"));
    // The volume controls wait for a source.
    volumeBtn->setEnabled(false);
    // The device status mark of the iOS card (a 6 x 6 dot at x 0, 18 points above the card's bottom).
    if (!deviceStatusView) {
        deviceStatusView = new QWidget(iOSRecodCV);
        deviceStatusView->setGeometry(0, kCardHeight - 18 - 6, 6, 6);
        deviceStatusView->hide();
    }
    deviceStatusView->setObjectName(QStringLiteral("deviceStatusView"));
    deviceStatusView->setAttribute(Qt::WA_StyledBackground);
    // The radius is half the width, 6 / 2 = 3, which turns the square into a round dot.
    deviceStatusView->setStyleSheet(QStringLiteral("#deviceStatusView { background: %1; border-radius: %2px; }")
                                        .arg(colorWithHexString(QStringLiteral("#00DB9C")).name())
                                        .arg(deviceStatusView->width() / 2));
    // The sound clock.
    audioRecordTimeLbl->setText(QStringLiteral("00:00:00"));
}

// Any value other than 1 shows the Video pane, so exactly one pane is chosen whatever is passed.
void MainView::showTab(int tab)
{
    videoCV->setVisible(tab != 1);
    audioCV->setVisible(tab == 1);
    if (tab == 1)
        audioTab->audioTabChosen();
    else
        audioTab->videoTabChosen();
}

// Moves only the switch; the panes change through showTab.
void MainView::selectAudioTab() { menuView->setIndexOfSelected(1); }

void MainView::applyControls(const RecordingControls &c)
{
    setCardAlpha(screenRecodCV, c.screenCardAlpha);
    setCardAlpha(cameraRecodCV, c.cameraCardAlpha);
    setCardAlpha(iOSRecodCV, c.iOSCardAlpha);
    screenRecodBtn->setEnabled(c.screenButton);
    cameraRecodBtn->setEnabled(c.cameraButton);
    iOSRecordBtn->setEnabled(c.iOSButton);
    // The drop-down follows the launch button, so the device can't be changed while an iOS launch
    // is disabled.
    iOSDeviceBtn->setEnabled(c.iOSButton);
}

void MainView::showIOSChoice(const IOSDeviceChoice &choice, bool statusMarkVisible)
{
    iOSDeviceBtn->setPlaceHoldString(IOSDeviceChoice::placeholder());
    iOSDeviceBtn->setItems(choice.rowTitles());
    iOSDeviceBtn->setImages(choice.rowImages());
    iOSDeviceBtn->setNeedCover(true);
    // The row is clamped before the cast: -1 becomes row 0, whereas casting it unchanged would
    // wrap to a huge unsigned index.
    iOSDeviceBtn->setIndexOfSelected(std::size_t(std::max(0, choice.selectedRow())));
    iOSDeviceBtn->hander = [this](std::size_t index) { emit deviceRowPicked(int(index)); };
    if (deviceStatusView)
        deviceStatusView->setVisible(statusMarkVisible);
}

void MainView::resetDeviceDropDown() { iOSDeviceBtn->reset(); }

// Gives the alpha last asked for, not the opacity on screen, which may still be fading towards it.
double MainView::cardAlpha(const QWidget *card) { return card->property("zvAlpha").toDouble(); }

void MainView::setCardAlpha(QWidget *card, double alpha)
{
    // Repeated applyControls calls with the same alpha stop here and don't start another fade.
    if (qFuzzyCompare(cardAlpha(card), alpha))
        return;
    card->setProperty("zvAlpha", alpha);
    // The cast is unchecked, so card must come from makeCard, which installs this kind of effect.
    auto *effect = static_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
    // With no start value set, the fade begins at the current opacity; a change from 1.0 to 0.5
    // halfway through another fade therefore doesn't jump. The animation deletes itself when it
    // stops.
    auto *anim = new QPropertyAnimation(effect, "opacity", card);
    anim->setDuration(200);
    anim->setEndValue(alpha);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zv
