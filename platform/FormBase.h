#pragma once

#include "platform/logic/MessageService.h"

#include <QDialog>

#include <functional>

/**
 * Base of the program's windows: ShowModal() answering the modal result (OK 1, Cancel 2),
 * freed when closed unless kept, and the notice check each time a window is shown.
 */
class FormBase : public QDialog
{
    Q_OBJECT
public:
    explicit FormBase(QWidget* owner = nullptr);
    ~FormBase() override;
    FormBase(const FormBase&) = delete;
    FormBase& operator=(const FormBase&) = delete;

    /// Shows the window modally and answers its modal result.
    int ShowModal();
    /// Ends the modal run (or closes a modeless window) with this result.
    void setModalResult(int result);
    int modalResult() const { return m_modalResult; }

    /// Keeps the window alive when it is closed (the long-lived windows only hide).
    void setFreeOnClose(bool free);

    /// Runs each time any window of the program is shown (the calendar's notice check).
    static void setShowHook(std::function<void()> hook);

protected:
    /// Asked before the window closes by any way; false keeps it open.
    virtual bool canClose() { return true; }
    /// The result of closing by the close box or Escape.
    virtual int closeResult() const { return mrCancel; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void reject() override;

private:
    bool queryClose();
    /// Shrinks and moves the window, about to be shown the first time, into its screen's free area: no window opens
    /// beyond the screen.
    void keepOnScreen();

    int m_modalResult = mrNone;
    bool m_closeApproved = false;
    bool m_keptOnScreen = false;
};
