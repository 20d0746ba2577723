#pragma once

#include "platform/FormBase.h"

#include <QPointer>

/** The about box "关于": the product, its version and the maker's contact data with two QR codes. */
class TFabout : public FormBase
{
    Q_OBJECT
public:
    explicit TFabout(QWidget* owner = nullptr);
    ~TFabout() override;

    /// A QR code of a text, drawn `size` pixels wide (a null image when the text cannot be encoded).
    static QImage qrImage(const QString& text, int size);
};

extern QPointer<TFabout> Fabout;
