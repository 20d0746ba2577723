#pragma once

#include "platform/FormBase.h"

class NumberList;
class QLabel;
class QListView;
class QPlainTextEdit;

/** "导入号码群发短信": one text to a list of numbers, one a line, typed or read from a text file. */
class TFTxtSms : public FormBase
{
    Q_OBJECT
public:
    explicit TFTxtSms(QWidget* owner = nullptr);
    ~TFTxtSms() override;

    /// "导入": replaces the list with the lines of a text file (UTF-8 or GB18030, any line ends).
    void importClick();
    /// Reads the list from a file; false (with a message shown) when it cannot be read or is larger than any list
    /// (kMaxListBytes), and false without one when the reading was cancelled; the list shown stays then as it was.
    bool loadNumbers(const QString& fileName);
    /// 8 MB: some 600,000 numbers, one a line.
    static constexpr qint64 kMaxListBytes = qint64(8) << 20;
    /// "确定(&S)"; true when the messages were queued.
    bool saveClick();
    /// "短信库".
    void smsLibraryClick();

    /// The list of numbers, and the list box that shows and edits it.
    NumberList* numbers() const { return m_numbers; }
    QListView* numberBox() const { return M_mobile; }
    QPlainTextEdit* text() const { return M_sms; }

protected:
    bool canClose() override { return !m_reading; }

private:
    void updateCount();
    void selectLine(int line);

    NumberList* m_numbers = nullptr;
    QListView* M_mobile = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QLabel* lblcount = nullptr;
    QLabel* ST_showNum = nullptr;
    bool m_reading = false;
};
