// Every text the program shows speaks of this desktop: each English key of the string tables, as the
// sources hand it to localized() (directly, through a choice between two literals, or through a table of
// keys), is read from the source tree and checked against the words of another desktop: the Finder, a
// Mac, its modifier glyphs, its System Preferences, and downloads (nothing is downloaded here). The
// windows on the display are checked for the same words by the look test.
#include "support/LookCheck.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

struct Key {
    QString text;
    QString where; // file:line
};

QString unescaped(const QString &literal)
{
    QString out;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] == QLatin1Char('\\') && i + 1 < literal.size()) {
            const QChar c = literal[++i];
            out += c == QLatin1Char('n') ? QStringLiteral("\n") : c == QLatin1Char('t') ? QStringLiteral("\t") : QString(c);
        } else {
            out += literal[i];
        }
    }
    return out;
}

// The string literals of a piece of C++ source, in order.
QStringList literalsIn(const QString &code)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList out;
    for (auto m = literal.globalMatch(code); m.hasNext();)
        out << unescaped(m.next().captured(1));
    return out;
}

// The argument text of each localized(...) call, up to its closing parenthesis, with where the call is.
std::vector<std::pair<QString, qsizetype>> callArguments(const QString &code)
{
    std::vector<std::pair<QString, qsizetype>> out;
    static const QRegularExpression call(QStringLiteral(R"(\blocalized\s*\()"));
    for (auto m = call.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        qsizetype depth = 1, i = match.capturedEnd();
        bool inString = false;
        for (; i < code.size() && depth > 0; ++i) {
            const QChar c = code[i];
            if (inString) {
                if (c == QLatin1Char('\\'))
                    ++i;
                else if (c == QLatin1Char('"'))
                    inString = false;
            } else if (c == QLatin1Char('"')) {
                inString = true;
            } else if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')')) {
                --depth;
            }
        }
        out.emplace_back(code.mid(match.capturedEnd(), i - match.capturedEnd() - 1), match.capturedStart());
    }
    return out;
}

std::vector<Key> stringTableKeys()
{
    std::vector<Key> keys;
    QDirIterator files(QStringLiteral(ZV_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    static const QRegularExpression identifier(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(\[|$))"));
    while (files.hasNext()) {
        const QString path = files.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString code = QString::fromUtf8(f.readAll());
        const QString file = path.mid(QStringLiteral(ZV_SOURCE_DIR).size() + 1);
        QSet<QString> tables;
        for (const auto &[argument, at] : callArguments(code)) {
            const QString where = file + QLatin1Char(':') + QString::number(code.left(at).count(QLatin1Char('\n')) + 1);
            for (const QString &text : literalsIn(argument))
                keys.push_back({text, where});
            // localized(kRows[i]) and localized(row): the keys sit in a table or a variable of the file.
            if (const auto name = identifier.match(argument); name.hasMatch())
                tables.insert(name.captured(1));
        }
        for (const QString &table : tables) {
            const QRegularExpression definition(QStringLiteral(R"(\b%1\s*(\[[^\]]*\])?\s*=\s*\{?([^;]*);)").arg(table));
            for (auto m = definition.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                for (const QString &text : literalsIn(match.captured(2)))
                    keys.push_back({text, file + QStringLiteral(" (table ") + table + QLatin1Char(')')});
            }
        }
    }
    return keys;
}

TEST(Wording, NoTextSpeaksOfAnotherDesktop)
{
    const std::vector<Key> keys = stringTableKeys();
    ASSERT_FALSE(keys.empty());
    for (const Key &key : keys)
        EXPECT_TRUE(zv::test::foreignWords(key.text).isEmpty())
            << key.where.toStdString() << ": \"" << key.text.toStdString() << "\" says "
            << zv::test::foreignWords(key.text).join(QStringLiteral(", ")).toStdString();
    // Texts the windows show (straight, through a choice and through a table) are among those read.
    QSet<QString> texts;
    for (const Key &key : keys)
        texts.insert(key.text);
    for (const char *known : {"Show in File Manager", "needs setup", "System Sound & Microphone", "Export to GIF"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(known))) << known;
}

} // namespace
