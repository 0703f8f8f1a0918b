// The quality ladder and the screen-recording permission probe.
#include <gtest/gtest.h>

#include "engine/QualityPlan.h"
#include "engine/ScreenRecordAccessable.h"
#include "support/EventLoop.h"

using namespace zv;

TEST(QualityPlan, LadderSizesAndBitRates)
{
    // One row of the table: the input, then the four results that vary. The first field only
    // labels a failure.
    struct Case {
        const char *what;
        QualityInput in;
        CapturePreset preset;
        QSize encode;
        long long bitRate;
        bool sizeKeys;
    };
    // Sets just the fields a display row varies; the others keep the defaults of QualityInput.
    auto display = [](int level, unsigned fps, QSize source) {
        QualityInput in;
        in.level = level;
        in.fps = fps;
        in.sourceSize = source;
        return in;
    };
    // The first offered size doubles as the source size, and with no sizes offered it stays an
    // invalid QSize. The frame rate is fixed at 25, which matters for the expected bit rates.
    auto camera = [](int level, std::vector<QSize> sizes, const char *transport, bool high = true) {
        QualityInput in;
        in.level = level;
        in.fps = 25;
        in.display = false;
        in.deviceSizes = sizes;
        in.sourceSize = sizes.empty() ? QSize() : sizes.front();
        in.transportType = QString::fromLatin1(transport);
        in.highQuality = high;
        return in;
    };
    // Every expected bit rate is width x height x frame rate x 0.3 of the encoded size, not of the
    // source: 1920 x 1080 at 30 fps gives 18662400, at 25 fps 15552000. Shrinking takes the
    // smaller of the two ratios: 3000 x 2000 in 1920 x 1080 has 0.64 and 0.54, so 0.54 gives 1620
    // x 1080. For the portrait 1080 x 2400 the box is 1080 x 1920, and 0.8 gives 864 x 1920. In
    // the camera rows the encoded size stays the source size and only the preset and the size keys
    // vary.
    const Case cases[] = {
        {"1080P display at 30 fps", display(1, 30, {1920, 1080}), CapturePreset::P1920x1080, {1920, 1080}, 18662400, true},
        {"1080P display at 25 fps", display(1, 25, {1920, 1080}), CapturePreset::P1920x1080, {1920, 1080}, 15552000, true},
        {"4K of a 4096x2160 source at 25 fps", display(0, 25, {4096, 2160}), CapturePreset::High, {4096, 2160}, 66355200, true},
        {"720P of a 1280x720 display at 30 fps", display(2, 30, {1280, 720}), CapturePreset::P1280x720, {1280, 720}, 8294400, true},
        // A region keeps its aspect inside the box and is never enlarged; sizes become even.
        {"wide small region", display(1, 30, {800, 300}), CapturePreset::P1920x1080, {800, 300}, 2160000, true},
        {"4K box never enlarges", display(0, 25, {200, 100}), CapturePreset::High, {200, 100}, 150000, true},
        {"large region shrinks into the box", display(1, 30, {3000, 2000}), CapturePreset::P1920x1080, {1620, 1080}, 15746400, true},
        {"odd crop becomes even", display(1, 30, {1919, 1080}), CapturePreset::P1920x1080, {1918, 1080}, 18642960, true},
        {"portrait region turns the box", display(1, 30, {1080, 2400}), CapturePreset::P1920x1080, {864, 1920}, 14929920, true},
        {"square region turns the box", display(1, 30, {2000, 2000}), CapturePreset::P1920x1080, {1080, 1080}, 10497600, true},
        // Cameras: the first offered size of the 720P ladder; USB cameras keep their own size.
        {"720P USB camera offering 640x480", camera(2, {{640, 480}, {320, 240}}, "usb "), CapturePreset::P640x480, {640, 480}, 2304000, false},
        {"720P camera offering nothing of the ladder", camera(2, {{800, 600}}, "usb "), CapturePreset::Low, {800, 600}, 3600000, false},
        {"1080P camera without 1920x1080", camera(1, {{1280, 720}}, "usb "), CapturePreset::High, {1280, 720}, 6912000, false},
        {"built-in camera gets size keys", camera(1, {{1280, 720}}, "bltn"), CapturePreset::High, {1280, 720}, 6912000, true},
        {"older machine, USB camera", camera(1, {{1920, 1080}}, "usb ", false), CapturePreset::P640x480, {1920, 1080}, 15552000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QualityPlan plan = planQuality(c.in);
        EXPECT_EQ(plan.preset, c.preset);
        EXPECT_EQ(plan.encodeSize, c.encode);
        EXPECT_EQ(plan.bitRate, c.bitRate);
        EXPECT_EQ(plan.sizeKeys, c.sizeKeys);
        // The same for each row, whether it runs at 25 or 30 fps.
        EXPECT_EQ(plan.maxKeyFrameInterval, 30);
    }
}

TEST(QualityPlan, ModelNameTest)
{
    // The second field is the setting passed in. Macmini8,1 appears with both values: false stays
    // false and true stays true, so for this model the given setting is kept, while MacBookPro15,1
    // turns false into true. An empty name gives true as well.
    struct Case {
        const char *name;
        bool current, expected;
    } cases[] = {
        {"MacBookPro15,1", false, true}, {"Macmini8,1", false, false}, {"MacBook10,1", false, true},
        {"iMacPro1,1", false, false},    {"MacBookAir7,2", false, false}, {"macbookair7,2", false, false},
        {"", false, true},               {"ADP3,2", false, true},        {"Macmini8,1", true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(useHignQualityFor(QString::fromLatin1(c.name), c.current), c.expected) << c.name;
}

TEST(ScreenRecordAccessable, FirstQuestionProbesAndEveryWaitingCallerGetsTheAnswer)
{
    // The answer outlives a single test, so it is forgotten first; otherwise the first question
    // could be answered at once and the empty check below would fail.
    ScreenRecordAccessable::resetForTesting();
    std::vector<bool> answers;
    ScreenRecordAccessable::checkAccessableForScreenRecordWithComplention([&](bool ok) { answers.push_back(ok); });
    // Asked again while the probe runs: no NO at once, the real answer later.
    ScreenRecordAccessable::checkAccessableForScreenRecordWithComplention([&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 2; }, 10));
    // The outcome depends on the machine, so the callers are compared with each other first and
    // with the environment only at the end.
    const bool first = answers[0];
    EXPECT_EQ(answers[1], first);
    // Remembered: answered at once on the calling thread.
    ScreenRecordAccessable::checkAccessableForScreenRecordWithComplention([&](bool ok) { answers.push_back(ok); });
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], first);
    // Gives a repeated answer time to arrive: three questions must leave three answers.
    test::spin(0.1);
    EXPECT_EQ(answers.size(), 3u);
    // The test environment has a readable display unless the test runs without one.
    EXPECT_EQ(first, !qgetenv("DISPLAY").isEmpty());
}

TEST(ScreenRecordAccessable, NoDisplayIsRefusedWithTheReason)
{
    ScreenRecordAccessable::resetForTesting();
    // The probe answers later, from the event loop, so the changed variable has to stay in place
    // until the answer is in, and is put back before the checks.
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4077");
    int calls = 0;
    // Starts as the opposite of the expected answer, so the check fails if the callback does not
    // set it.
    bool answer = true;
    ScreenRecordAccessable::checkAccessableForScreenRecordWithComplention([&](bool ok) { ++calls; answer = ok; });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }, 10));
    qputenv("DISPLAY", saved);
    EXPECT_FALSE(answer);
    ASSERT_TRUE(ScreenRecordAccessable::refusal());
    EXPECT_EQ(ScreenRecordAccessable::refusal()->domain, QStringLiteral("Capture"));
    // Drops the remembered refusal, which belongs to the replaced display, so that a later
    // question probes again.
    ScreenRecordAccessable::resetForTesting();
}
