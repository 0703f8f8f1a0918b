/*
 * Checks the tables that link key codes, key names and X11 key symbols. A sweep over codes 0 to
 * 130 turns a code into its name and the name back into codes, and holds the symbol table to the
 * same set of named codes. The other tests pin single entries, among them names shared by two
 * keys, and the conversion of shifted characters to the unshifted ones on the same key.
 */
#include "engine/NSObject+Tools.h"
#include "engine/NSString+KeyCode.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace zv;
using Codes = QList<std::uint16_t>;

TEST(KeyNames, EveryNamedCodeComesBackFromItsName)
{
    // Of the 131 codes swept, 102 have a name and 29 give the placeholder. A key added to or
    // dropped from the name table within this range changes the count.
    int named = 0;
    for (int code = 0; code <= 130; ++code) {
        const QString name = keyStringFormKeyCode(std::uint16_t(code));
        if (name == "Unknown key") {
            // Name and symbol must be missing together: a code without a name has symbol 0, and
            // one with a name has a non-zero symbol.
            EXPECT_EQ(keySymForKeyCode(std::uint16_t(code)), 0u) << code;
            continue;
        }
        ++named;
        EXPECT_NE(keySymForKeyCode(std::uint16_t(code)), 0u) << code;
        // Code 52 is still counted and still needs a symbol; just its way back from the name is
        // left out.
        if (code != 52) {
            EXPECT_TRUE(keyCodesFormKeyString(name).contains(std::uint16_t(code))) << code;
        }
    }
    EXPECT_EQ(named, 102);
}

TEST(KeyNames, NamesOfSpecialCodes)
{
    EXPECT_EQ(keyStringFormKeyCode(116), "PGUP");
    EXPECT_EQ(keyStringFormKeyCode(126), "↑");
    EXPECT_EQ(keyStringFormKeyCode(22), "6");
    EXPECT_EQ(keyStringFormKeyCode(23), "5");
    EXPECT_EQ(keyStringFormKeyCode(10), "§");
    EXPECT_EQ(keyStringFormKeyCode(114), "?");
    // The last two values lie beyond the sweep above, so they cover lookups far outside the named
    // range.
    for (std::uint16_t unknown : {54, 56, 63, 66, 110, 127, 200, 65535})
        EXPECT_EQ(keyStringFormKeyCode(unknown), "Unknown key") << unknown;
}

TEST(KeyNames, CodesOfNamesKeepMainRowAndKeypadApart)
{
    // The lists are compared in order, so "1" must give 18 (main row) before 83 (keypad). No match
    // is an empty list rather than 0, because 0 is the code of "a". Names are case-sensitive:
    // "ENTER" finds two codes, "enter" none.
    struct Case {
        const char *name;
        Codes codes;
    } cases[] = {
        {"a", {0}},          {"F5", {96}},        {"PGUP", {116}},     {"↑", {126}},       {"CLEAR", {71}},
        {"*", {67}},         {"+", {69}},         {"§", {10}},         {"1", {18, 83}},    {"0", {29, 82}},
        {"5", {23, 87}},     {"=", {24, 81}},     {"-", {27, 78}},     {"/", {44, 75}},    {".", {47, 65}},
        {"⏎", {36, 76}},     {"ENTER", {36, 76}}, {"DELETE", {51, 117}}, {"⌫", {51, 117}}, {"SPACE", {49}},
        {"␣", {49}},         {" ", {49}},         {"ESCAPE", {53}},    {"⎋", {53}},        {"enter", {}},
        {"Unknown key", {}}, {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyCodesFormKeyString(QString::fromUtf8(c.name)), c.codes) << c.name;
    EXPECT_EQ(keyCodesFormKeyString(QString()), Codes{});
}

TEST(KeyNames, KeySymbolsOfMainRowAndKeypad)
{
    // Codes 18 and 83 share the name "1", and 51 and 117 share "DELETE", so the name cannot tell
    // them apart. The symbol can.
    EXPECT_EQ(keySymForKeyCode(18), std::uint32_t(XK_1));
    EXPECT_EQ(keySymForKeyCode(83), std::uint32_t(XK_KP_1));
    EXPECT_EQ(keySymForKeyCode(84), std::uint32_t(XK_KP_2));
    EXPECT_EQ(keySymForKeyCode(36), std::uint32_t(XK_Return));
    EXPECT_EQ(keySymForKeyCode(76), std::uint32_t(XK_KP_Enter));
    EXPECT_EQ(keySymForKeyCode(51), std::uint32_t(XK_BackSpace));
    EXPECT_EQ(keySymForKeyCode(117), std::uint32_t(XK_Delete));
    EXPECT_EQ(keySymForKeyCode(116), std::uint32_t(XK_Prior));
}

TEST(KeyNames, ShiftedCharactersAndTheirKeys)
{
    for (const char *shifted : {"A", "!", "±", "\"", "~", ">", "M"})
        EXPECT_TRUE(isUppercaseKeyCodeString(QString::fromUtf8(shifted))) << shifted;
    // "AB" is refused although both letters are capitals: the check is for a single shifted
    // character.
    for (const char *other : {"a", "1", "AB", "", "é"})
        EXPECT_FALSE(isUppercaseKeyCodeString(QString::fromUtf8(other))) << other;
    // Unlike the check above, the conversion takes longer text ("ABC" becomes "abc") and returns
    // characters that have no shifted form here, such as "1", unchanged.
    struct Case {
        const char *in, *out;
    } cases[] = {{"!", "1"}, {"^", "6"}, {"%", "5"}, {"±", "§"}, {"\"", "'"}, {"K", "k"},
                 {"<", ","}, {"~", "`"}, {"{", "["}, {"ABC", "abc"}, {"1", "1"}};
    for (const Case &c : cases)
        EXPECT_EQ(lowercaseKeyCodeString(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
