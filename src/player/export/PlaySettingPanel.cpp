/*
 * Adds the volume and export controls to the player window's bottom bar and runs both exports. An
 * export checks the movie, pauses it if it is moving, asks for a path in a save dialog that
 * carries an options row, shows a progress sheet and ends in finishExport(), which shows an error
 * or reveals the file. A GIF export also locks the window through setConverting(). The volume
 * lives in m_volume, and applyVolume() copies it to the controls and the engine. Export and
 * estimate callbacks hold a QPointer, since they may come after the panel is gone.
 */
#include "player/export/PlaySettingPanel.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "player/FileReveal.h"
#include "player/PlayWindow.h"
#include "player/export/Mp4Export.h"
#include "player/gif/GifEstimate.h"
#include "player/gif/GifExport.h"
#include "player/gif/GifSizes.h"
#include "player/gif/VideoDecoder.h"
#include "ui/alerts/ExportProgressPanel.h"
#include "ui/base/KitImages.h"
#include "ui/controls/ProgressView.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>

namespace zv {

namespace {

// The chooser put in by setSaveChooser, shared by all panels. While it is empty, the exports fall
// back to dialogChooser.
PlaySettingPanel::SaveChooser &chooser()
{
    static PlaySettingPanel::SaveChooser chosen;
    return chosen;
}

void dialogChooser(QWidget *parent, const QString &title, const QString &name, const QString &filter, QWidget *accessory,
                   std::function<void(QString)> done)
{
    auto *dialog = new QFileDialog(parent, title, QString(), filter);
    // Qt's own dialog is needed here: the accessory is added to its grid layout, which a native
    // dialog would not show.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without the extension gets the offered one, so every export carries its type.
    dialog->setDefaultSuffix(QFileInfo(name).suffix());
    dialog->selectFile(name);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The accessory takes a new row under the dialog's existing ones, across all columns. If the
    // layout is not a grid, the dialog opens without it.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()); grid && accessory) {
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        accessory->show(); // it waits hidden with the window between exports
    }
    // The accessory has to leave the dialog in this handler: the dialog deletes itself on close
    // and would take its children along.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, parent, accessory, done = std::move(done)](int result) {
        if (accessory) {
            // Back to the window, hidden: kept for the next export and destroyed with the window.
            accessory->hide();
            accessory->setParent(parent);
        }
        const QStringList files = dialog->selectedFiles();
        // A cancelled dialog answers with an empty path, which the callers take as no export.
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    // Returns at once; the answer comes later through the finished handler.
    dialog->open();
}

QPushButton *exportButton(QWidget *parent, const QString &title)
{
    auto *button = new QPushButton(title, parent);
    QFont font = QFontDatabase::families().contains(QStringLiteral("Helvetica Neue"))
                     ? QFont(QStringLiteral("Helvetica Neue")) : QFont();
    font.setPixelSize(14);
    button->setFont(font);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #4D4D4D; border-radius: 6px; }"));
    button->resize(48, 26);
    return button;
}

} // namespace

void PlaySettingPanel::setSaveChooser(SaveChooser chosen) { chooser() = std::move(chosen); }

// The window is the panel's QObject parent: it owns the panel, and of() finds it among the
// window's children, or returns null if none was attached.
PlaySettingPanel *PlaySettingPanel::attach(PlayWindow *window) { return new PlaySettingPanel(window); }

PlaySettingPanel *PlaySettingPanel::of(const PlayWindow *window) { return window->findChild<PlaySettingPanel *>(); }

