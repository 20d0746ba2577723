#pragma once

#include "platform/FormBase.h"
#include "shop/GoodsPickTarget.h"

#include <QPointer>

class NumberEdit;
class QLineEdit;

/**
 * "大件商品拆分小件商品设置": one new pair of a large-unit and a small-unit goods item, both chosen through the goods
 * library as picker. Closes with OK when the pair was stored.
 */
class TFModiSplitSetup : public FormBase, public GoodsPickTarget
{
    Q_OBJECT
public:
    explicit TFModiSplitSetup(QWidget* owner = nullptr);
    ~TFModiSplitSetup() override;

    void SetGoodsLibId(const QString& goodsLibId) override;

    /// Shows a goods item in the large (true) or the small group.
    bool loadGoods(bool big, int goodsLibId);
    /// "..." of either group: the goods library as picker.
    void chooseGoods(bool big);
    /// "保存(&S)"; true when the pair was stored.
    bool saveClick();

    QString FGoodsLibId;

private:
    struct Group
    {
        int id = -1;
        QLineEdit* no = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* size = nullptr;
        QLineEdit* unit = nullptr;
        QLineEdit* stock = nullptr;
    };
    QWidget* makeGroup(Group& group, const QString& title, const char* prefix, bool big);

    Group m_big;
    Group m_small;
    NumberEdit* edtSplitNum = nullptr;
};

extern QPointer<TFModiSplitSetup> FModiSplitSetup;
