#pragma once
// What a user reads in a window, checked on the screen: every visible text of a top-level widget (labels,
// buttons, check boxes, fields, drop-downs, menu entries, the rows of lists) is found with its font and
// the rectangle it is drawn in; its text and background colours are sampled from a screenshot of the
// display, and it is measured against its control.
//
//   const QImage shot = test::shootWindow(window);
//   for (const test::LookFinding &f : test::checkLook(window, shot)) ADD_FAILURE() << f;
//
// Contrast: in the text's rectangle the background is the most frequent colour and the text colour the
// pixel that differs from it most; their WCAG contrast ratio must be at least 4.5. Disabled controls are
// exempt (as WCAG has it). Fit: a line that is wider or taller than the room its control gives it, with
// the control's own font, is cut off on the screen.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

class QWidget;

namespace zv::test {

struct LookFinding {
    QString window;   // the top-level's title or class
    QString control;  // class and object name of the control
    QString text;
    QString problem;  // "contrast 2.9:1 (#ffffff on #3b99fc)", "cut off: 212 px of text in 180 px"
};
std::ostream &operator<<(std::ostream &out, const LookFinding &finding);

// The WCAG contrast ratio of two colours (1 ... 21).
double contrastRatio(QRgb a, QRgb b);

// The top-level widget as the X server shows it now (its frame excluded), after it painted.
QImage shootWindow(QWidget *window);

// Every finding about the visible texts of `window`, read from `shot` (shootWindow of it).
std::vector<LookFinding> checkLook(QWidget *window, const QImage &shot);

// The texts checkLook found, to check that a window was looked at at all (and which texts it has), with
// the tool tips and the window title.
std::vector<QString> textsSeen(QWidget *window);

// The words of another desktop in a text a user reads: the Finder, a Mac, its modifier glyphs (⌘ ⌥ ⌃),
// its System Preferences, downloads. Empty when there are none.
QStringList foreignWords(const QString &text);

} // namespace zv::test
