#pragma once
// A label for text that may come from outside the program (device names, window titles, the names
// mirroring senders announce on the network): always shown as plain text. A QLabel left at
// Qt::AutoText would render a name that looks like HTML as rich text, which can also load local
// files through <img>. Every kit label that shows such text is a PlainLabel; never call setTextFormat
// on one. Links are not opened and the text is not selectable.
#include <QLabel>

namespace zv::kit {

class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    PlainLabel(const QString &text, QWidget *parent = nullptr);
};

} // namespace zv::kit
