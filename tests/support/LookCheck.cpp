/*
 * Checks a window for text that is cut off or too faint to read. shownTexts walks the visible
 * widgets and hands each supported control to an add function, which works out where its text is
 * drawn and what room it has; checkLook compares those sizes and then samples the text's rectangle
 * in the screenshot. shootWindow has to run first and the layout must stay unchanged until
 * checkLook, because the rectangles are computed afresh from the live widgets and applied to the
 * older picture. textsSeen repeats the same walk without a picture, and foreignWords works on any
 * string alone.
 */
#include "support/LookCheck.h"

#include "support/EventLoop.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QWindow>

#include <cmath>

namespace zv::test {

namespace {

// One text as it is drawn: where (in the control's coordinates), in which font, and the room the
// control gives it (empty: not measured, the control scrolls, elides or sizes itself to its text).
struct ShownText {
    QWidget *control = nullptr;
    QString text;
    // An estimate made from font metrics and style rectangles; contrast is sampled here, so it
    // should hold the glyphs and little else.
    QRect drawn;
    // Compared with room in checkLook; the fit test is skipped when either of the two is empty.
    QSize needed;
    QRect room;
    bool inactive = false; // a disabled entry of an enabled control (a menu's item): no contrast asked
};

// Undoes the sRGB gamma of one 0 to 255 component, so that luminance can add components as linear
// light: 0 gives 0 and 255 gives 1.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The text as the eye sees it: "Save && &Quit", a tab and "Ctrl+Q" become "Save & Quit".
QString plainOf(const QString &text)
{
    // Mnemonic marks are drawn as an underline, "&&" as one "&"; a tab parts a menu text from its keys.
    QString out = text.section(QLatin1Char('\t'), 0, 0);
    // A doubled mark is parked as a control character first; otherwise the removal of single marks
    // would take both of its halves.
    out.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    out.remove(QLatin1Char('&'));
    out.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return out;
}

// The huge default width keeps a line from wrapping, so the result is its natural size; addLabel
// passes a real width together with TextWordWrap to get the wrapped height.
QSize lineSize(const QFont &font, const QString &text, int flags = 0, int width = 100000)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), flags, text).size();
}

void addLabel(QLabel *label, std::vector<ShownText> &out)
{
    if (label->text().isEmpty() || (!label->pixmap().isNull()))
        return;
    // contentsRect leaves out the frame but not the label's own margin, which is taken off here on
    // all four sides.
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    // AutoText is resolved with Qt's own guess, so that markup is laid out as a document and its
    // tags are not measured as text.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    ShownText shown{label, label->text(), {}, {}, room};
    if (rich) {
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(label->font());
        doc.setHtml(label->text());
        shown.text = doc.toPlainText();
        // The width must be set before the size is read, as it decides the line breaks; -1 means
        // no wrapping.
        doc.setTextWidth(label->wordWrap() ? room.width() : -1);
        // A wrapping label is given exactly its room's width, so it can only be reported for its
        // height.
        shown.needed = QSize(int(std::ceil(label->wordWrap() ? room.width() : doc.idealWidth())),
                             int(std::ceil(doc.size().height())));
    } else if (label->wordWrap()) {
        shown.needed = QSize(room.width(), lineSize(label->font(), shown.text, Qt::TextWordWrap, room.width()).height());
    } else {
        shown.needed = lineSize(label->font(), shown.text);
    }
    // The size is capped to the room before aligning, so a text that is too long still yields a
    // rectangle inside the label.
    shown.drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(), shown.needed.boundedTo(room.size()), room);
    out.push_back(shown);
}

void addButton(QAbstractButton *button, std::vector<ShownText> &out)
{
    // The stripped text is used for measuring, while the style option further down gets the raw
    // one with its marks.
    const QString text = plainOf(button->text());
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QFontMetrics metrics(button->font());
    const int textWidth = metrics.horizontalAdvance(text);
    // The icon's width plus a 4 px gap, so a 16 px icon takes 20 px from the text.
    const int iconPart = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    ShownText shown{button, text, {}, QSize(textWidth + iconPart, metrics.height()), {}};
    if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
        // The contents rectangle leaves out the indicator, whose colours would otherwise be
        // sampled along with the text.
        const auto element = qobject_cast<QCheckBox *>(button) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
        shown.room = button->style()->subElementRect(element, &option, button);
        shown.drawn = QRect(shown.room.x() + iconPart, shown.room.center().y() - metrics.height() / 2, textWidth, metrics.height());
    } else {
        shown.room = qobject_cast<QPushButton *>(button)
                         ? button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                         : button->rect();
        // Icon and text are centred as one block and the icon's share is then skipped. With the
        // centre at 100, a text of 60 and an icon part of 20, the block starts at 60 and the text
        // at 80.
        const int left = shown.room.center().x() - (textWidth + iconPart) / 2 + iconPart;
        shown.drawn = QRect(left, shown.room.center().y() - metrics.height() / 2, textWidth, metrics.height());
    }
    // Clipped to the room, so that sampling stays off the border and the neighbours when the text
    // is too wide.
    shown.drawn &= shown.room;
    out.push_back(shown);
}

