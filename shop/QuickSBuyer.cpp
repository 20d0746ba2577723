#include "shop/QuickSBuyer.h"

#include "shop/ShopContext.h"
#include "shop/logic/QuickProviders.h"

#include <QHeaderView>
#include <QTableView>

TFQuickSBuyer::TFQuickSBuyer(QWidget* owner)
    : QuickPickForm(owner, QStringLiteral("TFQuickSBuyer"), QStringLiteral("快速选择供应商"),
        QStringLiteral("提示：输入供应商编号的一部分，或者供应商名称拼音简称的一部分，不能输入汉字。"
                       "只有一条记录时，按回车或下箭头移到列表，再按回车选择；按Esc键取消。"),
        QSize(480, 420))
{
    m_model = new QuickProvidersModel(ShopContext::db(), this);
    QString error;
    if (!m_model->load(&error))
        Msg::error(error);
    showModel(m_model);
    grid()->horizontalHeader()->setStretchLastSection(true);
}

TFQuickSBuyer::~TFQuickSBuyer() = default;

void TFQuickSBuyer::applyFilter(const QString& text)
{
    m_model->setFilter(text);
}

int TFQuickSBuyer::idAt(int row) const
{
    return m_model->providerIdAt(row);
}
