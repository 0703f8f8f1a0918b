#pragma once
// SizeInputView: an integer field with increment and decrement buttons (the custom capture width and
// height of the screen-recording window). The face is black at alpha 0.2 with a corner radius of 4.
//
//   auto *width = new SizeInputView(panel);
//   width->setSize(1280);                                   // shown, not reported
//   width->setHander([](SizeInputView *view, int size) { ... clamp and setSize ... });
//
// The block runs after every step by a button and after every edit that ends (Return or leaving the
// field); the rules are those of SizeInputRules.h. A disabled button is drawn at alpha 0.5. Main
// thread only.
#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace zv {

class SizeInputView : public QWidget {
    Q_OBJECT
public:
    using Hander = std::function<void(SizeInputView *view, int size)>;

    explicit SizeInputView(QWidget *parent = nullptr);

    void setSize(int size);
    int size() const { return m_size; }
    void setAddEnable(bool enable);
    bool addEnable() const { return m_addEnable; }
    void setDecEnable(bool enable);
    bool decEnable() const { return m_decEnable; }
    void setHander(Hander hander) { m_hander = std::move(hander); }
    const Hander &hander() const { return m_hander; }

    void ascAction();
    void decAction();
    // End of an edit of the field: the typed text becomes the size and is reported.
    void textDidEndEditing();

    QWidget *contentCV() const { return m_contentCV; }
    QLineEdit *inputTF() const { return m_inputTF; }
    QAbstractButton *ascBtn() const { return m_ascBtn; }
    QAbstractButton *decBtn() const { return m_decBtn; }

    QSize sizeHint() const override { return {72, 26}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void report();
    void layoutParts();

    int m_size = 0;
    bool m_addEnable = true;
    bool m_decEnable = true;
    Hander m_hander;
    QWidget *m_contentCV = nullptr;
    QLineEdit *m_inputTF = nullptr;
    QAbstractButton *m_ascBtn = nullptr;
    QAbstractButton *m_decBtn = nullptr;
};

} // namespace zv
