#pragma once

#include "platform/FormBase.h"

#include <QStringList>

class QListWidget;

/** "显示/隐藏列": the caller lists its grid's column titles, ticking the hidden ones; OK stores them in "temp.ini". */
class TFShowHideCol : public FormBase
{
    Q_OBJECT
public:
    explicit TFShowHideCol(QWidget* owner = nullptr);
    ~TFShowHideCol() override;

    QListWidget* CLB_Title() const { return m_list; }
    /// Fills the list with these titles, ticking those in `hidden`.
    void setTitles(const QStringList& titles, const QStringList& hidden);
    QStringList tickedTitles() const;

    /// The titles stored in "temp.ini" of the application folder.
    static QStringList readHiddenTitles(const QString& appPath);

private:
    void okClick();

    QListWidget* m_list = nullptr;
    bool m_changed = false;
};
