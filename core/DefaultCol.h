#pragma once

#include "platform/FormBase.h"

#include <functional>

class QComboBox;
class QRadioButton;

/** "设置默认排序列": two sort columns of the customer lists, kept in "defaultsort.ini". */
class TFDefaultCol : public FormBase
{
    Q_OBJECT
public:
    explicit TFDefaultCol(QWidget* owner = nullptr);
    ~TFDefaultCol() override;

    QComboBox* CB_Sort1() const { return m_sort1; }
    QComboBox* CB_Sort2() const { return m_sort2; }
    /// Fills both lists with "无" followed by the titles.
    void setTitles(const QStringList& titles);
    /// How the field behind a title is found (the customer list's getColNamebyCap).
    void setFieldLookup(std::function<QString(const QString&)> lookup) { m_lookup = std::move(lookup); }
    /// Selects the stored columns and directions.
    void DOGetIni();

private:
    void saveClick();

    QComboBox* m_sort1 = nullptr;
    QComboBox* m_sort2 = nullptr;
    QRadioButton* m_asc1 = nullptr;
    QRadioButton* m_desc1 = nullptr;
    QRadioButton* m_asc2 = nullptr;
    QRadioButton* m_desc2 = nullptr;
    std::function<QString(const QString&)> m_lookup;
};
