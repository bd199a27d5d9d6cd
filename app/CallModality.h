#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

// The window while a device call runs off its thread, as it was while such a call held
// its thread, but repainting: input to its widgets goes nowhere (its commands are
// refused by the frame), except the call's cancel, the status bar's button or Esc, when
// the call has one. The status bar tells what runs. A close asked meanwhile hides the
// window at once and closes it when the call has returned.
class CallModality : public QObject
{
    Q_OBJECT

public:
    // Adds its (hidden) widgets to the window's status bar, before its indicators.
    explicit CallModality(QMainWindow* window);
    ~CallModality() override;

    void Begin(const QString& progress, std::function<void()> cancel);
    void SetProgress(const QString& progress);
    // False when a close was put off meanwhile: it comes once the command has returned.
    [[nodiscard]] bool End();
    [[nodiscard]] bool Running() const { return m_running; }
    [[nodiscard]] bool ClosePending() const { return m_closeWhenDone; }

    // For the window's close: true when a call runs, and the close is put off until it
    // has returned (the window hides now, and the call is cancelled if it can be).
    [[nodiscard]] bool PutOffClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Cancel();
    [[nodiscard]] bool InWindow(const QObject* object) const;

    QMainWindow* m_window;
    QWidget* m_panel = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::function<void()> m_cancel;
    bool m_running = false;
    bool m_closeWhenDone = false;
};
