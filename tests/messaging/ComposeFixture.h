#pragma once

#include "messaging/SmsState.h"
#include "tests/customers/CustomerFixture.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>

#include <memory>

/**
 * The book the compose and log windows work on: the customer fixture's folder and helpers, sent-log,
 * received and queue rows, and on request an outbox without devices, so that the windows tell a real one.
 */
class ComposeFixture : public CustomerFixture
{
public:
    ComposeFixture();
    ~ComposeFixture();

    static QSqlDatabase db();

    /// A sent-log row; answers its rowid.
    static qint64 addSent(const QString& number, const QDateTime& at, bool ok = true,
        const QString& text = QStringLiteral("您好"), const QString& name = QStringLiteral("客户"));
    static qint64 addReceived(const QString& number, const QDateTime& at, const QString& text, bool read = false,
        const QString& name = QString());
    static qint64 addQueued(const QString& number, const QString& text);
    /// "number|text|name|directory|carrier" of every queue row in queue order.
    static QStringList queueRows();
    static int scalar(const QString& sql, const QVariantList& values = {});

    /// Makes the outbox (FSmsState) with no devices and no set-up pass.
    TFSmsState* makeOutbox();
    /// The rows the outbox's grid shows.
    int outboxRows() const;

private:
    std::unique_ptr<TFSmsState> m_outbox;
};
