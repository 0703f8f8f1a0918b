#pragma once
// The prompt after saving: a sheet over the player window that says where the recording went and offers
// "Show in File Manager" (1000), "No prompt any more" (1001) and the link word "preferences" (1002).
//
//   auto *prompt = PromptAlertWindow::window();
//   prompt->setClickHandle([](int code) { ... });
//   prompt->beginSheetModalForWindow(playWindow, [](int) {});
//
// While it is shown the parent can be neither closed nor minimised nor resized; an answer gives those
// back, ends the sheet (the completion handler gets the code), calls clickHandle and frees the prompt.
// Main thread only.
#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

class PromptAlertWindow : public QDialog {
    Q_OBJECT
public:
    enum Code { OpenInFinder = 1000, NoPromptAnyMore = 1001, GoPreferences = 1002 };
    static constexpr int kWidth = 420;
    static constexpr int kMinHeight = 140;

    static PromptAlertWindow *window();

    void beginSheetModalForWindow(QWidget *parent, std::function<void(int)> completionHandler);
    void setMessageText(const QString &text);
    void setClickHandle(std::function<void(int)> handle) { m_clickHandle = std::move(handle); }

    void cancelAction() { answer(OpenInFinder); }
    void noPromptAction() { answer(NoPromptAnyMore); }
    void goPreferences() { answer(GoPreferences); }

    QWidget *sheetWindow() const { return m_sheetWindow; }
    QLabel *alertLbl() const { return m_alertLbl; }
    QLabel *descLbl() const { return m_descLbl; }
    QPushButton *cancelBtn() const { return m_cancelBtn; }
    QPushButton *noPromptBtn() const { return m_noPromptBtn; }

    // The prompt's height for a description whose bottom lies descBottom below the prompt's top: the
    // description keeps at least 50 points below it, and the prompt is never under 140 high.
    static int heightForDescriptionBottom(int descBottom);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PromptAlertWindow();
    void layoutContents();
    void placeOnParent();
    void answer(int code);

    QPointer<QWidget> m_sheetWindow;
    QSize m_parentMin, m_parentMax;
    std::function<void(int)> m_completion;
    std::function<void(int)> m_clickHandle;
    QLabel *m_iconIV = nullptr;
    QLabel *m_alertLbl = nullptr;
    QLabel *m_descLbl = nullptr;
    QPushButton *m_cancelBtn = nullptr;
    QPushButton *m_noPromptBtn = nullptr;
    bool m_answered = false;
};

} // namespace zv