void addField(QLineEdit *field, std::vector<ShownText> &out)
{
    // An empty field shows its placeholder, which is held to the same contrast as typed text.
    const QString text = field->text().isEmpty() ? field->placeholderText() : field->text();
    if (text.isEmpty() || field->echoMode() != QLineEdit::Normal)
        return;
    // An approximate inset that keeps the frame's colours out of the sample. The room is left
    // empty below because a field scrolls a long text.
    const QRect area = field->rect().adjusted(4, 2, -4, -2);
    const QSize size = lineSize(field->font(), text);
    ShownText shown{field, text, QStyle::alignedRect(field->layoutDirection(), field->alignment(), size.boundedTo(area.size()), area), size, {}};
    out.push_back(shown);
}

void addCombo(QComboBox *combo, std::vector<ShownText> &out)
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = text;
    // The style is asked for the edit field, so the arrow's part of the control does not count as
    // room for the text.
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QSize size = lineSize(combo->font(), text);
    const int iconPart = combo->itemIcon(combo->currentIndex()).isNull() ? 0 : combo->iconSize().width() + 4;
    ShownText shown{combo, text, {}, QSize(size.width() + iconPart, size.height()), field};
    shown.drawn = QRect(field.x() + iconPart, field.center().y() - size.height() / 2, size.width(), size.height()) & field;
    out.push_back(shown);
}

void addMenu(QMenu *menu, std::vector<ShownText> &out)
{
    for (QAction *action : menu->actions()) {
        const QString text = plainOf(action->text());
        if (!action->isVisible() || action->isSeparator() || text.isEmpty())
            continue;
        // The whole row: its check column and arrow are the only other marks in it.
        out.push_back({menu, text, menu->actionGeometry(action), {}, {}, !action->isEnabled()});
    }
}

void addRows(QAbstractItemView *view, std::vector<ShownText> &out)
{
    if (!view->model())
        return;
    const QModelIndex root = view->rootIndex();
    // Eight rows are enough of a sample and keep large models cheap; column 0 of the top level is
    // the part looked at.
    const int rows = std::min(view->model()->rowCount(root), 8);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = view->visualRect(index);
        if (text.isEmpty() || cell.isEmpty() || !view->viewport()->rect().intersects(cell))
            continue;
        // visualRect answers in viewport coordinates, whereas checkLook maps from the view itself,
        // so the cell is moved over by the viewport's offset.
        const QRect inView(view->viewport()->mapTo(view, cell.topLeft()), cell.size());
        out.push_back({view, text, inView & view->rect(), {}, {}});
    }
}

std::vector<ShownText> shownTexts(QWidget *window)
{
    std::vector<ShownText> out;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren leaves out the window itself, which matters when the window is a menu or a lone
    // label.
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        // Dialogs and popups owned by the window are its children too, but they have a top level
        // of their own and lie outside this window's coordinates.
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0 || w->window() != window)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w))
            addLabel(label, out);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            addButton(button, out);
        else if (auto *field = qobject_cast<QLineEdit *>(w))
            addField(field, out);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            addCombo(combo, out);
        else if (auto *menu = qobject_cast<QMenu *>(w))
            addMenu(menu, out);
        else if (auto *view = qobject_cast<QAbstractItemView *>(w))
            addRows(view, out);
    }
    return out;
}

QString controlName(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return name;
}

QString windowName(const QWidget *window)
{
    return window->windowTitle().isEmpty() ? controlName(window) : window->windowTitle();
}

} // namespace

std::ostream &operator<<(std::ostream &out, const LookFinding &f)
{
    return out << f.window.toStdString() << " / " << f.control.toStdString() << " \"" << f.text.toStdString()
               << "\": " << f.problem.toStdString();
}