PlaySettingPanel::PlaySettingPanel(PlayWindow *window) : QObject(window), m_window(window), m_bar(window->settingCV())
{
    QWidget *bar = m_bar;
    // Black at half opacity with rounded corners, under everything else in the bar.
    m_settingBG = new QWidget(bar);
    m_settingBG->setAttribute(Qt::WA_StyledBackground);
    m_settingBG->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_settingBG->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 128); border-radius: 10px;"));
    m_settingBG->lower();
    m_exportToTitleLbl = new QLabel(localized("Export to"), bar);
    m_exportToTitleLbl->setStyleSheet(QStringLiteral("color: white;"));
    window->exportGIF = exportButton(bar, localized("GIF"));
    window->exportMP4 = exportButton(bar, localized("MP4"));
    connect(window->exportMP4, &QPushButton::clicked, this, [this] { exportMP4Action(); });
    connect(window->exportGIF, &QPushButton::clicked, this, [this] { exportGIFAction(); });

    // Sound starts on with the slider at 1.0; each new engine of the window is given the same level.
    m_volumeBtn = new QPushButton(bar);
    m_volumeBtn->setFlat(true);
    m_volumeBtn->setCheckable(true);
    m_volumeBtn->setFocusPolicy(Qt::NoFocus);
    // Its image alone shows the state; a checked button draws no pressed background.
    m_volumeBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_volumeBtn->setIconSize(QSize(20, 20));
    m_volumeBtn->resize(24, 24);
    connect(m_volumeBtn, &QPushButton::clicked, this, [this] { audioVolumeAction(); });
    m_volumePV = new ProgressView(bar);
    m_volumePV->resize(60, 20);
    m_volumePV->setEnabled(true);
    m_volumeBtn->setEnabled(true);
    m_volumePV->setValueHander([this](float value, ProgressViewState) { sliderMoved(value); });
    // The state is set before setAudioEnable, whose applyVolume call then fills the button, the
    // slider and the engine together. Both controls must exist by this point.
    m_volume.setSliderValue(1.0f);
    setAudioEnable(true);
    connect(window, &PlayWindow::playerChanged, this, [this] { applyVolume(); });

    // The bar lays itself out with the window: the buttons keep to its right edge.
    bar->installEventFilter(this);

    // This options row and the GIF one below belong to the window and wait hidden; the save dialog
    // borrows them, so a choice made for one export is still there for the next.
    m_compressView = new QWidget;
    m_compressView->setParent(window, Qt::Widget);
    m_compressView->hide();
    auto *compressRow = new QHBoxLayout(m_compressView);
    compressRow->addWidget(new QLabel(localized("Output Quality"), m_compressView));
    m_compressTypePop = new QComboBox(m_compressView);
    m_compressTypePop->addItems(Mp4Export::qualityTitles());
    m_compressTypePop->setCurrentIndex(0);
    compressRow->addWidget(m_compressTypePop);

    m_qualityCV = new QWidget(window);
    m_qualityCV->hide();
    m_qualityCV->setMinimumSize(440, 40);
    auto *title = new QLabel(localized("%@:").replace(QStringLiteral("%@"), localized("Quality")), m_qualityCV);
    title->setGeometry(10, 10, 70, 22);
    m_qualityPop = new QComboBox(m_qualityCV);
    m_qualityPop->setGeometry(80, 8, 130, 26);
    // The activated signal comes only from the user's choice, so refilling the list in
    // fillQualityPop does not start an estimate.
    connect(m_qualityPop, &QComboBox::activated, this, [this] { qualityAction(); });
    m_customCV = new QWidget(m_qualityCV);
    m_customCV->setGeometry(215, 8, 110, 26);
    m_qualityWidthLbl = new QLineEdit(m_customCV);
    m_qualityHeightLbl = new QLineEdit(m_customCV);
    m_qualityWidthLbl->setGeometry(0, 0, 50, 26);
    m_qualityHeightLbl->setGeometry(56, 0, 50, 26);
    // The textEdited signal is not sent by setText, so each field can rewrite the other without
    // the two handlers calling each other in a loop.
    connect(m_qualityWidthLbl, &QLineEdit::textEdited, this, [this] { widthEdited(); });
    connect(m_qualityHeightLbl, &QLineEdit::textEdited, this, [this] { heightEdited(); });
    connect(m_qualityWidthLbl, &QLineEdit::editingFinished, this, [this] { customEditingEnded(); });
    connect(m_qualityHeightLbl, &QLineEdit::editingFinished, this, [this] { customEditingEnded(); });
    m_customCV->hide();
    m_sizeAlertLbl = new QLabel(m_qualityCV);
    m_sizeAlertLbl->setGeometry(220, 10, 200, 22);
}

