/*
 * Builds the scheduling window once and then only moves, shows and restyles its parts. The
 * switches and the length choice live in m_model, while the picks live in the drop-downs and the
 * time entry; currentModel() joins the two whenever a start or length is read. The setters for the
 * switches and the choice change m_model, restyle the controls and end in updateViews(), which
 * derives visibility, positions and window size from it. Done and the close button both hide the
 * window, drop handlers whose owner is gone and then run the handler that is left.
 */
#include "services/timer/RecordTimerWindow.h"

#include "services/timer/TimerInputView.h"
#include "platform/core/Strings.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/KitPalette.h"
#include "ui/base/WindowPlacement.h"
#include "ui/menus/BasePopView.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace zv {

namespace {

constexpr int kWidth = 380;

QString css(const char *hex, double alpha = 1.0)
{
    QColor c = colorWithHexString(QString::fromLatin1(hex));
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QLabel *makeLabel(QWidget *parent, bool wrap = false)
{
    auto *l = new QLabel(parent);
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.87); background: transparent;"));
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The list starts at 0 without gaps, so an item's index is also its value; currentModel() takes
// the selected indexes as hours, minutes and seconds. 0 and 1 take the singular text, as in "0
// Hour", "1 Hour", "2 Hours".
QStringList unitList(int last, const char *one, const char *many)
{
    QStringList items;
    for (int i = 0; i <= last; ++i)
        items << QStringLiteral("%1 %2").arg(i).arg(localized(i < 2 ? one : many));
    return items;
}

} // namespace

// One set of heights serves both the geometry of the parts and the model's sums, so the window is
// as tall as what it stacks.
const RecordTimerModel::Heights &RecordTimerWindow::heights()
{
    static const RecordTimerModel::Heights h;
    return h;
}

RecordTimerWindow *RecordTimerWindow::window()
{
    // Lives until the process ends (like the program's other shared windows).
    static RecordTimerWindow *shared = new RecordTimerWindow();
    return shared;
}

RecordTimerWindow::RecordTimerWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("RecordTimerWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#RecordTimerWindow { background: %1; }").arg(css("#333333")));
    // The views must exist first: the two setters below write to the buttons and labels without
    // checking them for null.
    buildViews();
    setControlType(RecordTimerModel::Min30);
    setStartControlEnabed(false);
}

