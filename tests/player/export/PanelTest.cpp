// The bottom bar of the player window: the volume slider and mute button driving the engine, and the
// exports: pausing first, the save choice, the progress panel, revealing the result or reporting the
// failure, and the window held while a GIF is made.
#include "GifCheck.h"

#include "player/FakeMoviePlayer.h"
#include "player/PlayWindow.h"
#include "player/export/PlaySettingPanel.h"
#include "support/EventLoop.h"
#include "support/FileBytes.h"
#include "support/MediaFixtures.h"
#include "ui/controls/ProgressView.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using zv::test::FakeMoviePlayer;

namespace {

class ExportPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(test::makeClip(clip, {.size = {320, 180}, .fps = 30, .frames = 45}));
        PlayWindow::setEngineMaker([this] {
            auto engine = std::make_unique<FakeMoviePlayer>();
            engine->length = length;
            engine->size = QSize(320, 180);
            engines.push_back(engine.get());
            return engine;
        });
        PlaySettingPanel::setSaveChooser([this](QWidget *, const QString &title, const QString &name, const QString &,
                                                QWidget *, std::function<void(QString)> done) {
            asked.push_back(title + " " + name);
            done(answer);
        });
        window = PlayWindow::windowWithFile(clip);
        panel = PlaySettingPanel::of(window.get());
        ASSERT_TRUE(panel);
        QObject::connect(panel, &PlaySettingPanel::revealed, [this](const QString &p) { revealed << p; });
        QObject::connect(panel, &PlaySettingPanel::exportFailed, [this](const Error &) { ++failures; });
    }
    void TearDown() override
    {
        window.reset();
        test::spin(0.05);
        PlayWindow::setEngineMaker(nullptr);
        PlaySettingPanel::setSaveChooser(nullptr);
    }
    QByteArray clipBytes() const { return test::fileBytes(clip); }

    QTemporaryDir dir;
    QString clip = dir.filePath("rec.mp4");
    double length = 1.5;
    std::vector<FakeMoviePlayer *> engines;
    std::shared_ptr<PlayWindow> window;
    PlaySettingPanel *panel = nullptr;
    QStringList asked;
    QString answer;
    QStringList revealed;
    int failures = 0;
};

TEST_F(ExportPanelTest, Mp4PausesFirstThenExportsAndRevealsTheFile)
{
    engines.back()->setRate(1);
    answer = dir.filePath("out.mp4");
    panel->compressTypePop()->setCurrentIndex(1);
    window->exportMP4->click();
    EXPECT_EQ(engines.back()->rate(), 0.0);
    EXPECT_TRUE(asked.isEmpty()); // the save choice comes 1/30 s after the pause
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }, 5));
    EXPECT_EQ(asked.front(), "Export to MP4 " + window->saveName() + ".mp4");
    ASSERT_TRUE(test::waitUntil([&] { return panel->progressPanel(); }, 5));
    EXPECT_EQ(panel->progressPanel()->titleString(), "Export to MP4");
    ASSERT_TRUE(test::waitUntil([&] { return !revealed.isEmpty() || failures; }, 120));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(revealed, QStringList{answer});
    EXPECT_FALSE(panel->progressPanel() && panel->progressPanel()->isVisible());
    EXPECT_EQ(test::decodeFrameIndices(answer).size(), 45u);
}

TEST_F(ExportPanelTest, Mp4OntoTheRecordingIsReportedAndNothingIsRevealed)
{
    const QByteArray before = clipBytes();
    answer = clip;
    panel->compressTypePop()->setCurrentIndex(2);
    panel->exportMP4Action();
    ASSERT_TRUE(test::waitUntil([&] { return failures > 0; }, 30));
    test::spin(0.5);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_EQ(clipBytes(), before);
}

TEST_F(ExportPanelTest, ShortRecordingsAndCancelExportNothing)
{
    engines.back()->length = 0.9;
    panel->exportMP4Action();
    panel->exportGIFAction();
    test::spin(0.3);
    EXPECT_TRUE(asked.isEmpty());
    engines.back()->length = 1.5;
    answer.clear(); // cancelled
    panel->exportGIFAction();
    test::spin(0.5);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(panel->progressPanel());
}