PlaySettingPanel::~PlaySettingPanel()
{
    m_bar->removeEventFilter(this);
    m_window->removeEventFilter(this);
}

bool PlaySettingPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the window only during a conversion, while the one on the bar stays for
    // layout.
    if (watched == m_window && m_converting) {
        // No closing and no minimizing while a GIF is made; the window's size is held fixed meanwhile.
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::WindowStateChange && m_window->isMinimized()) {
            m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
            return true;
        }
    }
    if (watched == m_bar && event->type() == QEvent::Resize)
        layoutBar();
    return QObject::eventFilter(watched, event);
}

void PlaySettingPanel::layoutBar()
{
    // Placed from the right edge inwards. In a bar 600 wide the GIF button starts at 532, the MP4
    // button at 476, and the label ends at 468.
    QWidget *bar = m_window->settingCV();
    m_settingBG->setGeometry(bar->rect());
    const int y = (bar->height() - 26) / 2;
    m_window->exportGIF->move(bar->width() - 20 - 48, y);
    m_window->exportMP4->move(m_window->exportGIF->x() - 8 - 48, y);
    m_exportToTitleLbl->adjustSize();
    m_exportToTitleLbl->move(m_window->exportMP4->x() - 8 - m_exportToTitleLbl->width(),
                             (bar->height() - m_exportToTitleLbl->height()) / 2);
    // The volume pair starts from the left: the button covers 12 to 36 and the slider 41 to 101.
    // placeVolume then moves both if the label comes too near.
    QRect button(12, (bar->height() - 24) / 2, 24, 24);
    QRect slider(button.x() + button.width() + 5, (bar->height() - 20) / 2, 60, 20);
    placeVolume(slider, button, m_exportToTitleLbl->x());
    m_volumeBtn->setGeometry(button);
    m_volumePV->setGeometry(slider);
}

void PlaySettingPanel::placeVolume(QRect &slider, QRect &button, int labelLeft)
{
    const int sliderRight = slider.x() + slider.width();
    // The slider keeps at least 10 clear of the label. With the label at 105, 101 + 10 is too far,
    // so the slider moves to 105 - 10 - 60 = 35 and the button to 35 - 5 - 24 = 6.
    if (sliderRight + 10 <= labelLeft)
        return;
    slider.moveLeft(labelLeft - 10 - slider.width());
    button.moveLeft(slider.x() - 5 - button.width());
}

void PlaySettingPanel::setAudioEnable(bool enable)
{
    m_volume.setAudioEnable(enable);
    applyVolume();
}

void PlaySettingPanel::sliderMoved(float value)
{
    m_volume.sliderMoved(value);
    applyVolume();
}

void PlaySettingPanel::audioVolumeAction()
{
    // Without an engine the length is passed as NaN, that is, as unknown.
    const double duration = m_window->player() ? m_window->player()->duration() : std::nan("");
    m_volume.audioVolumeAction(duration);
    applyVolume();
}

void PlaySettingPanel::applyVolume()
{
    m_volumePV->setCurrentValue(m_volume.sliderValue());
    m_volumeBtn->setChecked(m_volume.audioEnable());
    // The icon is drawn again only when its name changes, since this runs on each step of a slider
    // drag.
    if (m_volumeImage != m_volume.imageName()) {
        m_volumeImage = m_volume.imageName();
        m_volumeBtn->setIcon(QIcon(kit::kitPixmap(m_volumeImage, m_volumeBtn->iconSize(), m_volumeBtn->devicePixelRatioF())));
    }
    // With no engine yet only the controls change; the playerChanged connection brings the level
    // to the next one.
    if (MoviePlayer *player = m_window->player()) {
        player->setVolume(m_volume.playerVolume());
        player->setMuted(m_volume.playerMuted());
    }
}

