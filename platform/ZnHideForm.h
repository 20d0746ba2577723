#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QTimer;
class QWidget;

/**
 * Docks its form at the top, left or right screen edge when the form is dragged near it, slides a
 * docked form out of sight (a few pixels stay) when the mouse leaves it and back when it enters.
 */
class TZnHideForm : public QObject
{
    Q_OBJECT
public:
    enum TDockPos { dpNone, dpTop, dpLeft, dpRight };
    Q_ENUM(TDockPos)

    /// Serves the nearest window in the owner chain; without one it shows "未找到主窗体" and docks nothing.
    explicit TZnHideForm(QObject* owner);
    ~TZnHideForm() override;

    TDockPos DockPos() const { return FDockPos; }
    bool isHidden() const { return FIsHide; }
    bool AutoDock() const { return FAutoDock; }
    void setAutoDock(bool value);
    bool AlwaysTop() const { return FAlwaysTop; }
    void setAlwaysTop(bool value);
    int EdgeSpace() const { return FEdgeSpace; }
    /// 1 to 50; otherwise shows "请填写1-50以内的数字", keeps the value it had and answers false.
    bool setEdgeSpace(int value);
    int ValidSpace() const { return FValidSpace; }
    /// 5 to 50; otherwise shows "请填写5-50以内的数字", keeps the value it had and answers false.
    bool setValidSpace(int value);
    QWidget* mainForm() const { return FMainForm; }
    int idleSeconds() const { return FIdle; }

    /// The rule for a move: the proposed frame `r` after the last one `last`, snapped to an edge when near it.
    QRect snap(const QRect& r, const QRect& last) const;
    /// The dock position of a frame on the screen.
    TDockPos dockPosOf(const QRect& r) const;

signals:
    void DockEvent(TZnHideForm::TDockPos pos);
    void OnHideForm(TZnHideForm::TDockPos pos);
    void OnShowForm(TZnHideForm::TDockPos pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect screenRect() const;
    void formMoved();
    void mouseLeft();
    void mouseEntered();
    void moveForm(const QPoint& topLeft);

    QTimer* FTimer = nullptr;
    int FIdle = 0;
    bool FIsHide = false;
    TDockPos FDockPos = dpNone;
    bool FAlwaysTop = false;
    bool FAutoDock = false;
    int FEdgeSpace = 3;
    int FValidSpace = 10;
    QPointer<QWidget> FMainForm;
    QRect FFormRect;
    QPoint m_ownMove {-1, -1};
    bool m_hasOwnMove = false;
};
