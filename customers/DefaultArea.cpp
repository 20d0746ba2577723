/*
 * Edits the single default area kept in DefaultArea.xml. The constructor reads the file into six
 * line edits, and saving writes all six back. A change flag joins the steps: editing a visible
 * window sets it, showing the window clears it, and saving refuses to run without it. The customer
 * card reads the same file afresh whenever it fills an address, so a saved default needs no signal
 * to take effect.
 */
#include "customers/DefaultArea.h"

#include "customers/logic/AreaAids.h"
#include "platform/SingleLine.h"
#include "platform/logic/AppInfo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFDefaultArea> FDefaultArea;

namespace {
// The customer card spells this file name itself in FillDefaultArea, so a new name has to go into
// both places.
QString areaFile()
{
    return AppInfo::appFile(QStringLiteral("DefaultArea.xml"));
}
} // namespace

TFDefaultArea::TFDefaultArea(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFDefaultArea"));
    setWindowTitle(QStringLiteral("默认地区设置"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The edit is taken by reference, so the call also sets the member. Enter moves by tab order,
    // which follows creation order, so the calls below also decide the path through the fields.
    const auto field = [&](QLineEdit*& edit, const char* name, const QString& caption, int length) {
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(length);
        SingleLine::guard(edit);
        edit->installEventFilter(this);
        // Texts set by the constructor come while the window is hidden and do not count as
        // changes.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (isVisible())
                m_changed = true;
        });
        form->addRow(caption, edit);
    };
    field(edtCity, "edtCity", QStringLiteral("城市"), 40);
    field(edtProvince, "edtProvince", QStringLiteral("省份"), 40);
    field(edtAreaCode, "edtAreaCode", QStringLiteral("区号"), 40);
    field(edtPostCode, "edtPostCode", QStringLiteral("邮编"), 40);
    field(edtAddress, "edtAddress", QStringLiteral("地址"), 100);
    field(edtCounty, "edtCounty", QStringLiteral("县区"), 100);
    layout->addLayout(form);
    for (const QString& note :
        {QStringLiteral(
             "说明：如果您的客户大部分为某一地区的，使用该功能可以方便录入。客户资料编辑窗口中，客户如果为默认地区，"
             "双击“城市”，系统自动填充城市、省份、区号、邮编、地址。"),
            QStringLiteral("小技巧：上面的输入框中，城市项可以填写市县，地址项可以填写镇村街道等等，也可以不填写，"
                           "录入客户资料时再填写详细地址。客户资料查询中，查询地址可以输入街道镇村等。")}) {
        auto* label = new QLabel(note, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    BB_Save->setAutoDefault(false);
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    BB_Close->setAutoDefault(false);
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    layout->addLayout(buttons);
    connect(BB_Save, &QPushButton::clicked, this, &TFDefaultArea::saveClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    DefaultArea area;
    if (AreaAids::readDefaultArea(areaFile(), &area)) {
        edtCity->setText(area.city);
        edtProvince->setText(area.province);
        edtAreaCode->setText(area.areaCode);
        edtPostCode->setText(area.postCode);
        edtAddress->setText(area.address);
        edtCounty->setText(area.county);
    }
    resize(420, 360);
}

void TFDefaultArea::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    m_changed = false;
}

void TFDefaultArea::saveClick()
{
    if (!m_changed) {
        Msg::info(QStringLiteral("您没有改动。"));
        return;
    }
    // The initialiser is positional and has to follow the member order of DefaultArea.
    const DefaultArea area {edtCity->text().trimmed(), edtProvince->text().trimmed(), edtAreaCode->text().trimmed(),
        edtPostCode->text().trimmed(), edtAddress->text().trimmed(), edtCounty->text().trimmed()};
    QString error;
    if (!AreaAids::writeDefaultArea(areaFile(), area, &error)) {
        // After a failed write the window stays open and the flag stays set, so the user can
        // simply save again.
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + error);
        return;
    }
    m_changed = false;
    Msg::info(QStringLiteral("保存完成。"));
    setModalResult(mrOk);
}

bool TFDefaultArea::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves to the next field.
            focusNextChild();
            // Swallowing the key keeps the dialog from also acting on Enter.
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}
