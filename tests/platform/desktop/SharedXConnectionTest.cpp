// The desktop layer's shared X connection: every watch on it hears what it selected, listeners may leave
// (themselves or others) while an event is handed out, and the last holder may let go from inside a
// listener. The root window's workspace property is changed from a client of the test's own.
#include "platform/desktop/DesktopWatch.h"
#include "platform/x11/SharedXConnection.h"

#include "support/EventLoop.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zv;

namespace {

// Another client that writes the root window's _NET_CURRENT_DESKTOP, as a window manager does, and
// puts back what was there.
struct WorkspaceWriter {
    std::unique_ptr<XConnection> x = XConnection::open(nullptr);
    xcb_atom_t atom = x ? internAtom(x->get(), "_NET_CURRENT_DESKTOP", true) : xcb_atom_t(XCB_ATOM_NONE);
    std::vector<std::uint32_t> before = x ? propertyValues32(x->get(), x->root(), atom, XCB_ATOM_CARDINAL, 1)
                                          : std::vector<std::uint32_t>{};
    void show(std::uint32_t workspace)
    {
        xcb_change_property(x->get(), XCB_PROP_MODE_REPLACE, x->root(), atom, XCB_ATOM_CARDINAL, 32, 1, &workspace);
        xreply(xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr));
    }
    ~WorkspaceWriter()
    {
        if (!x)
            return;
        if (before.empty())
            xcb_delete_property(x->get(), x->root(), atom);
        else
            show(before.front());
        xcb_flush(x->get());
    }
};

} // namespace

TEST(SharedXConnection, WatchesShareItAndEachHearsTheWorkspaceChange)
{
    WorkspaceWriter writer;
    ASSERT_TRUE(writer.x);
    writer.show(0);
    auto first = std::make_unique<DesktopWatch>();
    auto second = std::make_unique<DesktopWatch>();
    const auto shared = SharedXConnection::shared();
    ASSERT_TRUE(shared);
    EXPECT_EQ(SharedXConnection::shared(), shared) << "a second user opens no connection of its own";

    int firstHeard = 0, secondHeard = 0;
    first->changed = [&] { ++firstHeard; };
    second->changed = [&] { ++secondHeard; };
    writer.show(2);
    ASSERT_TRUE(test::waitUntil([&] { return firstHeard == 1 && secondHeard == 1; }, 5));
    EXPECT_EQ(first->currentWorkspace(), 2u);
    EXPECT_EQ(second->currentWorkspace(), 2u);

    // One watch goes while it is told of a change; the other still hears this one and the next.
    first->changed = [&] {
        ++firstHeard;
        first.reset();
    };
    writer.show(3);
    ASSERT_TRUE(test::waitUntil([&] { return !first && secondHeard == 2; }, 5));
    writer.show(4);
    ASSERT_TRUE(test::waitUntil([&] { return secondHeard == 3; }, 5));
    EXPECT_EQ(second->currentWorkspace(), 4u);
}

TEST(SharedXConnection, ListenersLeaveWhileAnEventIsHandedOutAndTheLastHolderMayLetGo)
{
    WorkspaceWriter writer;
    ASSERT_TRUE(writer.x);
    auto shared = SharedXConnection::shared();
    ASSERT_TRUE(shared);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(shared->get(), shared->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(shared->get());

    int selfLeaving = 0, other = 0, last = 0;
    SharedXConnection::ListenerId selfId = 0, otherId = 0;
    SharedXConnection *raw = shared.get();
    // The first listener leaves and takes the second with it; the third drops the last holder.
    selfId = shared->listen([&](const xcb_generic_event_t &) {
        ++selfLeaving;
        raw->unlisten(selfId);
        raw->unlisten(otherId);
    });
    otherId = shared->listen([&](const xcb_generic_event_t &) { ++other; });
    shared->listen([&](const xcb_generic_event_t &) {
        ++last;
        shared.reset();
    });
    writer.show(5);
    writer.show(6);
    ASSERT_TRUE(test::waitUntil([&] { return last >= 1; }, 5));
    test::spin(0.3);
    EXPECT_EQ(selfLeaving, 1);
    EXPECT_EQ(other, 0);
    EXPECT_FALSE(shared);
}
