#pragma once

#include <QMainWindow>
#include <QPointer>

class QLabel;

/** The main window: the hub from which every part of the program is opened. */
class TFMainFrm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFMainFrm(QWidget* parent = nullptr);
    ~TFMainFrm() override;
    TFMainFrm(const TFMainFrm&) = delete;
    TFMainFrm& operator=(const TFMainFrm&) = delete;

    QString getUserName() const;
    /// Status panel 0, written by the phone link.
    void setStatusText(const QString& text);
    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_statusPanel0 = nullptr;
    QLabel* m_statusPanel1 = nullptr;
};

extern QPointer<TFMainFrm> FMainFrm;
