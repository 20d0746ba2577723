#pragma once

#include "tests/customers/CustomerFixture.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

/**
 * A fresh application folder with its data module, a logged-in user, the clock at 17 September 2024 10:00, the
 * calendar window with its alarm timer off (tests run the checks), a directory and two customers.
 */
class FollowupFixture : public CustomerFixture
{
public:
    explicit FollowupFixture(bool withCalendar = true);
    ~FollowupFixture();

    static QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0);
    static QSqlDatabase db();
    /// A row of S_CustomHistory written straight into the table; answers its CHistoryID.
    static int addHistory(int customId, const QString& recNo, const QDateTime& recTime = {},
        const QDateTime& nextTime = {}, const QString& subject = {});
    /// The kind-1 events of a record: their number, or -1 on a read error.
    static int contactEvents(int historyId);
    static QVariant value(const QString& sql, const QVariantList& values = {});
    /**
     * Ends a test's fixture: checks the scripted messages, then lets everything go, so that a failed check leaves
     * nothing to the next test. Answers what went wrong with the messages; empty when nothing did.
     */
    static QString release(std::unique_ptr<FollowupFixture>& fixture);

    int directory = 0;
    int zhang = 0; // 张三 of 北京贸易
    int li = 0; // 李四
};
