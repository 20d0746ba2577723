#pragma once

#include "platform/FormBase.h"

class QLabel;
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
    /// (kMaxListBytes); the list shown stays then as it was.
    bool loadNumbers(const QString& fileName);
    /// 8 MB: some 600,000 numbers, one a line.
    static constexpr qint64 kMaxListBytes = qint64(8) << 20;
    /// "确定(&S)"; true when the messages were queued.
    bool saveClick();
    /// "短信库".
    void smsLibraryClick();

    QPlainTextEdit* numbers() const { return M_mobile; }
    QPlainTextEdit* text() const { return M_sms; }

private:
    void updateCount();
    void selectLine(int line);

    QPlainTextEdit* M_mobile = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QLabel* lblcount = nullptr;
    QLabel* ST_showNum = nullptr;
};
