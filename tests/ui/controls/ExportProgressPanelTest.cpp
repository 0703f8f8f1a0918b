// The progress panel's title and bar for any progress value.
#include <QProgressBar>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ui/alerts/ExportProgressPanel.h"
#include "ui/base/PlainLabel.h"

using namespace zv;

TEST(ExportProgressPanel, TitleAndBarForAnyProgress)
{
    std::unique_ptr<ExportProgressPanel> panel(ExportProgressPanel::panel());
    EXPECT_EQ(panel->progress(), 0.0f); // a new panel shows 0
    EXPECT_EQ(panel->progressIndicator()->value(), 0);
    panel->setTitleString("Process Video...");
    EXPECT_EQ(panel->titleLbl()->text(), "Process Video...(0%)");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float progress;
        const char *title;
        int bar;
    } cases[] = {
        {0.5f, "Process Video...(50%)", 500}, {0.42f, "Process Video...(42%)", 420},
        {1.7f, "Process Video...(100%)", 1000}, {-0.2f, "Process Video...(0%)", 0},
        {0.004f, "Process Video...(0%)", 4}, {0.996f, "Process Video...(100%)", 996},
        {nan, "Process Video...(0%)", 0}, {std::numeric_limits<float>::infinity(), "Process Video...(100%)", 1000},
    };
    for (const Case &c : cases) {
        panel->setProgress(c.progress);
        EXPECT_EQ(panel->titleLbl()->text(), c.title) << c.progress;
        EXPECT_EQ(panel->progressIndicator()->value(), c.bar) << c.progress;
        EXPECT_GE(panel->progress(), 0.0f);
        EXPECT_LE(panel->progress(), 1.0f);
    }
    // A new title keeps the progress.
    panel->setProgress(0.25f);
    panel->setTitleString("Export to MP4");
    EXPECT_EQ(panel->titleLbl()->text(), "Export to MP4(25%)");
    EXPECT_EQ(panel->titleString(), "Export to MP4");
}
