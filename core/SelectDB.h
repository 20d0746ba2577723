#pragma once

#include "platform/FormBase.h"

#include <QPointer>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

/**
 * The database switching dialog "切换数据库": chooses another database file, tests it without touching the
 * open database, keeps the files used before ("ListDB.ini") and whether it opens at every start
 * ("ChangDBFlag.ini"). On OK the chosen file goes to the main window's switch command.
 */
class TFSelectDB : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectDB(QWidget* owner = nullptr);
    ~TFSelectDB() override;

    static const QString kListFile; // "ListDB.ini"
    static const QString kFlagFile; // "ChangDBFlag.ini"

    /// The history as read from "ListDB.ini" (unique lines).
    static QStringList readHistory(const QString& applicationPath);

    /// The "确定(&O)" command: checks the file and hands it over. True when accepted.
    bool confirm();
    QString chosenFile() const { return m_chosen; }
    QStringList history() const;

private:
    void browse();
    void deleteHistoryLine();
    void autoOpenClicked(bool checked);

    QLineEdit* E_FileName = nullptr;
    QPushButton* BB_Browse = nullptr;
    QListWidget* LB_DBList = nullptr;
    QCheckBox* chkAutoOpen = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Cancel = nullptr;
    QAction* N_DelList = nullptr;

    QString m_appPath;
    QStringList m_openedWith;
    QString m_chosen;
};

extern QPointer<TFSelectDB> FSelectDB;