// The order of the arguments does not matter, since the lighter colour is put on top. White and
// black give 1.05 / 0.05 = 21; equal colours give 1.
double contrastRatio(QRgb a, QRgb b)
{
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

QImage shootWindow(QWidget *window)
{
    if (!window->isVisible())
        window->show();
    // A window that is not yet exposed has nothing on the screen to grab. The wait gives up after
    // 10 seconds and the grab goes ahead regardless.
    waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10);
    spin(0.2);
    // The picture is taken from the screen, not from the widget, so a window lying above this one
    // would be in it. The pause after the repaint gives the display time to show the new contents.
    window->raise();
    window->repaint();
    spin(0.15);
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // The grab's position is taken relative to the screen it is asked of.
    const QRect frame = window->geometry().translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

std::vector<LookFinding> checkLook(QWidget *window, const QImage &shot)
{
    std::vector<LookFinding> findings;
    for (const ShownText &shown : shownTexts(window)) {
        auto report = [&](const QString &problem) {
            findings.push_back({windowName(window), controlName(shown.control), shown.text, problem});
        };
        // A pixel of width and two of height are allowed for rounding in the metrics: 181 px in a
        // room of 180 passes, 182 is reported. This comes before the enabled test, so disabled
        // controls are still checked for fit.
        if (!shown.room.isEmpty() && !shown.needed.isEmpty() &&
            (shown.needed.width() > shown.room.width() + 1 || shown.needed.height() > shown.room.height() + 2)) {
            report(QStringLiteral("cut off: %1x%2 px of text in %3x%4 px")
                       .arg(shown.needed.width()).arg(shown.needed.height()).arg(shown.room.width()).arg(shown.room.height()));
        }
        if (!shown.control->isEnabled() || shown.inactive)
            continue;
        // visibleRegion drops what parents clip away, such as the part of a control scrolled out
        // of its area.
        const QRect visible = shown.control->visibleRegion().boundingRect() & shown.drawn;
        // Window coordinates serve directly as pixel positions, so the shot must have one pixel
        // per window unit and start at the window's top left corner.
        const QRect inShot = QRect(shown.control->mapTo(window, visible.topLeft()), visible.size()) & shot.rect();
        if (inShot.width() < 2 || inShot.height() < 4)
            continue;
        // A text that another view lies over (a sheet over the window, say) is not read.
        const QWidget *top = window->childAt(inShot.center());
        // A child of the control, such as a list's viewport, counts as the control's own surface.
        // A null result means that no child lies there and the window itself is what shows.
        if (top && top != shown.control && !shown.control->isAncestorOf(top) &&
            !(top->testAttribute(Qt::WA_TransparentForMouseEvents) && top->isAncestorOf(shown.control)))
            continue;
        QHash<QRgb, int> counts;
        for (int y = inShot.top(); y <= inShot.bottom(); ++y)
            for (int x = inShot.left(); x <= inShot.right(); ++x)
                ++counts[shot.pixel(x, y) | 0xff000000u];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        // Antialiased edges are blends of the two colours, so the pixel with the highest contrast
        // stands for the text. If the rectangle holds a single colour, best stays 1 and the text
        // is reported as invisible.
        QRgb text = background;
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double ratio = contrastRatio(it.key(), background);
            if (ratio > best) {
                best = ratio;
                text = it.key();
            }
        }
        // Grey #777777 on white comes to about 4.48 and is reported, while black on white gives
        // 21.
        if (best < 4.5)
            report(QStringLiteral("contrast %1:1 (%2 on %3)")
                       .arg(best, 0, 'f', 2)
                       .arg(QColor(text).name(), QColor(background).name()));
    }
    return findings;
}

std::vector<QString> textsSeen(QWidget *window)
{
    std::vector<QString> out;
    for (const ShownText &shown : shownTexts(window))
        out.push_back(shown.text);
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    // Hidden widgets are included here, unlike in shownTexts, as a tool tip can be checked without
    // being shown.
    for (QWidget *w : widgets)
        if (!w->toolTip().isEmpty())
            out.push_back(w->toolTip());
    if (!window->windowTitle().isEmpty())
        out.push_back(window->windowTitle());
    return out;
}

QStringList foreignWords(const QString &text)
{
    // "Mac" also catches "MacBook"; "macOS" is caught whatever its case.
    const struct { const char *word; Qt::CaseSensitivity cs; } words[] = {
        {"Finder", Qt::CaseInsensitive}, {"Mac", Qt::CaseSensitive}, {"macOS", Qt::CaseInsensitive},
        {"⌘", Qt::CaseSensitive},        {"⌥", Qt::CaseSensitive},  {"⌃", Qt::CaseSensitive},
        {"download", Qt::CaseInsensitive}, {"System Preferences", Qt::CaseInsensitive},
    };
    QStringList found;
    // Hits come in the order of the table, one per entry however often it occurs: "MacOS" yields
    // both "Mac" and "macOS", "machine" neither.
    for (const auto &w : words)
        if (text.contains(QString::fromUtf8(w.word), w.cs))
            found << QString::fromUtf8(w.word);
    return found;
}

} // namespace zv::test
