/*
 * Writes values to a file through one UserDefaults and reads them back through another, so nothing
 * can come from the first one's memory.
 */
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;

TEST(UserDefaults, ValuesKeepTheirTypesAcrossInstances)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.ini");
    {
        UserDefaults d(path);
        d.setObject("map", QVariantMap{{"b", true}, {"i", 3}, {"list", QStringList{"⌘", "1"}}});
        d.setBool("flag", true);
        EXPECT_TRUE(d.synchronize());
    }
    UserDefaults d(path);
    const QVariantMap m = d.object("map").toMap();
    // toBool would also accept a string, so the stored type itself is checked.
    EXPECT_EQ(m["b"].typeId(), QMetaType::Bool);
    EXPECT_EQ(m["i"].toInt(), 3);
    EXPECT_EQ(m["list"].toStringList(), (QStringList{"⌘", "1"}));
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_FALSE(d.boolForKey("absent"));
    // Setting an invalid QVariant removes the key.
    d.setObject("flag", QVariant());
    EXPECT_FALSE(d.contains("flag"));
}