void RecordTimerWindow::buildViews()
{
    const auto &h = heights();
    titleBar = new QWidget(this);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("background: %1;").arg(css("#363636")));
    titleLbl = makeLabel(titleBar);
    titleLbl->setAlignment(Qt::AlignCenter);
    // White 0.87 seen through the label's alpha of 0.7.
    titleLbl->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.61); background: transparent;"));
    contentCV = new QWidget(this);

    // Start section.
    startCTView = new QWidget(contentCV);
    startCTTitleView = new QWidget(startCTView);
    startCTTitleLbl = makeLabel(startCTTitleView);
    startCTTitleLbl->setText(localized("Start Recording Time"));
    startCTSwitch = new QPushButton(startCTTitleView);
    startCTTimerView = new QWidget(startCTView);
    startCTDescLbl = makeLabel(startCTTimerView, true);
    startCTDescLbl->setText(localized("When you set the start recording time, please do not quit Veltrin Zorvane."));
    startTIInputView = new TimerInputView(startCTTimerView);
    // The switch is an ordinary button without a checked state of its own, so the new state is the
    // opposite of the model's.
    connect(startCTSwitch, &QPushButton::clicked, this, [this] {
        resetPopViews();
        setStartControlOpened(!m_model.startControlOpened);
    });

    // Length section.
    durationCrontrolView = new QWidget(contentCV);
    durationCTTitleView = new QWidget(durationCrontrolView);
    durationCrontrolTitleLbl = makeLabel(durationCTTitleView);
    durationCrontrolSwitch = new QPushButton(durationCTTitleView);
    durationTimerView = new QWidget(durationCrontrolView);
    durationCrontrolDescLbl = makeLabel(durationTimerView, true);
    customBtn = new QPushButton(localized("Custom"), durationTimerView);
    min30Btn = new QPushButton(localized("30 mins"), durationTimerView);
    min60Btn = new QPushButton(localized("60 mins"), durationTimerView);
    connect(durationCrontrolSwitch, &QPushButton::clicked, this, [this] {
        resetPopViews();
        setDurationControlOpened(!m_model.durationControlOpened);
    });
    const std::pair<QPushButton *, unsigned> choices[] = {
        {customBtn, RecordTimerModel::Custom}, {min30Btn, RecordTimerModel::Min30}, {min60Btn, RecordTimerModel::Min60}};
    // The choice is copied into each button's lambda under a new name, because a structured
    // binding cannot be captured directly before C++20. The button's place in the list plays no
    // part here.
    for (auto [btn, type] : choices)
        connect(btn, &QPushButton::clicked, this, [this, type = type] {
            resetPopViews();
            setControlType(type);
        });
    customTimeView = new QWidget(durationCrontrolView);
    hourPopView = new BasePopView(customTimeView);
    minPopView = new BasePopView(customTimeView);
    secPopView = new BasePopView(customTimeView);
    hourPopView->setItems(unitList(23, "Hour", "Hours"));
    minPopView->setItems(unitList(59, "Min", "Mins"));
    secPopView->setItems(unitList(59, "Second", "Seconds"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The lists may take half of this height, at most 400: a free area of 700 gives (700 - 30) *
    // 0.5 = 335, one of 1050 gives 400. Without a screen the limit is 200.
    const qreal visible = screen ? screen->availableGeometry().height() - 30 : 400;
    for (BasePopView *pop : {hourPopView, minPopView, secPopView}) {
        pop->setMaxHeight(std::min<qreal>(visible * 0.5, 400));
        pop->loadViews();
    }
    hourPopView->hander = [](std::size_t) {};

    // Done.
    doneView = new QWidget(contentCV);
    doneBtn = new QPushButton(localized("Done"), doneView);
    doneBtn->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 4px; color: #FFFFFF;"
                                          " font: bold 14px 'Helvetica'; }")
                               .arg(css(kit::kKitStrongAccent)));
    connect(doneBtn, &QPushButton::clicked, this, [this] { doneAction(); });

    // Fixed geometry of the parts inside their sections.
    startCTTitleView->setGeometry(0, 0, kWidth, h.startTitle);
    startCTTitleLbl->setGeometry(20, 0, kWidth - 40, h.startTitle);
    startCTTimerView->setGeometry(0, h.startTitle, kWidth, h.startLower);
    startCTDescLbl->setGeometry(20, 0, kWidth - 40, 44);
    startTIInputView->move(20, 50);
    durationCTTitleView->setGeometry(0, 0, kWidth, h.durationTitle);
    durationCrontrolTitleLbl->setGeometry(20, 0, kWidth - 40, h.durationTitle);
    durationTimerView->setGeometry(0, h.durationTitle, kWidth, h.durationLower);
    durationCrontrolDescLbl->setGeometry(20, 0, kWidth - 40, 44);
    min30Btn->setGeometry(20, 54, 100, 28);
    min60Btn->setGeometry(130, 54, 100, 28);
    // Custom is the last button in its row, so it can grow to the right for a longer translation:
    // at least 100 wide, else the text plus 20.
    customBtn->setGeometry(240, 54, std::max(100, customBtn->fontMetrics().horizontalAdvance(customBtn->text()) + 20), 28);
    customTimeView->setGeometry(0, 0, kWidth, h.customRow);
    hourPopView->setGeometry(20, 8, 106, 28);
    minPopView->setGeometry(136, 8, 106, 28);
    secPopView->setGeometry(252, 8, 108, 28);
    doneView->resize(kWidth, h.bottom);
    doneBtn->setGeometry((kWidth - 120) / 2, 12, 120, 36);
    for (QPushButton *sw : {startCTSwitch, durationCrontrolSwitch})
        sw->setFocusPolicy(Qt::NoFocus);
    styleSwitch(startCTSwitch, false);
    styleSwitch(durationCrontrolSwitch, false);
    // Only the start switch is placed here, as its title stays the same. The length title gets its
    // text in setStartControlEnabed(), which places the other switch.
    placeSwitchAfter(startCTSwitch, startCTTitleLbl);
}

