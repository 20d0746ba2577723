#pragma once

#include "platform/FormBase.h"

class QLabel;
class QProgressBar;
class QPushButton;

/**
 * The stay-on-top progress window: a title, a prompt, a bar and a cancel button that callers
 * enable when cancelling is allowed; their loops poll getIsCancel between steps.
 */
class TfrmShowProgress : public FormBase
{
    Q_OBJECT
public:
    explicit TfrmShowProgress(QWidget* owner = nullptr);
    ~TfrmShowProgress() override;

    bool getIsCancel() const { return gisCancel; }

    QLabel* STtitle = nullptr;
    QLabel* STprompt = nullptr;
    QProgressBar* PB_status = nullptr;
    QPushButton* Bcancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool gisCancel = false;
};