// The save dialogs themselves: window-modal over the player, titled for their export, offering the
// default name with its extension, carrying their accessory, and giving a name typed without an
// extension the export's own.
TEST_F(ExportPanelTest, SaveDialogsOfferTheirNameTypeAndAccessory)
{
    PlaySettingPanel::setSaveChooser(nullptr);
    const struct { const char *title, *suffix; QWidget *accessoryItem; bool gif; } cases[] = {
        {"Export to MP4", "mp4", panel->compressTypePop(), false},
        {"Export to GIF", "gif", panel->qualityPop(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        if (c.gif)
            panel->exportGIFAction();
        else
            panel->exportMP4Action();
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = window->findChild<QFileDialog *>()) && dialog->isVisible(); }, 5));
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->defaultSuffix(), c.suffix);
        EXPECT_TRUE(dialog->isAncestorOf(c.accessoryItem));
        EXPECT_TRUE(c.accessoryItem->isVisible());
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), window->saveName() + "." + c.suffix);
        dialog->selectFile(dir.filePath("clip"));
        EXPECT_EQ(dialog->selectedFiles(), QStringList{dir.filePath(QStringLiteral("clip.") + c.suffix)});
        dialog->reject();
        ASSERT_TRUE(test::waitUntil([&] { return !window->findChild<QFileDialog *>(); }, 5));
        // The accessory is back with the window, for the next export and to go with it.
        EXPECT_TRUE(window->isAncestorOf(c.accessoryItem));
    }
    test::spin(0.3);
    EXPECT_FALSE(panel->progressPanel());
}

TEST_F(ExportPanelTest, GifHoldsTheWindowWhileItIsMadeAndCustomSizesKeepTheAspect)
{
    answer = dir.filePath("out.gif");
    panel->exportGIFAction();
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }, 5));
    // The size list was filled for the video; the custom fields keep its aspect and its bounds.
    EXPECT_EQ(panel->qualityPop()->itemText(1), QString::fromUtf8("285×160"));
    panel->qualityPop()->setCurrentIndex(panel->qualityPop()->count() - 1);
    panel->qualityAction();
    EXPECT_EQ(panel->sizeAlertLbl()->x(), 330);
    panel->qualityWidthLbl()->setText("5000");
    panel->widthEdited();
    EXPECT_EQ(panel->qualityWidthLbl()->text(), "320");
    EXPECT_EQ(panel->qualityHeightLbl()->text(), "181");
    panel->qualityHeightLbl()->clear();
    panel->customEditingEnded();
    EXPECT_EQ(panel->qualityWidthLbl()->text(), "320");
    EXPECT_EQ(panel->qualityHeightLbl()->text(), "180");
    panel->qualityWidthLbl()->setText("160");
    panel->widthEdited();
    EXPECT_EQ(panel->chosenGifSize(), QSize(160, 91));

    const QSize minimum = window->minimumSize();
    ASSERT_TRUE(test::waitUntil([&] { return window->isProcessGif(); }, 5));
    // Transport (in the window and on the Touch Bar), volume and exports are off; no closing, no resizing.
    for (QWidget *control : std::initializer_list<QWidget *>{window->playBtn(), window->prePlayBtn(), window->reseveBtn(),
                                                             panel->volumePV(), panel->volumeBtn(), window->exportMP4,
                                                             window->exportGIF})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_FALSE(window->touchBar().playEnabled);
    EXPECT_FALSE(window->touchBar().forwardEnabled);
    EXPECT_FALSE(window->touchBar().backwardEnabled);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->close()); // refused while converting
    ASSERT_TRUE(test::waitUntil([&] { return !revealed.isEmpty() || failures; }, 120));
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(window->isProcessGif());
    for (QWidget *control : std::initializer_list<QWidget *>{window->playBtn(), window->prePlayBtn(), panel->volumePV(),
                                                             panel->volumeBtn(), window->exportMP4, window->exportGIF})
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_TRUE(window->touchBar().playEnabled);
    EXPECT_TRUE(window->touchBar().forwardEnabled);
    // At the start of the movie backward stays off, as the timeline has it.
    EXPECT_FALSE(window->reseveBtn()->isEnabled());
    EXPECT_FALSE(window->touchBar().backwardEnabled);
    EXPECT_EQ(window->minimumSize(), minimum);
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const test::GifFile gif = test::readGif(answer);
    EXPECT_EQ(gif.frames.size(), 17u); // 1.5 s x 11 + 1
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_EQ(gif.frames[0].size(), QSize(160, 90));
}