bool PlaySettingPanel::isPlaying() const
{
    // The absolute value makes backward play count as playing too.
    return m_window->player() && std::fabs(m_window->player()->rate()) > 0.01;
}

bool PlaySettingPanel::longEnough() const
{
    const double duration = m_window->player() ? m_window->player()->duration() : 0;
    // Needs at least one whole second: 0.9 s is cut to 0 and refused, 1.0 s passes. An unknown
    // length, NaN or infinite, is refused as well.
    return std::isfinite(duration) && std::trunc(duration) > 0;
}

// Returns true when the caller must stop, because the action has been put off. It is then called
// again from its start, so its checks are repeated against the state at that time.
bool PlaySettingPanel::pausedToRetry(void (PlaySettingPanel::*action)())
{
    if (!isPlaying())
        return false;
    // Pause first and come back a frame later, once the player has stopped.
    m_window->playAction();
    Dispatch::after(1.0 / 30, this, [this, action] { (this->*action)(); });
    return true;
}

void PlaySettingPanel::exportMP4Action()
{
    // The pause test comes last because it acts on the player: a movie too short to export, or a
    // click during a conversion, must not pause playback.
    if (!longEnough() || m_converting || pausedToRetry(&PlaySettingPanel::exportMP4Action))
        return;
    const SaveChooser choose = chooser() ? chooser() : SaveChooser(dialogChooser);
    choose(m_window, localized("Export to MP4"), m_window->saveName() + QStringLiteral(".mp4"),
           QStringLiteral("MP4 (*.mp4 *.MP4)"), m_compressView, [self = QPointer(this)](const QString &path) {
               if (!self || path.isEmpty())
                   return;
               // The path arrives from inside the dialog's finished handler, so the progress sheet
               // is opened a little later and not from within it. The panel guards the delayed
               // call, which is why self is not tested again inside.
               Dispatch::after(0.1, self, [self, path] {
                   PlayWindow *w = self->m_window;
                   self->beginProgress(localized("Export to MP4"));
                   Mp4Export::start({w->fileURL(), w->audioURL(), path, QSizeF(w->videoSize()), w->fps(),
                                     unsigned(std::max(0, self->m_compressTypePop->currentIndex()))},
                                    [self](float p) {
                                        if (self && self->m_panel)
                                            self->m_panel->setProgress(p);
                                    },
                                    [self, path](const QString &, const MaybeError &error) {
                                        if (self)
                                            self->finishExport(path, error, 0.3);
                                    });
               });
           });
}

void PlaySettingPanel::fillQualityPop()
{
    // Refilled only when the video size changes, so the chosen entry and the typed size survive
    // from one export to the next. The count test makes sure that an empty list is filled the
    // first time.
    if (m_filledFor == m_window->videoSize() && m_qualityPop->count())
        return;
    m_filledFor = m_window->videoSize();
    m_qualityPop->clear();
    m_qualityPop->addItems(gif::itemsForVideoSize(m_filledFor));
    m_qualityWidthLbl->setText(QString::number(m_filledFor.width()));
    m_qualityHeightLbl->setText(QString::number(m_filledFor.height()));
}

QSize PlaySettingPanel::chosenGifSize() const
{
    const QSize presentation = m_window->player() ? m_window->player()->videoSize() : QSize();
    // The typed size is passed along with the chosen entry, and gif::chosenSize picks between
    // them. A field that holds no number reads as 0.
    return gif::chosenSize(m_qualityPop->currentText(),
                           QSize(m_qualityWidthLbl->text().toInt(), m_qualityHeightLbl->text().toInt()), presentation);
}

