#pragma once
// The Video/Audio tab switch at the top of the main window: two titles laid out by their width, the
// second 10 points after the first, and an indicator in the accent colour under the chosen tab, which is
// shown at full strength while the other is dimmed. Only a click calls menuHander; selecting from code
// changes the look alone.
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

class SRMenuView : public QWidget {
    Q_OBJECT
public:
    explicit SRMenuView(QWidget *parent = nullptr);

    unsigned indexOfSelected() const { return m_index; }
    void setIndexOfSelected(unsigned index) { setIndexOfSelected(index, false); }
    // Any index other than 0 selects tab 1.
    void setIndexOfSelected(unsigned index, bool animated);

    std::function<void(unsigned index)> menuHander;

    // The clicked tab button (itemBtn01 or itemBtn02): select it with animation, then tell menuHander.
    void itemAction(QPushButton *sender);

    QWidget *item01 = nullptr;
    QWidget *item02 = nullptr;
    QLabel *titleLbl01 = nullptr;
    QLabel *titleLbl02 = nullptr;
    QPushButton *itemBtn01 = nullptr;
    QPushButton *itemBtn02 = nullptr;
    QWidget *indicatorView = nullptr;

    // The alpha a tab container was last given (1.0 chosen, 0.5 not).
    static double alphaOf(const QWidget *item);

private:
    void layoutItems();
    static void setAlpha(QWidget *item, double alpha, bool animated);
    unsigned m_index = 0;
};

} // namespace zv
