#pragma once

#include "platform/FormBase.h"

class QLabel;
class QProgressBar;
class QPushButton;

/**
 * The stay-on-top progress window: a title, a prompt, a bar and a cancel button that callers
 * enable when cancelling is allowed; their loops poll getIsCancel between steps. Its caption names the work
 * of the title line.
 */
class TfrmShowProgress : public FormBase
{
    Q_OBJECT
public:
    explicit TfrmShowProgress(QWidget* owner = nullptr);
    ~TfrmShowProgress() override;

    bool getIsCancel() const { return gisCancel; }
    /// The caption for a title line: the work it names, without "请稍候".
    static QString captionOf(const QString& title);

    QLabel* STtitle = nullptr;
    QLabel* STprompt = nullptr;
    QProgressBar* PB_status = nullptr;
    QPushButton* Bcancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool gisCancel = false;
};
