#pragma once

#include "platform/FormBase.h"
#include "shop/logic/Envelopes.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QComboBox;
class QPrinter;

/**
 * "打印信封": the customers queued for envelopes (S_PrintCoverTemp), printed one envelope a page in one print job
 * from the envelope layout "信封/信封模板.ini"; the queue is emptied when the window closes.
 */
class TFPrintCover : public FormBase
{
    Q_OBJECT
public:
    explicit TFPrintCover(QWidget* owner = nullptr);
    ~TFPrintCover() override;

    /// Prints the queue ("开始打印信封"), or only its first customer for a test ("打印测试信封"); answers the
    /// envelopes printed (0 after a message when nothing was).
    int printCovers(bool isTest);
    /// Draws the envelopes onto a printer set up by the caller: the queue's first `limit` rows (-1: all); answers
    /// the pages drawn, -1 when the layout or the printer failed (with the reason).
    int drawCovers(QPrinter* printer, int limit, QString* error);
    /// The salutation of the chosen style.
    QString getPrefix(const QString& sCustomSex, const QString& sCustomPosition) const;
    Envelopes::Salutation salutation() const;

    /// "删除(&D)" and "清除无效地址" of the queue's menu.
    void deleteClick();
    void clearInvalidClick();
    /// "添加单位(&A)": the customer list, whose "打印信封" adds its selected customers to the queue.
    void addClick();
    /// "修改信封模板": the layout opened in the text editor.
    bool modifyClick();

    /// The envelope layout of the application folder.
    static QString templateFile();
    DataGrid* grid() const { return DBGE_Wait; }
    void reload();

protected:
    bool canClose() override;

private:
    DataGrid* DBGE_Wait = nullptr;
    PagedQueryModel* m_model = nullptr;
    QComboBox* cxCB_head = nullptr;
};

extern QPointer<TFPrintCover> FPrintCover;
