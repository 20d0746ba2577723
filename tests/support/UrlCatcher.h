#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

/**
 * Catches the addresses the program hands to the desktop (QDesktopServices::openUrl) for the schemes given,
 * for as long as it lives.
 */
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes);
    ~UrlCatcher() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList m_schemes;
};
