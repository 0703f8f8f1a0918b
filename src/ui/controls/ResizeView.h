#pragma once
// ResizeView: a plain view for window layouts; it draws exactly as a QWidget does.
#include <QWidget>

namespace zv {

class ResizeView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace zv
