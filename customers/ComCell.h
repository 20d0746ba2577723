#pragma once

#include "platform/FormBase.h"

#include <QStringList>

class QComboBox;
class QListWidget;

/**
 * "合并单元格": the sheet columns to merge (checked in the list) and the one of them that gets the merged text.
 */
class TFComCell : public FormBase
{
    Q_OBJECT
public:
    explicit TFComCell(const QStringList& titles, QWidget* owner = nullptr);
    ~TFComCell() override;

    /// Checks or unchecks a title; a checked title can be the target.
    void setChecked(const QString& title, bool checked);
    /// The checked titles in the list's order.
    QStringList checkedTitles() const;
    /// Chooses the target among the checked titles; false when it is not checked.
    bool setTarget(const QString& title);
    QString target() const;
    /// "确定(&O)": false when no target is chosen (the message was shown).
    bool okClick();

private:
    void syncTargets();

    QListWidget* m_list = nullptr;
    QComboBox* m_target = nullptr;
};
