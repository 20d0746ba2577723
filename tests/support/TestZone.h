#pragma once

#include <QByteArray>

/** Runs a test under a time zone (a TZ name such as "Asia/Shanghai"), and puts the old one back. */
class TestZone
{
public:
    explicit TestZone(const QByteArray& zone);
    ~TestZone();
    TestZone(const TestZone&) = delete;
    TestZone& operator=(const TestZone&) = delete;

private:
    QByteArray m_old;
    bool m_had;
};
