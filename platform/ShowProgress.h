#pragma once

#include "platform/FormBase.h"
#include "platform/logic/WorkerJob.h"

#include <functional>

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

    /// Runs `work` on a thread of its own while the window thread goes on answering (user input waits). Work that
    /// lasts more than a moment shows this window over `owner` with `title`, the work's progress (a moving bar
    /// while its whole is unknown), `prompt` read every tenth of a second, and a working "取消" that asks the work
    /// to stop. Answers the work's result; `cancelled` is set when the work stopped at the cancel.
    static bool runWork(QWidget* owner, const QString& title, const WorkerJob::Work& work,
        const std::function<QString()>& prompt = {}, bool* cancelled = nullptr);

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
