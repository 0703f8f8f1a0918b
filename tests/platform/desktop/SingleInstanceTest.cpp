// The bus name that keeps one copy of the program per display: the same for one X server whatever its
// screen number, apart for other displays, and always a valid bus name.
#include "platform/desktop/SingleInstance.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(SingleInstance, OneBusNamePerDisplay)
{
    struct Row {
        const char *display;
        const char *name;
    };
    for (const Row &r : {Row{":0", "org.zorvane.Zorvane.Display_0"}, Row{":0.1", "org.zorvane.Zorvane.Display_0"},
                         Row{":99", "org.zorvane.Zorvane.Display_99"},
                         Row{"localhost:10.0", "org.zorvane.Zorvane.Display_localhost_10"},
                         Row{"wayland-0", "org.zorvane.Zorvane.Display_wayland_0"},
                         Row{"offscreen", "org.zorvane.Zorvane.Display_offscreen"},
                         Row{"", "org.zorvane.Zorvane.Display_none"}, Row{":", "org.zorvane.Zorvane.Display_none"}}) {
        SCOPED_TRACE(r.display);
        const QString name = zv::SingleInstance::busName(QString::fromLatin1(r.display));
        EXPECT_EQ(name, QString::fromLatin1(r.name));
        // Elements of letters, digits and "_", none beginning with a digit.
        EXPECT_TRUE(QRegularExpression("^([A-Za-z_][A-Za-z0-9_]*\\.)+[A-Za-z_][A-Za-z0-9_]*$").match(name).hasMatch());
    }
}