void PlaySettingPanel::updateGIFSize()
{
    // Visibility is asked relative to the row, because the row itself may still be hidden while
    // the dialog is not open. The custom fields end at 215 + 110 = 325, so the text moves to 330
    // to clear them.
    m_sizeAlertLbl->move(m_customCV->isVisibleTo(m_qualityCV) ? 330 : 220, m_sizeAlertLbl->y());
    const QSize size = chosenGifSize();
    // Estimates are kept by size, so going back to an earlier size shows its text at once. A
    // negative result is kept as well and shows as blank, without another try.
    if (const auto known = m_estimates.constFind(size); known != m_estimates.cend()) {
        m_sizeAlertLbl->setText(known.value() < 0 ? QString() : gif::estimateText(known.value()));
        return;
    }
    // A few frames are made at this size to learn it; the latest size asked for is the one shown.
    m_sizeAlertLbl->setText(localized("Estimating the size..."));
    // Numbers the requests so that a late answer cannot replace a newer one. If size A is request
    // 1 and size B is request 2, A's answer is stored but not shown, because 1 is no longer the
    // latest. B's answer calls updateGIFSize again, which now finds the value stored.
    const quint64 asked = ++m_estimateAsked;
    const float duration = VideoDecoder::decoderWithVideoPath(m_window->fileURL())->duration();
    gif::GifEstimate::start(m_window->fileURL(), size, gif::frameCount(duration),
                            [self = QPointer(this), size, asked](std::int64_t bytes) {
                                if (!self)
                                    return;
                                self->m_estimates.insert(size, bytes);
                                if (asked == self->m_estimateAsked)
                                    self->updateGIFSize();
                            });
}

void PlaySettingPanel::qualityAction()
{
    // The last entry of the list is the one for a typed size, so the two fields appear only for
    // it.
    m_customCV->setVisible(m_qualityPop->currentIndex() == m_qualityPop->count() - 1);
    updateGIFSize();
}

void PlaySettingPanel::widthEdited()
{
    const QSizeF video(m_window->videoSize());
    // A typed width is held to the video's own: 3000 becomes 1920 for a video 1920 wide. The
    // height is then worked out from this limited value, to keep the aspect.
    const float w = std::min(float(m_qualityWidthLbl->text().toInt()), float(video.width()));
    m_qualityWidthLbl->setText(QString::asprintf("%.0f", double(w)));
    m_qualityHeightLbl->setText(QString::asprintf("%.0f", std::nearbyint(w / video.width() * video.height()) + 1));
    updateGIFSize();
}

void PlaySettingPanel::heightEdited()
{
    const QSizeF video(m_window->videoSize());
    const float h = std::min(float(m_qualityHeightLbl->text().toInt()), float(video.height()));
    m_qualityWidthLbl->setText(QString::asprintf("%.0f", std::nearbyint(video.width() * h / video.height()) + 1));
    m_qualityHeightLbl->setText(QString::asprintf("%.0f", double(h)));
    updateGIFSize();
}

void PlaySettingPanel::customEditingEnded()
{
    const int w = m_qualityWidthLbl->text().toInt(), h = m_qualityHeightLbl->text().toInt();
    // Going through int and back tidies the text, so 0640 becomes 640. If either number is missing
    // or not positive, both fields return to the video's size, so no half-valid pair stays behind.
    if (w > 0 && h > 0) {
        m_qualityWidthLbl->setText(QString::number(w));
        m_qualityHeightLbl->setText(QString::number(h));
    } else {
        m_qualityWidthLbl->setText(QString::number(m_window->videoSize().width()));
        m_qualityHeightLbl->setText(QString::number(m_window->videoSize().height()));
    }
    updateGIFSize();
}

