/*
 * Exercises delivery, removal and context lifetime on the shared default center, where each test
 * uses its own names and leaves no observer behind.
 */
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(NotificationCenter, DeliversByNameInOrderWithUserInfo)
{
    auto &center = NotificationCenter::defaultCenter();
    QStringList got;
    auto a = center.addObserver("n1", [&](const Notification &n) { got << "a" + n.userInfo["k"].toString(); });
    auto b = center.addObserver("n1", [&](const Notification &) { got << "b"; });
    auto c = center.addObserver("other", [&](const Notification &) { got << "c"; });
    center.post("n1", {{"k", "v"}});
    EXPECT_EQ(got, (QStringList{"av", "b"}));
    for (auto t : {a, b, c})
        center.removeObserver(t);
    center.post("n1");
    EXPECT_EQ(got.size(), 2u);
}

TEST(NotificationCenter, ObserverRemovedDuringPostOrByContextIsNotCalled)
{
    auto &center = NotificationCenter::defaultCenter();
    int second = 0;
    NotificationCenter::Token t2 = 0;
    // Captures t2 by reference because that observer is added only afterwards; the removal happens
    // during the post, before the second observer's turn.
    auto t1 = center.addObserver("n2", [&](const Notification &) { center.removeObserver(t2); });
    t2 = center.addObserver("n2", [&](const Notification &) { second++; });
    center.post("n2");
    EXPECT_EQ(second, 0);
    center.removeObserver(t1);

    auto *context = new QObject;
    int viaContext = 0;
    center.addObserver("n3", [&](const Notification &) { viaContext++; }, context);
    center.post("n3");
    // Deleting the context is the only removal this observer gets, so the count has to stay at 1.
    delete context;
    center.post("n3");
    EXPECT_EQ(viaContext, 1);
}
