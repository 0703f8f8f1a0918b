// A window kept on every workspace carries the EWMH sticky state on the X server: written while it is
// unmapped, kept by Qt when the window is mapped, and taken away again, without touching the state
// atoms Qt writes itself (stays-on-top).
#include "platform/desktop/WorkspaceSticky.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace zv;

TEST(WorkspaceSticky, StateFollowsTheChoiceAcrossMapsAndKeepsQtsOwnAtoms)
{
    QWidget w(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w.resize(120, 80);
    EXPECT_FALSE(onAllWorkspaces(&w));

    setOnAllWorkspaces(&w, true);
    EXPECT_TRUE(onAllWorkspaces(&w));
    EXPECT_TRUE(x11StickyState(&w));

    w.show(); // Qt writes its stays-on-top state on map; sticky must survive it
    EXPECT_TRUE(x11StickyState(&w));

    w.hide();
    setOnAllWorkspaces(&w, false);
    EXPECT_FALSE(onAllWorkspaces(&w));
    EXPECT_FALSE(x11StickyState(&w));
    w.show();
    EXPECT_FALSE(x11StickyState(&w));

    // Shown: without a window manager to honour the request the state stays, but the choice is kept.
    setOnAllWorkspaces(&w, true);
    EXPECT_TRUE(onAllWorkspaces(&w));
    w.hide();
}

TEST(WorkspaceSticky, NoWidgetIsIgnored)
{
    setOnAllWorkspaces(nullptr, true);
    EXPECT_FALSE(onAllWorkspaces(nullptr));
}
