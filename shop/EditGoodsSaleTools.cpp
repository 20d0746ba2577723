// The sale entry's "小工具": a waybill, a contact record of the customer and a thank-you message.
#include "platform/DataGrid.h"
#include "platform/NotProvided.h"
#include "platform/logic/Database.h"
#include "shop/EditGoodsSale.h"
#include "shop/PrintExpress.h"
#include "shop/ShopContext.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/Waybill.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>

namespace {

// One set of tools shared by all sale windows. The local static is constructed on first use, so
// setTools can be called before a window exists.
TFEditGoodsSale::Tools& tools()
{
    static TFEditGoodsSale::Tools registered;
    return registered;
}

} // namespace

// Replaces the whole set, so a tool left empty here is no longer registered, even if an earlier
// call gave it.
void TFEditGoodsSale::setTools(Tools given)
{
    tools() = std::move(given);
}

// The marks are taken from the tools registered at this moment, so setTools has to run earlier for
// the entries to be enabled. The waybill entry needs no registered tool and gets no mark.
void TFEditGoodsSale::connectTools()
{
    auto* menu = new QMenu(BB_Tools);
    QAction* waybill = menu->addAction(QStringLiteral("打印快递单"), this, &TFEditGoodsSale::waybillClick);
    waybill->setObjectName(QStringLiteral("N_PrintExpress"));
    QAction* followUp = menu->addAction(QStringLiteral("跟踪提醒"), this, &TFEditGoodsSale::followUpClick);
    followUp->setObjectName(QStringLiteral("N_FollowUp"));
    NotProvided::mark(followUp, bool(tools().followUp));
    QAction* message = menu->addAction(QStringLiteral("发短信"), this, &TFEditGoodsSale::messageClick);
    message->setObjectName(QStringLiteral("N_Sms"));
    NotProvided::mark(message, bool(tools().message));
    // The menu opens under the button.
    BB_Tools->setMenu(menu);
    NotProvided::mark(BB_Tools, true);
}

void TFEditGoodsSale::followUpClick()
{
    if (!m_customer.isChosen()) {
        Msg::warning(QStringLiteral("请选择客户！"));
        return;
    }
    // Checked again at the click, since this public method can also be called without going
    // through the menu.
    if (tools().followUp)
        tools().followUp(this, m_customer.customId);
}

// Returns an empty text when the message setting is off or no customer is chosen. Otherwise it
// combines the customer's salutation, the points box, the grid's footer totals and the goods list.
QString TFEditGoodsSale::thankYouMessage() const
{
    const QString appPath = ShopContext::appPath();
    const RetailConfig::Settings settings = RetailConfig::read(appPath);
    if (!settings.isUseSms || !m_customer.isChosen())
        return {};
    QString name;
    QString sex;
    QString position;
    QSqlQuery q = Db::query(ShopContext::db(),
        QStringLiteral("select CustomName, CustomSex, CustomPosition from S_CustomInfo where CustomId = ?"),
        {m_customer.customId});
    // If the customer's row is not found, the three values stay empty and the message is still
    // built.
    if (q.next()) {
        name = q.value(0).toString();
        sex = q.value(1).toString();
        position = q.value(2).toString();
    }
    // The values as the window shows them.
    const auto shown = [this](int row, int column) { return m_lines->data(m_lines->index(row, column)).toString(); };
    QStringList details;
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        if (!m_lines->line(row).hasGoods())
            continue;
        // Name, displayed quantity and unit are joined without spaces, and a remark follows in
        // brackets: goods "Tea", quantity "2", unit "box" and remark "gift" give "Tea2box(gift)".
        QString detail
            = m_lines->line(row).goodsName + shown(row, SaleLinesModel::ColQuantity) + m_lines->line(row).unit;
        if (!m_lines->line(row).remark.isEmpty())
            detail += QLatin1Char('(') + m_lines->line(row).remark + QLatin1Char(')');
        details << detail;
    }
    // The footer columns are looked up by title rather than by model index, because the grid's
    // column numbers need not match the model's.
    const int pointsColumn = m_grid->columnOf(SaleLinesModel::columnTitle(SaleLinesModel::ColPoints));
    const int moneyColumn = m_grid->columnOf(SaleLinesModel::columnTitle(SaleLinesModel::ColMoney));
    return SmsTemplate::fill(SmsTemplate::read(appPath),
        SmsTemplate::salutation(name, sex, position, settings.nameType), E_NowPoint->text(),
        m_grid->footerText(0, pointsColumn), m_grid->footerText(0, moneyColumn), details.join(QStringLiteral("，")));
}

void TFEditGoodsSale::waybillClick()
{
    if (!m_customer.isChosen()) {
        Msg::warning(QStringLiteral("请选择客户！"));
        return;
    }
    // The list has to hold at least eight entries, in the order setSjr takes them.
    const QStringList r = Waybill::recipientOf(ShopContext::db(), m_customer.customId);
    auto* waybill = new TFPrintExpress(this);
    waybill->setSjr(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    waybill->ShowModal();
}

void TFEditGoodsSale::messageClick()
{
    if (!m_customer.isChosen()) {
        Msg::warning(QStringLiteral("请选择客户！"));
        return;
    }
    // The number is read from the database at the click. A customer without one gives an empty
    // string, and the window still opens with it; the text is likewise empty when thankYouMessage
    // has none to offer.
    const QString mobile = Db::scalar(ShopContext::db(),
        QStringLiteral("select mobileNo from S_CustomInfo where CustomId = ?"), {m_customer.customId})
                               .toString();
    if (tools().message)
        tools().message(this, QStringLiteral("发送短信"), mobile, thankYouMessage());
}
