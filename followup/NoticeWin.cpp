#include "followup/NoticeWin.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TFNoticeWin> FNoticeWin;

namespace {
constexpr int kColumns = 7;
} // namespace

TFNoticeWin::TFNoticeWin(QWidget* owner)
    : QWidget(owner,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFNoticeWin"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("宋体")));
    resize(653, 401);

    ST_subject = new QLabel(this);
    ST_subject->setObjectName(QStringLiteral("ST_subject"));
    QFont bold = ST_subject->font();
    bold.setBold(true);
    ST_subject->setFont(bold);
    ST_beginTime = new QLabel(this);
    ST_beginTime->setObjectName(QStringLiteral("ST_beginTime"));

    AdvSG_notice = new QTableWidget(1, kColumns, this);
    AdvSG_notice->setObjectName(QStringLiteral("AdvSG_notice"));
    AdvSG_notice->setHorizontalHeaderLabels(
        {QStringLiteral(" "), QStringLiteral("主题"), QStringLiteral("到期时间"), {}, {}, {}, {}});
    AdvSG_notice->verticalHeader()->hide();
    AdvSG_notice->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvSG_notice->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AdvSG_notice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[kColumns] = {41, 326, 217, 98, 110, 64, 64};
    for (int c = 0; c < kColumns; ++c)
        AdvSG_notice->setColumnWidth(c, widths[c]);
    for (int c : {0, 3, 4, 5})
        AdvSG_notice->setColumnHidden(c, true);
    connect(AdvSG_notice, &QTableWidget::cellClicked, this, [this](int row, int) { selectAdvGridRow(row + 1); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ST_subject);
    layout->addWidget(ST_beginTime);
    layout->addWidget(AdvSG_notice);
}

TFNoticeWin::~TFNoticeWin() = default;

void TFNoticeWin::setReminderRows(const QList<QStringList>& rows)
{
    AdvSG_notice->clearContents();
    AdvSG_notice->setRowCount(qMax<qsizetype>(1, rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < kColumns; ++c)
            AdvSG_notice->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
    }
}

int TFNoticeWin::reminderCount() const
{
    const int rows = AdvSG_notice->rowCount();
    return (rows == 1 && cell(1, 0).isEmpty()) ? 0 : rows;
}

QString TFNoticeWin::cell(int row, int column) const
{
    const QTableWidgetItem* item = AdvSG_notice->item(row - 1, column);
    return item ? item->text() : QString();
}

void TFNoticeWin::selectAdvGridRow(int iRow)
{
    if (iRow < 1 || iRow > AdvSG_notice->rowCount())
        return;
    AdvSG_notice->selectRow(iRow - 1);
    ST_subject->setText(cell(iRow, 1));
    ST_beginTime->setText(QStringLiteral("开始时间: ") + cell(iRow, 5));
}
