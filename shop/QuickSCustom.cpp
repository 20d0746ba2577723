/*
 * Supplies the customer rows for the shared quick pick window, leaving typing, keys and closing to
 * the base class.
 */
#include "shop/QuickSCustom.h"

#include "shop/ShopContext.h"
#include "shop/logic/QuickCustomers.h"

#include <QHeaderView>
#include <QTableView>

TFQuickSCustom::TFQuickSCustom(QWidget* owner)
    : QuickPickForm(owner, QStringLiteral("TFQuickSCustom"), QStringLiteral("快速选择客户"),
        QStringLiteral("提示：输入客户姓名或者单位名称的拼音简称，或者客户编号的一部分，"
                       "不能输入汉字。按下箭头或回车键移到列表，在列表中回车或双击选择客户。"),
        QSize(560, 460))
{
    m_model = new QuickCustomersModel(ShopContext::db(), this);
    QString error;
    if (!m_model->load(&error))
        Msg::error(error);
    // The model is loaded first so that showModel can select its first row; column 1 can be sized
    // only once the grid has the model.
    showModel(m_model);
    grid()->horizontalHeader()->resizeSection(1, 220);
}

TFQuickSCustom::~TFQuickSCustom() = default;

void TFQuickSCustom::applyFilter(const QString& text)
{
    m_model->setFilter(text);
}

int TFQuickSCustom::idAt(int row) const
{
    return m_model->customIdAt(row);
}
