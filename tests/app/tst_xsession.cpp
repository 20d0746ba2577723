#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

/** An X server of its own (Xvfb) for one test, and xdotool to drive the program on it. */
class XServer
{
public:
    XServer()
    {
        for (int n = 91; n < 160 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_server.start(QStringLiteral("Xvfb"),
                {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted())
                return;
            QElapsedTimer waited;
            waited.start();
            while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && waited.elapsed() < 5000
                && m_server.state() == QProcess::Running)
                QTest::qWait(20);
            if (m_server.state() == QProcess::Running)
                m_display = QStringLiteral(":%1").arg(n);
        }
    }
    ~XServer()
    {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    QString display() const { return m_display; }

    QString xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(5000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    /// The window whose name is exactly `name`, waited for; empty when none came.
    QString waitForWindow(const QString& name, int timeoutMs = 10000) const
    {
        QElapsedTimer waited;
        waited.start();
        do {
            const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                                QStringLiteral("^") + QRegularExpression::escape(name)})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                if (xdotool({QStringLiteral("getwindowname"), id}) == name)
                    return id;
            }
            QTest::qWait(100);
        } while (waited.elapsed() < timeoutMs);
        return {};
    }

    /// The names of the program's windows now shown, for a failure message.
    QString windowNames() const
    {
        QStringList names;
        for (const QString& id : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral(".")})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << xdotool({QStringLiteral("getwindowname"), id});
        return names.join(QStringLiteral(" | "));
    }

    void press(const QString& window, const QString& keys) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

/** The real program on an X server, as a new user meets it. */
class XSessionTest : public QObject
{
    Q_OBJECT
private slots:
    void newUserAddsAFirstCustomer();
};

void XSessionTest::newUserAddsAFirstCustomer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Xvfb and xdotool are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    // The application folder as the build lays it out.
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    QVERIFY(folder.startProgram(program, env));
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(3000);
    });

    // Captions reach the window system as they are, without the program's name after them.
    const QString login = x.waitForWindow(QStringLiteral("系统登录"));
    QVERIFY2(!login.isEmpty(), qPrintable(x.windowNames()));
    x.press(login, QStringLiteral("Return"));
    const QString main = x.waitForWindow(QStringLiteral("Orvane客户关系管理系统单机版3.5.7"));
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames()));

    // F2, a name typed at once, "保存并关闭(&E)": the first customer goes into the directory the book starts with.
    x.press(main, QStringLiteral("F2"));
    const QString card = x.waitForWindow(QStringLiteral("添加客户"));
    QVERIFY2(!card.isEmpty(), qPrintable(x.windowNames()));
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), card});
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Zhang San")});
    x.press(card, QStringLiteral("alt+e"));
    const QString saved = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!saved.isEmpty(), qPrintable(x.windowNames()));
    x.press(saved, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("添加客户"), 0).isEmpty(), 10000);
    program.kill();
    program.waitForFinished(3000);

    QVERIFY(Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
    const QSqlDatabase db = Db::connection(QStringLiteral("xsession"));
    QCOMPARE(Db::scalar(
                 db, QStringLiteral("select count(*) from S_CustomInfo where CustomName = 'Zhang San' and NodeId = 1"))
                 .toInt(),
        1);
    Db::close(QStringLiteral("xsession"));
}

ORVANE_TEST_CLASS(XSessionTest)
#include "tst_xsession.moc"
