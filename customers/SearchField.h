#pragma once

#include "customers/logic/CustomerQueries.h"
#include "platform/FormBase.h"

#include <QList>
#include <QPointer>

class CheckedDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "自定义字段查询": narrows the customer list by the nine user-named fields, an age range by the birthday and the
 * end of the service period. "查询" hands the list's condition with these added back to the list (setWhereField)
 * and closes with OK.
 */
class TFSearchField : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchField(QWidget* owner = nullptr);
    ~TFSearchField() override;

    /// The condition the customer list built from its own inputs (kept for every instance).
    static void setGWhereOld(const QString& sqlwhere, const QVariantList& values = {});

    /// "查询".
    void queryClick();

    QList<QLabel*> lblMyField;
    QList<QLineEdit*> DB_MyField;
    QLineEdit* edtBegin = nullptr;
    QLineEdit* edtEnd = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QPushButton* BB_Query = nullptr;
    QPushButton* BB_Close = nullptr;
};

extern QPointer<TFSearchField> FSearchField;