void RecordTimerWindow::styleSwitch(QPushButton *sw, bool on)
{
    sw->setText(on ? localized("ON") : localized("OFF"));
    sw->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 9px; color: white; font-size: 10px; }")
                          .arg(on ? css(kit::kKitStrongAccent) : css("#FFFFFF", 0.2)));
}

// Puts the switch 10 pixels after the end of the title's text, not of its label, which spans the
// row. The title needs its text and geometry before this call, and both widgets must share a
// parent for x to fit. In a row of 44 the switch sits at y = (44 - 18) / 2 = 13.
void RecordTimerWindow::placeSwitchAfter(QPushButton *sw, QLabel *title)
{
    const int x = title->x() + title->fontMetrics().horizontalAdvance(title->text()) + 10;
    sw->setGeometry(x, (title->height() - 18) / 2, 40, 18);
}

void RecordTimerWindow::setStartControlEnabed(bool offered)
{
    // The opened state is left as it was. While the section is not offered, startTI() still gives
    // -1, because the model asks for both flags.
    m_model.startControlEnabed = offered;
    // The second set of texts has keys of their own (ending in a blank) for the Audio tab's use.
    titleLbl->setText(localized(offered ? "Schedule Recording" : "Schedule Recording "));
    durationCrontrolTitleLbl->setText(localized(offered ? "Screen Recording Length" : "Schedule Recording "));
    durationCrontrolDescLbl->setText(localized(
        offered ? "The recording will stop automatically when it reaches the scheduled recording length."
                : "The recording will stop automatically when it reaches the scheduled recording length. "));
    setWindowTitle(QString());
    placeSwitchAfter(durationCrontrolSwitch, durationCrontrolTitleLbl);
    updateViews();
}

void RecordTimerWindow::setStartControlOpened(bool on)
{
    m_model.startControlOpened = on;
    styleSwitch(startCTSwitch, on);
    updateViews();
}

void RecordTimerWindow::setDurationControlOpened(bool on)
{
    m_model.durationControlOpened = on;
    styleSwitch(durationCrontrolSwitch, on);
    updateViews();
}

void RecordTimerWindow::setControlType(unsigned type)
{
    m_model.controlType = type;
    // The order must follow the ControlType values, since the loop index is compared with the
    // type. A type outside 0 to 2 leaves all three buttons unselected, and duration() then gives
    // -1.
    const QPushButton *byType[] = {customBtn, min30Btn, min60Btn};
    for (unsigned i = 0; i < 3; ++i) {
        const bool selected = i == type;
        const_cast<QPushButton *>(byType[i])->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 4px; border: %1px solid %2; background: %3; color: %4;"
                           " font: 13px 'Helvetica'; }")
                .arg(selected ? 1 : 0)
                .arg(css("#3B99FC"))
                .arg(selected ? css("#3B99FC", 0.1) : css("#FFFFFF", 0.1))
                .arg(selected ? css("#FFFFFF", 0.87) : css("#FFFFFF", 0.75)));
    }
    updateViews();
}

void RecordTimerWindow::setStartTI(std::int64_t seconds)
{
    startTIInputView->setSeconds(seconds);
}

std::int64_t RecordTimerWindow::startTI() const { return currentModel().startTI(); }

void RecordTimerWindow::setDuration(std::int64_t seconds)
{
    // The model splits and limits the seconds, and the drop-downs take over its indexes. With 5400
    // they show 1, 30 and 0, but duration() still gives 1800 while the 30 minute choice is
    // selected.
    m_model.setDuration(seconds);
    hourPopView->setIndexOfSelected(std::size_t(m_model.customIndexes[0]));
    minPopView->setIndexOfSelected(std::size_t(m_model.customIndexes[1]));
    secPopView->setIndexOfSelected(std::size_t(m_model.customIndexes[2]));
}

RecordTimerModel RecordTimerWindow::currentModel() const
{
    // The drop-downs and the time entry hold the user's picks; the model is read through them.
    RecordTimerModel m = m_model;
    m.customIndexes = {int(hourPopView->indexOfSelected()), int(minPopView->indexOfSelected()),
                       int(secPopView->indexOfSelected())};
    m.startSeconds = startTIInputView->seconds();
    return m;
}

std::int64_t RecordTimerWindow::duration() const { return currentModel().duration(); }

