#pragma once

#include <QString>
#include <QWidget>

/** The captions of a record editor: one while its record is new ("添加…"), one once it is stored ("修改…"). */
struct RecordCaptions
{
    QString forNew;
    QString forStored;

    /// Puts the caption of the record's state on the window; an empty one leaves the caption as it is.
    void apply(QWidget* window, bool stored) const
    {
        const QString& caption = stored ? forStored : forNew;
        if (!caption.isEmpty())
            window->setWindowTitle(caption);
    }
};