void PlaySettingPanel::exportGIFAction()
{
    if (!longEnough() || m_converting || pausedToRetry(&PlaySettingPanel::exportGIFAction))
        return;
    // The list is filled before the estimate, which reads the chosen entry from it. Both come
    // before the dialog opens, so the row already shows a size or the waiting text when it
    // appears.
    Dispatch::after(0.1, this, [self = QPointer(this)] {
        self->fillQualityPop();
        self->updateGIFSize();
        const SaveChooser choose = chooser() ? chooser() : SaveChooser(dialogChooser);
        choose(self->m_window, localized("Export to GIF"), self->m_window->saveName() + QStringLiteral(".gif"),
               QStringLiteral("GIF (*.gif)"), self->m_qualityCV, [self](const QString &path) {
                   if (!self || path.isEmpty())
                       return;
                   // Waits for the dialog's handler to return before the window is locked;
                   // processWithGIFUrl then checks again that no conversion is running.
                   Dispatch::after(0.2, self, [self, path] { self->processWithGIFUrl(path); });
               });
    });
}

// Calls must come in pairs, true and then false: the size limits are saved only on the way in, and
// the way out puts back whatever was saved last.
void PlaySettingPanel::setConverting(bool converting)
{
    m_converting = converting;
    m_window->setTransportEnabled(!converting);
    for (QWidget *control : {static_cast<QWidget *>(m_volumePV), static_cast<QWidget *>(m_volumeBtn),
                             static_cast<QWidget *>(m_window->exportGIF), static_cast<QWidget *>(m_window->exportMP4)})
        control->setEnabled(!converting);
    // Last: its timeline redraw sets the forward and backward buttons as the position allows.
    m_window->setIsProcessGif(converting);
    if (converting) {
        m_window->installEventFilter(this);
        // Read before setFixedSize, which overwrites both limits with the current size.
        m_minimumSize = m_window->minimumSize();
        m_maximumSize = m_window->maximumSize();
        m_window->setFixedSize(m_window->size());
    } else {
        m_window->removeEventFilter(this);
        m_window->setMinimumSize(m_minimumSize);
        m_window->setMaximumSize(m_maximumSize);
    }
}

void PlaySettingPanel::processWithGIFUrl(const QString &path)
{
    // Time has passed since exportGIFAction made this check, with a dialog open in between. A
    // second start would save the fixed size as the window's limits and so lose the real ones.
    if (m_converting)
        return;
    setConverting(true);
    beginProgress(localized("Process GIF..."));
    // The size is read here and not when the dialog opened, so it reflects what the user chose in
    // the dialog. The row is hidden again by now but keeps its values.
    GifExport::start(m_window->fileURL(), path, chosenGifSize(),
                     [self = QPointer(this)](float p) {
                         if (self && self->m_panel)
                             self->m_panel->setProgress(p);
                     },
                     [self = QPointer(this), path](const MaybeError &error) {
                         if (!self)
                             return;
                         // The window is unlocked before the result is handled, on failure as on
                         // success, so the controls work again whatever finishExport shows.
                         self->setConverting(false);
                         self->finishExport(path, error, 0.2);
                     });
}

void PlaySettingPanel::beginProgress(const QString &title)
{
    ExportProgressPanel *panel = ExportProgressPanel::panel();
    // Set before the sheet is shown, so that the close() in finishExport also frees the panel.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setTitleString(title);
    m_panel = panel;
    panel->beginSheetModalForWindow(m_window);
}

void PlaySettingPanel::finishExport(const QString &path, const MaybeError &error, double revealDelay)
{
    // The progress sheet goes first, so the error box does not open on top of another sheet of the
    // same window.
    if (m_panel) {
        m_panel->endSheet();
        m_panel->close();
    }
    // A failure is logged, signalled and shown, and the return keeps the file from being revealed.
    // An error without a text for the user gets a general one.
    if (error) {
        logFailure(*error);
        emit exportFailed(*error);
        const QString text = error->userText.isEmpty() ? localized("The exported file could not be written.")
                                                       : error->userText;
        auto *box = new QMessageBox(QMessageBox::Warning, localized("Export failed"), text, QMessageBox::Ok, m_window);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // The delay gives the sheet time to go before the file manager comes up. The panel guards the
    // call, so closing the window in the meantime cancels the reveal.
    Dispatch::after(revealDelay, this, [this, path] {
        emit revealed(path);
        showItemsInFileManager({path});
    });
}

} // namespace zv