void RecordTimerWindow::setHanders(const QObject *owner, Hander hander, DisapperHander disapperHander)
{
    m_owner = owner;
    // Kept apart from m_owner, which turns null when the owner is destroyed. Null alone could not
    // tell a destroyed owner from handlers set without one, and those may still run.
    m_hasOwner = owner != nullptr;
    m_hander = std::move(hander);
    m_disapperHander = std::move(disapperHander);
}

void RecordTimerWindow::clearHanders(const QObject *owner)
{
    // A caller that cleans up late must not remove the handlers that another caller has set in the
    // meantime.
    if (m_owner == owner)
        setHanders(nullptr, nullptr, nullptr);
}

void RecordTimerWindow::resetPopViews()
{
    for (BasePopView *pop : {hourPopView, minPopView, secPopView})
        pop->reset();
}

void RecordTimerWindow::setIsVisible(bool visible)
{
    if (!visible)
        resetPopViews();
    // The first time, in the middle of the screen the user works on (else the window manager's corner).
    if (visible)
        kit::placeNewWindow(this, QCursor::pos());
    setVisible(visible);
}

void RecordTimerWindow::orderFront()
{
    raise();
    activateWindow();
}

void RecordTimerWindow::setLevel(int level)
{
    m_level = level;
    // Qt hides a visible window when its flags change, so the state is noted beforehand and the
    // window shown again afterwards. A hidden window stays hidden.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, level == 24);
    if (wasVisible)
        show();
}

void RecordTimerWindow::doneAction()
{
    resetPopViews();
    // Both values are read before the window is hidden and before any handler can change the
    // controls. With the start switched on at 08:30:00 and 60 minutes chosen they are 30600 and
    // 3600.
    const std::int64_t start = startTI();
    const std::int64_t length = duration();
    setIsVisible(false);
    // A handler whose owner is gone must not run: it would reach a window that no longer exists.
    if (m_hasOwner && !m_owner)
        setHanders(nullptr, nullptr, nullptr);
    // The handler runs from a copy, because it may itself call setHanders() or clearHanders(),
    // which would otherwise destroy the function while it is running.
    if (Hander run = m_hander)
        run(start, length);
}

void RecordTimerWindow::closeEvent(QCloseEvent *event)
{
    // Qt must not carry out the close itself: the window is shared and is shown again later.
    // Hiding through setIsVisible() also resets the drop-downs, as Done does.
    event->ignore();
    setIsVisible(false);
    if (m_hasOwner && !m_owner)
        setHanders(nullptr, nullptr, nullptr);
    if (DisapperHander run = m_disapperHander)
        run();
}

void RecordTimerWindow::updateViews()
{
    // Nothing can be laid out until the length section has been created.
    if (!durationCrontrolView)
        return;
    const auto &h = heights();
    // On a hidden window these calls only record what is to show, so the setters can be used
    // before the window is opened.
    startCTView->setVisible(m_model.startSectionShown());
    startCTTimerView->setVisible(m_model.startLowerShown());
    durationTimerView->setVisible(m_model.durationLowerShown());
    customTimeView->setVisible(m_model.customRowShown());
    customTimeView->move(0, h.durationTitle + (m_model.durationLowerShown() ? h.durationLower : 0));

    // The sections are stacked from these two heights, and windowHeight() adds up the same parts.
    // With the start section offered but closed and the length open at 30 minutes they are 44 and
    // 136, the content is 240 tall and the window 262.
    const int start = m_model.startHeight(h);
    const int length = m_model.durationHeight(h);
    const int top = RecordTimerModel::kTitleBarHeight;
    titleBar->setGeometry(0, 0, kWidth, top);
    titleLbl->setGeometry(80, 1, kWidth - 160, top - 2);
    contentCV->setGeometry(0, top, kWidth, start + length + h.bottom);
    startCTView->setGeometry(0, 0, kWidth, start);
    durationCrontrolView->setGeometry(0, start, kWidth, length);
    doneView->move(0, start + length);
    const int height = m_model.windowHeight(h);
    // The fixed size keeps the user from resizing the window, while each change of a section sets
    // it anew.
    setFixedSize(kWidth, height);
}

} // namespace zv
