#pragma once

#include "platform/FormBase.h"

#include <QPointer>

/** The calendar window: lives from the start to the end of the program, hidden until asked for. */
class TFMySch : public FormBase
{
    Q_OBJECT
public:
    explicit TFMySch(QWidget* owner = nullptr);
    ~TFMySch() override;

    /// While set, no reminder pops up and the pending list is not rebuilt.
    void setDealing(bool aDealing) { m_dealing = aDealing; }
    bool isDealing() const { return m_dealing; }
    /// Brings the pending-reminder window back over the newest window.
    void reOpen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_dealing = false;
};

extern QPointer<TFMySch> FMySch;