// The estimate comes from frames made at the chosen size: said while it is found, then in sizes, and at
// once for a size asked for before.
TEST_F(ExportPanelTest, GifSizeEstimateIsFoundOncePerSize)
{
    panel->exportGIFAction();
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }, 5));
    EXPECT_EQ(panel->sizeAlertLbl()->text(), "Estimating the size...");
    ASSERT_TRUE(test::waitUntil([&] { return panel->sizeAlertLbl()->text().startsWith("About "); }, 60));
    const QString original = panel->sizeAlertLbl()->text();
    panel->qualityPop()->setCurrentIndex(1);
    panel->qualityAction();
    EXPECT_EQ(panel->sizeAlertLbl()->text(), "Estimating the size...");
    ASSERT_TRUE(test::waitUntil([&] { return panel->sizeAlertLbl()->text().startsWith("About "); }, 60));
    panel->qualityPop()->setCurrentIndex(0);
    panel->qualityAction();
    EXPECT_EQ(panel->sizeAlertLbl()->text(), original);
}

TEST_F(ExportPanelTest, VolumeSliderAndMuteButtonDriveTheEngine)
{
    FakeMoviePlayer *engine = engines.back();
    ProgressView *slider = panel->volumePV();
    QPushButton *button = panel->volumeBtn();
    auto expectState = [&](bool on, float value, float level) {
        EXPECT_EQ(panel->audioEnable(), on);
        EXPECT_EQ(button->isChecked(), on);
        EXPECT_EQ(panel->volumeImageName(), on ? "ic_sound_nor.pdf" : "ic_sound_none.pdf");
        EXPECT_FLOAT_EQ(slider->currentValue(), value);
        EXPECT_FLOAT_EQ(engine->level, level);
        EXPECT_EQ(engine->muted, !on);
    };
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    expectState(true, 1, 1);

    ASSERT_TRUE(slider->valueHander());
    slider->setCurrentValue(0.6f);
    slider->valueHander()(0.6f, ProgressViewState::MouseUp);
    expectState(true, 0.6f, 0.6f);
    button->click();
    expectState(false, 0, 0);
    EXPECT_FLOAT_EQ(panel->latestVolume(), 0.6f);
    button->click();
    expectState(true, 0.6f, 0.6f);

    // Dragging to 0 mutes; dragging up again unmutes at the new value.
    slider->setCurrentValue(0);
    slider->valueHander()(0, ProgressViewState::Dragged);
    expectState(false, 0, 0);
    slider->setCurrentValue(0.3f);
    slider->valueHander()(0.3f, ProgressViewState::Dragged);
    expectState(true, 0.3f, 0.3f);

    // A movie shorter than a second: the button silences it and leaves the slider where it is.
    engine->length = 0.9;
    button->click();
    expectState(false, 0.3f, 0.3f);
    EXPECT_TRUE(engine->muted);

    // A new engine for the window plays as the bar says.
    window->setFileURL(clip);
    ASSERT_NE(engines.back(), engine);
    engine = engines.back();
    expectState(false, 0.3f, 0.3f);

    // Closing clears the slider's handler.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(slider->valueHander());
}

// A long "Export to" pushes the slider and the mute button left: 10 points between slider and label,
// 5 between button and slider; a short one leaves them at the bar's left end.
TEST_F(ExportPanelTest, LongExportLabelPushesTheVolumeLeft)
{
    QLabel *label = panel->exportToTitleLbl();
    QWidget *slider = panel->volumePV();
    QWidget *button = panel->volumeBtn();
    panel->layoutBar();
    EXPECT_EQ(button->x(), 12);
    EXPECT_EQ(slider->x(), button->geometry().right() + 1 + 5);
    EXPECT_GT(label->x(), slider->geometry().right() + 1 + 10);

    label->setText(QString("Exporter vers ").repeated(12));
    panel->layoutBar();
    ASSERT_LT(label->x(), 12 + 24 + 5 + 60 + 10);
    EXPECT_EQ(label->geometry().right() + 1, window->exportMP4->x() - 8); // its right edge stays
    EXPECT_EQ(label->x() - (slider->x() + slider->width()), 10);
    EXPECT_EQ(slider->x() - (button->x() + button->width()), 5);
    EXPECT_EQ(slider->size(), QSize(60, 20));
    EXPECT_EQ(button->size(), QSize(24, 24));
}

} // namespace
