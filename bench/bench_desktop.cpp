// The program as a user starts it: its own process on an X server (Xvfb) with a window manager (openbox), timed from
// outside through the X server alone. A window counts as answering when it answers the window manager's ping
// (_NET_WM_PING), which the program can do only from its window thread; a ping every 20 ms to the main window shows
// each stall of that thread.
//
// Measured: launch to the login answering, Enter in the login to the main window answering, launch to the main window
// answering (warm, and cold with the whole page cache dropped where the machine allows it, else with the database and
// the program's files evicted), the stalls of the window thread in the seconds after Enter and at a login left alone
// (beside a bare Qt dialog left alone as long), and F3 to the customer
// list mapped and answering, Enter on the quick search's hit to the card of the customer with the most sales
// answering, the first and the next key typed into the quick search to the main window answering, and "全部清除" of
// every due reminder from Enter on its question to the program answering, the pending window gone and the clearing
// written. BENCH_RUNS sets the runs, BENCH_SETTLE_MS the watch after Enter (15 s), BENCH_PROGRAM another build of the
// program, BENCH_PARTS some of the measures (start, cold, list, card, quick, clear,
// stats, sales, files, lists, scroll, memory; all by default), BENCH_LISTS some of the lists (list.customers, ...).
// References in the same run: a bare Qt dialog started the same way, the same program on an empty database, and the
// list's statements on a warm sqlite3 connection.
// The files part reads the largest files each import takes (and sheets past the grid) through the import windows, in
// a process of their own (big_file_window), for the read's time, the peak memory and the window thread's stalls (a
// second file picked while the first is shown, for the buyers' GB18030 exports); BENCH_FILES some of them (by a part
// of their measure's name: buyers.gb18030, customers.300000, ...).
// The stats part measures the statistics and query windows that count on a worker, from the key or click that opens
// them to the window answering and to its lists filled (its busy cursor gone), beside the statement the
// worker runs in the sqlite3 shell.
// The scroll part takes every list and report to its end (Ctrl+End, End, the scroll bar dragged, the wheel) and
// reports the longest stall of the window thread, beside the outbox's.
#include "bench/BenchSupport.h"
#include "bench/CustomerListStatements.h"
#include "followup/logic/HistoryQueries.h"
#include "platform/logic/ReportRunner.h"
#include "shop/logic/MemberCard.h"
#include "shop/logic/SaleLineQuery.h"
#include "shop/logic/SalesStats.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <poll.h>
#include <sqlite3.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

namespace {

constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kF3 = 0xffc0;
constexpr xcb_keysym_t kTab = 0xff09;
constexpr xcb_keysym_t kSpace = 0x20;
constexpr xcb_keysym_t kAlt = 0xffe9;
constexpr xcb_keysym_t kLetterA = 0x61;
constexpr xcb_keysym_t kLetterC = 0x63;
constexpr xcb_keysym_t kLetterF = 0x66;
constexpr xcb_keysym_t kUp = 0xff52;
constexpr xcb_keysym_t kDigitOne = 0x31;
constexpr xcb_keysym_t kDigitThree = 0x33;
constexpr double kPingEveryMs = 20;
// The main window's places, from the top left of its inside: the centre of the first section button (the next ones 50
// pixels lower) and of the first icon of a section (the next ones 144 to the right, 118 lower for the next row of
// four).
constexpr int kSectionX = 86;
constexpr int kSectionY = 139;
constexpr int kIconX = 259;
constexpr int kIconY = 222;

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

Bench::Figures figuresOf(std::vector<double> ms)
{
    Bench::Figures f;
    if (ms.empty())
        return f;
    f.runs = int(ms.size());
    std::sort(ms.begin(), ms.end());
    f.minMs = ms.front();
    f.maxMs = ms.back();
    f.medianMs = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    return f;
}

double maxOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The processes started here; a failure ends the benchmark through exit(), which runs no destructor.
std::vector<QProcess*>& started()
{
    static std::vector<QProcess*> processes;
    return processes;
}

void endStarted()
{
    for (auto it = started().rbegin(); it != started().rend(); ++it) {
        (*it)->kill();
        (*it)->waitForFinished(3000);
    }
}

void track(QProcess* process)
{
    started().push_back(process);
}

void untrack(QProcess* process)
{
    std::erase(started(), process);
}

/** An X server of its own with openbox managing its windows, and a connection that watches and pings them. */
class Desktop
{
public:
    Desktop()
    {
        track(&m_server);
        track(&m_manager);
        for (int n = 71; n < 160 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_server.start(QStringLiteral("Xvfb"),
                {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted())
                Bench::fail(QStringLiteral("Xvfb did not start (scripts/setup installs it)"));
            QElapsedTimer waited;
            waited.start();
            while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && waited.elapsed() < 10000
                && m_server.state() == QProcess::Running)
                QThread::msleep(20);
            if (m_server.state() == QProcess::Running)
                m_display = QStringLiteral(":%1").arg(n);
        }
        if (m_display.isEmpty())
            Bench::fail(QStringLiteral("no X server could be started"));
        conn = xcb_connect(m_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(conn))
            Bench::fail(QStringLiteral("cannot connect to %1").arg(m_display));
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_manager.setProcessEnvironment(env);
        m_manager.start(QStringLiteral("openbox"), {});
        if (!m_manager.waitForStarted())
            Bench::fail(QStringLiteral("openbox did not start (scripts/setup installs it)"));
        // The window manager is there when it owns the screen's manager selection.
        const xcb_atom_t selection = atom("WM_S0");
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            auto* reply = xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr);
            const bool owned = reply && reply->owner != XCB_NONE;
            free(reply);
            if (owned)
                break;
            if (waited.elapsed() > 10000)
                Bench::fail(QStringLiteral("openbox did not take the screen"));
            QThread::msleep(20);
        }
        m_keys = xcb_key_symbols_alloc(conn);
    }

    ~Desktop()
    {
        xcb_key_symbols_free(m_keys);
        xcb_disconnect(conn);
        // Asked to end, the X server removes its lock and socket: killed, it leaves them, and after enough runs
        // no display number is free.
        for (QProcess* process : {&m_manager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
        untrack(&m_manager);
        untrack(&m_server);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    QString display() const { return m_display; }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        free(reply);
        return a;
    }

    /// Presses and releases a key through the XTEST extension, as a keyboard would.
    void press(xcb_keysym_t symbol)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_keys, symbol);
        if (!codes || codes[0] == XCB_NO_SYMBOL)
            Bench::fail(QStringLiteral("no key for the symbol %1").arg(symbol, 0, 16));
        xcb_test_fake_input(conn, XCB_KEY_PRESS, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(codes);
        xcb_flush(conn);
    }

    /// Holds a modifier while a key is pressed (alt+A), as a keyboard would.
    void chord(xcb_keysym_t modifier, xcb_keysym_t symbol)
    {
        xcb_keycode_t* mod = xcb_key_symbols_get_keycode(m_keys, modifier);
        xcb_keycode_t* key = xcb_key_symbols_get_keycode(m_keys, symbol);
        if (!mod || !key || mod[0] == XCB_NO_SYMBOL || key[0] == XCB_NO_SYMBOL)
            Bench::fail(QStringLiteral("no key for the symbols %1+%2").arg(modifier, 0, 16).arg(symbol, 0, 16));
        xcb_test_fake_input(conn, XCB_KEY_PRESS, mod[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_KEY_PRESS, key[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, key[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, mod[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(mod);
        free(key);
        xcb_flush(conn);
    }

    /// Clicks a button (the first: the left one, 3: the right one) at a point of the screen, as a mouse would.
    void click(int x, int y, uint8_t button = 1)
    {
        move(x, y);
        xcb_test_fake_input(conn, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn);
    }

    /// Moves the pointer to a point of the screen.
    void move(int x, int y)
    {
        xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
        xcb_flush(conn);
    }

    /// The cursor the X server shows at the pointer now (its serial): a window's busy cursor differs from its own.
    uint32_t cursor()
    {
        if (!m_fixes) {
            auto* version = xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr);
            if (!version)
                Bench::fail(QStringLiteral("the X server has no XFIXES extension"));
            free(version);
            m_fixes = true;
        }
        auto* image = xcb_xfixes_get_cursor_image_reply(conn, xcb_xfixes_get_cursor_image(conn), nullptr);
        const uint32_t serial = image ? image->cursor_serial : 0;
        free(image);
        return serial;
    }

    /// A window's inside: its top left corner on the screen and its size.
    QRect geometry(xcb_window_t window)
    {
        QRect r;
        auto* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
        auto* t = xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, window, root, 0, 0), nullptr);
        if (g && t)
            r = QRect(t->dst_x, t->dst_y, g->width, g->height);
        free(g);
        free(t);
        return r;
    }

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    xcb_key_symbols_t* m_keys = nullptr;
    bool m_fixes = false;
};

/** A window of the watched process as the window manager lists it. */
struct Window
{
    xcb_window_t id = 0;
    bool mapped = false; // mapped by its program (its frame may not be yet)
    double mappedAt = -1; // on screen (viewable), since the clock's start; -1 while not
    double answeredAt = -1; // the first ping answered after it came on screen
};

/** One ping and its answer. */
struct Ping
{
    xcb_window_t window = 0;
    double sentAt = 0;
    double answeredAt = -1;
};

/**
 * Follows the managed windows of one process (the window manager's client list and each window's map state) and
 * pings them every 20 ms, from the clock's start.
 */
class Watch
{
public:
    Watch(Desktop& desktop, qint64 pid)
        : m_desktop(desktop)
        , m_pid(pid)
        , m_clientList(desktop.atom("_NET_CLIENT_LIST"))
        , m_wmPid(desktop.atom("_NET_WM_PID"))
        , m_wmName(desktop.atom("_NET_WM_NAME"))
        , m_utf8(desktop.atom("UTF8_STRING"))
        , m_protocols(desktop.atom("WM_PROTOCOLS"))
        , m_ping(desktop.atom("_NET_WM_PING"))
        , m_delete(desktop.atom("WM_DELETE_WINDOW"))
    {
        // Qt sends the answer to a ping to the root window for those that select its structure events.
        const uint32_t mask
            = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(desktop.conn, desktop.root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(desktop.conn);
        clock.start();
        readClientList();
    }
    ~Watch()
    {
        const uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_desktop.conn, m_desktop.root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_desktop.conn);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    double now() const { return clock.nsecsElapsed() / 1e6; }

    /// Handles events and sends pings until `done` holds; false when `timeoutMs` passed first.
    bool runUntil(const std::function<bool()>& done, double timeoutMs)
    {
        const double deadline = now() + timeoutMs;
        const int fd = xcb_get_file_descriptor(m_desktop.conn);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_desktop.conn)) {
                handle(event);
                free(event);
            }
            if (xcb_connection_has_error(m_desktop.conn))
                Bench::fail(QStringLiteral("the X connection broke"));
            // The window manager maps a frame after its window: the window is on screen once viewable.
            for (auto& [id, w] : m_windows) {
                if (w.mapped && w.mappedAt < 0 && isViewable(id))
                    w.mappedAt = now();
            }
            if (done())
                return true;
            const double t = now();
            if (t >= deadline)
                return false;
            if (t >= m_nextPing) {
                for (const auto& [id, w] : m_windows) {
                    if (w.mapped)
                        ping(id);
                }
                xcb_flush(m_desktop.conn);
                m_nextPing = t + kPingEveryMs;
            }
            pollfd p {fd, POLLIN, 0};
            const double wait = std::min(deadline, m_nextPing) - now();
            ::poll(&p, 1, std::max(0, int(wait + 0.999)));
        }
    }

    /// The mapped window whose title contains the text, or none.
    std::optional<Window> window(const QString& titlePart)
    {
        for (const auto& [id, w] : m_windows) {
            if (w.mappedAt >= 0 && title(id).contains(titlePart))
                return w;
        }
        return std::nullopt;
    }
    /// Waits for a window whose title holds a text to answer; the run ends with `failure` when none does in time.
    Window answering(const QString& titlePart, double timeoutMs, const QString& failure)
    {
        std::optional<Window> w;
        if (!runUntil(
                [&] {
                    w = window(titlePart);
                    return w && w->answeredAt >= 0;
                },
                timeoutMs))
            Bench::fail(failure);
        return *w;
    }
    /// The process's windows on screen, with their titles.
    std::vector<std::pair<Window, QString>> shown()
    {
        std::vector<std::pair<Window, QString>> found;
        for (const auto& [id, w] : m_windows) {
            if (w.mappedAt >= 0)
                found.emplace_back(w, title(id));
        }
        return found;
    }
    /// The titles of the process's windows that the window manager lists.
    QStringList titles()
    {
        QStringList all;
        for (const auto& [id, w] : m_windows)
            all << title(id) + (w.mapped ? QString() : QStringLiteral(" (not mapped)"));
        return all;
    }
    bool isGone(xcb_window_t id) const
    {
        const auto it = m_windows.find(id);
        return it == m_windows.end() || it->second.mappedAt < 0;
    }

    /// Asks a window to close, as its title bar's close button does.
    void close(xcb_window_t id)
    {
        xcb_client_message_event_t e {};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = id;
        e.type = m_protocols;
        e.data.data32[0] = m_delete;
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_desktop.conn, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(m_desktop.conn);
    }

    /// Pings a window at once; the number of the ping, for answeredAt.
    uint32_t pingNow(xcb_window_t id)
    {
        const uint32_t n = m_nextId;
        ping(id);
        xcb_flush(m_desktop.conn);
        return n;
    }
    /// When a ping was answered, or -1 while it is not.
    double answeredAt(uint32_t n) const
    {
        const auto p = m_pings.find(n);
        return p == m_pings.end() ? -1 : p->second.answeredAt;
    }

    /// The pings to a window sent in [from, to).
    std::vector<Ping> pings(xcb_window_t id, double from, double to) const
    {
        std::vector<Ping> found;
        for (const auto& [n, p] : m_pings) {
            if (p.window == id && p.sentAt >= from && p.sentAt < to)
                found.push_back(p);
        }
        return found;
    }

    QElapsedTimer clock;

private:
    QString title(xcb_window_t id)
    {
        auto* reply = xcb_get_property_reply(
            m_desktop.conn, xcb_get_property(m_desktop.conn, 0, id, m_wmName, m_utf8, 0, 256), nullptr);
        QString text;
        if (reply)
            text = QString::fromUtf8(
                static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return text;
    }

    qint64 pidOf(xcb_window_t id)
    {
        auto* reply = xcb_get_property_reply(
            m_desktop.conn, xcb_get_property(m_desktop.conn, 0, id, m_wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return pid;
    }

    bool isViewable(xcb_window_t id)
    {
        auto* attributes
            = xcb_get_window_attributes_reply(m_desktop.conn, xcb_get_window_attributes(m_desktop.conn, id), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return viewable;
    }

    void readClientList()
    {
        auto* reply = xcb_get_property_reply(m_desktop.conn,
            xcb_get_property(m_desktop.conn, 0, m_desktop.root, m_clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!reply)
            return;
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) {
            const xcb_window_t id = ids[i];
            if (m_windows.count(id) || m_others.count(id))
                continue;
            if (pidOf(id) != m_pid) {
                m_others.insert({id, true});
                continue;
            }
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_desktop.conn, id, XCB_CW_EVENT_MASK, &mask);
            Window w;
            w.id = id;
            auto* attributes = xcb_get_window_attributes_reply(
                m_desktop.conn, xcb_get_window_attributes(m_desktop.conn, id), nullptr);
            w.mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                w.mappedAt = now();
            free(attributes);
            m_windows[id] = w;
        }
        free(reply);
    }

    void ping(xcb_window_t id)
    {
        const uint32_t n = m_nextId++;
        xcb_client_message_event_t e {};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = id;
        e.type = m_protocols;
        e.data.data32[0] = m_ping;
        e.data.data32[1] = n;
        e.data.data32[2] = id;
        xcb_send_event(m_desktop.conn, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        m_pings[n] = Ping {id, now(), -1};
    }

    void handle(xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == m_desktop.root && e->atom == m_clientList)
                readClientList();
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const auto it = m_windows.find(e->window);
            if (it != m_windows.end() && !it->second.mapped) {
                it->second.mapped = true;
                it->second.answeredAt = -1;
                if (isViewable(e->window))
                    it->second.mappedAt = now();
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            const auto it = m_windows.find(e->window);
            if (it != m_windows.end()) {
                it->second.mapped = false;
                it->second.mappedAt = -1;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            m_windows.erase(e->window);
            m_others.erase(e->window);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (e->type != m_protocols || e->data.data32[0] != m_ping)
                break;
            const auto p = m_pings.find(e->data.data32[1]);
            if (p == m_pings.end() || p->second.answeredAt >= 0)
                break;
            p->second.answeredAt = now();
            const auto w = m_windows.find(p->second.window);
            if (w != m_windows.end() && w->second.mappedAt >= 0 && w->second.answeredAt < 0)
                w->second.answeredAt = p->second.answeredAt;
            break;
        }
        default:
            break;
        }
    }

    Desktop& m_desktop;
    qint64 m_pid;
    xcb_atom_t m_clientList, m_wmPid, m_wmName, m_utf8, m_protocols, m_ping, m_delete;
    std::map<xcb_window_t, Window> m_windows;
    std::map<xcb_window_t, bool> m_others;
    // Ids far from those a window manager gives its own pings.
    uint32_t m_nextId = 0x40000000;
    std::map<uint32_t, Ping> m_pings;
    double m_nextPing = 0;
};

/** A program started on the desktop, ended (SIGKILL) when dropped. */
class Program
{
public:
    Program(Desktop& desktop, const QString& program, const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        track(&m_process);
    }
    ~Program()
    {
        stop();
        untrack(&m_process);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    qint64 start()
    {
        m_process.start();
        if (!m_process.waitForStarted())
            Bench::fail(QStringLiteral("%1 did not start").arg(m_process.program()));
        return m_process.processId();
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

/** The figures of one start of the program to its main window. */
struct Start
{
    double loginAnswering = -1; // launch to the login answering
    double enterToMain = -1; // Enter in the login to the main window answering
    double toMain = -1; // launch to the main window answering, the login's wait left out
    double largestStall = 0; // the longest ping of the main window in the settling time
    double stallAt = 0; // when that ping was sent, after Enter
    int stallsOver50 = 0;
};

/** An application folder with the program in it, on the large database or on the empty one it ships. */
class Folder
{
public:
    Folder(const QString& largeDatabase, bool empty)
        : m_folder(largeDatabase)
    {
        // BENCH_PROGRAM times another build of the program (an older one, for a comparison) on the same files.
        const QString source = qEnvironmentVariableIsEmpty("BENCH_PROGRAM") ? QStringLiteral(ORVANE_PROGRAM)
                                                                            : qEnvironmentVariable("BENCH_PROGRAM");
        if (!QFile::copy(source, program()))
            Bench::fail(QStringLiteral("cannot copy %1").arg(source));
        if (empty) {
            const QString shipped
                = QFileInfo(QStringLiteral(ORVANE_PROGRAM)).absolutePath() + QStringLiteral("/DudizURE.emp");
            if (!QFile::copy(shipped, m_folder.path() + QStringLiteral("DudizURE.emp")))
                Bench::fail(QStringLiteral("cannot copy %1").arg(shipped));
        } else {
            m_folder.freshDatabase();
        }
    }
    QString program() const { return m_folder.path() + QStringLiteral("OrvaneCRM"); }
    /// The large database copied again (after a benchmark wrote to it).
    void fresh() { m_folder.freshDatabase(); }
    QString database() const { return m_folder.database(); }
    /// After a kill: the log folded back into the file, as a normal exit leaves it.
    void settle() const
    {
        if (QFile::exists(database())) {
            Bench::PlainConnection plain(database());
            plain.run(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
            plain.run(QStringLiteral("pragma journal_mode=DELETE"));
        }
    }

private:
    Bench::AppFolder m_folder;
};

enum class Cold { No, WholeCache, Files };

// Drops the whole page cache where the machine lets us, else the files that the start reads most.
Cold dropCache(const Folder& folder)
{
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2 && drop.flush()) {
        drop.close();
        return Cold::WholeCache;
    }
    Bench::evict(folder.database());
    Bench::evict(folder.program());
    return Cold::Files;
}

/// One start to the main window answering, then `settleMs` of pings to it; the program keeps running, and `kept`
/// gets the watch that follows it.
Start startOnce(Desktop& desktop, Program& program, int settleMs, std::unique_ptr<Watch>* kept = nullptr)
{
    Start f;
    std::unique_ptr<Watch> watch;
    QElapsedTimer launch;
    launch.start();
    const qint64 pid = program.start();
    watch = std::make_unique<Watch>(desktop, pid);
    const double launchedAt = -launch.nsecsElapsed() / 1e6; // the launch on the watch's clock
    const Window login
        = watch->answering(QStringLiteral("系统登录"), 60000, QStringLiteral("the login window never answered"));
    f.loginAnswering = login.answeredAt - launchedAt;
    // A key that reaches the login before the window manager gave it the focus is lost: while the login is still
    // there 5 s later, Enter is pressed again and the time runs from then (said in the output).
    std::optional<Window> main;
    double enterAt = 0;
    for (int press = 0;; ++press) {
        xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, login.id, XCB_CURRENT_TIME);
        enterAt = watch->now();
        desktop.press(kReturn);
        const bool answered = watch->runUntil(
            [&] {
                main = watch->window(QStringLiteral("单机版"));
                return main && main->answeredAt >= 0;
            },
            press < 3 ? 5000 : 60000);
        if (answered)
            break;
        // The login went: the main window is on its way, however slowly.
        if (!watch->window(QStringLiteral("系统登录")) && press < 3
            && watch->runUntil(
                [&] {
                    main = watch->window(QStringLiteral("单机版"));
                    return main && main->answeredAt >= 0;
                },
                60000))
            break;
        if (press >= 3 || !watch->window(QStringLiteral("系统登录")))
            Bench::fail(QStringLiteral("the main window never answered; the program's windows: %1")
                            .arg(watch->titles().join(QStringLiteral(", "))));
        out() << QStringLiteral("(Enter pressed again: the login was still there after 5 s)") << Qt::endl;
    }
    f.enterToMain = main->answeredAt - enterAt;
    f.toMain = f.loginAnswering + f.enterToMain;
    watch->runUntil([] { return false; }, settleMs);
    for (const Ping& p : watch->pings(main->id, main->answeredAt, enterAt + settleMs)) {
        const double took = (p.answeredAt >= 0 ? p.answeredAt : watch->now()) - p.sentAt;
        if (took > f.largestStall) {
            f.largestStall = took;
            f.stallAt = p.sentAt - enterAt;
        }
        if (took > 50)
            ++f.stallsOver50;
    }
    if (kept)
        *kept = std::move(watch);
    return f;
}

void printStarts(const QString& name, const std::vector<Start>& starts, const QString& referenceName,
    const std::vector<Start>& reference)
{
    const auto column = [](const std::vector<Start>& v, double Start::*field) {
        std::vector<double> values;
        for (const Start& s : v)
            values.push_back(s.*field);
        return values;
    };
    Bench::report(name + QStringLiteral(".login"), QStringLiteral("launch to the login window answering"),
        figuresOf(column(starts, &Start::loginAnswering)), referenceName,
        figuresOf(column(reference, &Start::loginAnswering)));
    Bench::report(name + QStringLiteral(".enter"), QStringLiteral("Enter in the login to the main window answering"),
        figuresOf(column(starts, &Start::enterToMain)), referenceName,
        figuresOf(column(reference, &Start::enterToMain)));
    Bench::report(name + QStringLiteral(".main"),
        QStringLiteral("launch to the main window answering (the login's wait left out)"),
        figuresOf(column(starts, &Start::toMain)), referenceName, figuresOf(column(reference, &Start::toMain)));
    QStringList at;
    for (const Start& s : starts)
        at << QStringLiteral("%1 ms at %2 s").arg(s.largestStall, 0, 'f', 0).arg(s.stallAt / 1000, 0, 'f', 1);
    QStringList referenceAt;
    for (const Start& s : reference)
        referenceAt << QStringLiteral("%1 ms at %2 s").arg(s.largestStall, 0, 'f', 0).arg(s.stallAt / 1000, 0, 'f', 1);
    Bench::report(name + QStringLiteral(".stall"),
        QStringLiteral("largest stall of the window thread after the main window answered (%1)").arg(at.join(", ")),
        figuresOf(column(starts, &Start::largestStall)),
        referenceName + QStringLiteral(" (%1)").arg(referenceAt.join(", ")),
        figuresOf(column(reference, &Start::largestStall)));
    out() << name
          << QStringLiteral(".stall.max: %1 ms, reference %2 ms; pings over 50 ms: %3 in all, reference %4")
                 .arg(maxOf(column(starts, &Start::largestStall)), 0, 'f', 1)
                 .arg(maxOf(column(reference, &Start::largestStall)), 0, 'f', 1)
                 .arg(int(std::accumulate(
                     starts.begin(), starts.end(), 0, [](int n, const Start& s) { return n + s.stallsOver50; })))
                 .arg(int(std::accumulate(
                     reference.begin(), reference.end(), 0, [](int n, const Start& s) { return n + s.stallsOver50; })))
          << Qt::endl;
}

/// The longest ping of a window from `from` for `forMs`, the watch running meanwhile.
double largestStall(Watch& watch, xcb_window_t id, double from, double forMs)
{
    watch.runUntil([] { return false; }, from + forMs - watch.now());
    double largest = 0;
    for (const Ping& p : watch.pings(id, from, from + forMs))
        largest = std::max(largest, (p.answeredAt >= 0 ? p.answeredAt : watch.now()) - p.sentAt);
    return largest;
}

/// The login left idle from its first answer: the longest ping of its window in `idleMs`.
double loginIdleOnce(Desktop& desktop, Program& program, double idleMs)
{
    const qint64 pid = program.start();
    Watch watch(desktop, pid);
    const Window login
        = watch.answering(QStringLiteral("系统登录"), 60000, QStringLiteral("the login window never answered"));
    return largestStall(watch, login.id, login.answeredAt, idleMs);
}

/// A bare Qt dialog left idle from its first answer: the longest ping of its window in `idleMs`.
double plainIdleOnce(Desktop& desktop, double idleMs)
{
    Program plain(desktop, QStringLiteral(ORVANE_PLAIN_WINDOW));
    Watch watch(desktop, plain.start());
    const Window w
        = watch.answering(QStringLiteral("空白窗口"), 30000, QStringLiteral("the plain window never answered"));
    return largestStall(watch, w.id, w.answeredAt, idleMs);
}

/// The machine's load averages (1, 5 and 15 minutes).
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

/// A bare Qt dialog from launch to answering.
double plainWindowOnce(Desktop& desktop)
{
    Program plain(desktop, QStringLiteral(ORVANE_PLAIN_WINDOW));
    QElapsedTimer launch;
    launch.start();
    const qint64 pid = plain.start();
    Watch watch(desktop, pid);
    const double launchedAt = -launch.nsecsElapsed() / 1e6;
    std::optional<Window> w;
    if (!watch.runUntil(
            [&] {
                w = watch.window(QStringLiteral("空白窗口"));
                return w && w->answeredAt >= 0;
            },
            30000))
        Bench::fail(QStringLiteral("the plain window never answered"));
    return w->answeredAt - launchedAt;
}

/// The customer with the most sales, and his sales tab's footer statement as the sqlite3 shell runs it.
struct Buyer
{
    int id = 0;
    QString name;
    QString initials;
    int sales = 0;
    int lines = 0;
    QString footerSql;
};

Buyer mostSales(const QString& database)
{
    Buyer b;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("buyer"));
        db.setDatabaseName(database);
        if (!db.open())
            Bench::fail(QStringLiteral("cannot open %1").arg(database));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select m.CustomID, count(*), c.CustomName, c.NAMEPY from S_SaleMaster m join "
                                   "S_CustomInfo c on c.CustomId = m.CustomID group by m.CustomID order by 2 desc "
                                   "limit 1"))
            || !q.next())
            Bench::fail(QStringLiteral("no sales"));
        b.id = q.value(0).toInt();
        b.sales = q.value(1).toInt();
        b.name = q.value(2).toString();
        b.initials = q.value(3).toString().toLower();
        if (q.exec(QStringLiteral("select count(*) from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo "
                                  "where m.CustomID = %1")
                       .arg(b.id))
            && q.next())
            b.lines = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("buyer"));
    b.footerSql = QStringLiteral(
        "SELECT count(*), sum(cast(round((\"SaleSlaveAmount\") * 1000000) as integer)), "
        "sum(cast(round((\"SaleSlaveMoney\") * 1000000) as integer)) FROM (select S_SaleMaster.SaleDate, "
        "S_SaleMaster.SendDate, S_SaleSlave.SaleSlaveId, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1, "
        "S_SaleSlave.SaleSlaveAmount, S_SaleSlave.SaleSlavePrice, S_SaleSlave.SaleSlaveDisCount, "
        "S_SaleSlave.SaleSlaveMoney from S_SaleMaster, S_CustomInfo, S_SaleSlave, S_GoodsLib where "
        "S_SaleMaster.CustomID = S_CustomInfo.CustomID and S_SaleMaster.SaleNo = S_SaleSlave.SaleNo and "
        "S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId and S_CustomInfo.CustomId = %1);")
                      .arg(b.id);
    return b;
}

/// A start to the main window with the pending-reminder window closed (it holds the main window's input until then):
/// the main window, ready for work; `kept` gets the watch.
Window startToWork(Desktop& desktop, Program& program, std::unique_ptr<Watch>* kept)
{
    startOnce(desktop, program, 1500, kept);
    Watch& watch = **kept;
    const std::optional<Window> main = watch.window(QStringLiteral("单机版"));
    if (!main)
        Bench::fail(QStringLiteral("no main window"));
    if (const std::optional<Window> notice = watch.window(QStringLiteral("个提醒"))) {
        watch.close(notice->id);
        if (!watch.runUntil([&] { return watch.isGone(notice->id); }, 30000))
            Bench::fail(QStringLiteral("the pending-reminder window did not close"));
    }
    return *main;
}

/// Keys typed as a person types them, each handled before the next: a ping sent after them is answered.
void typeAndSettle(Desktop& desktop, Watch& watch, xcb_window_t main, const std::vector<xcb_keysym_t>& keys)
{
    for (xcb_keysym_t k : keys) {
        desktop.press(k);
        const double after = watch.now();
        if (!watch.runUntil(
                [&] {
                    for (const Ping& p : watch.pings(main, after, 1e12)) {
                        if (p.answeredAt >= 0)
                            return true;
                    }
                    return false;
                },
                60000))
            Bench::fail(QStringLiteral("the main window stopped answering"));
        watch.runUntil([] { return false; }, 150);
    }
}

/// The quick search as a user opens a card: a fresh start each time, the pending-reminder window closed, a click into
/// "快速搜索" (in the main window's top bar, 236 pixels left of its right edge), the buyer's initials typed, Enter to
/// the hits, Enter on the first (the walk-in customer is the first customer); from that Enter to the card answering.
void cardFromQuickSearch(Desktop& desktop, const Folder& folder, int runs)
{
    const Buyer buyer = mostSales(folder.database());
    std::vector<double> mapped;
    std::vector<double> answering;
    for (int i = 0; i < runs; ++i) {
        Program program(desktop, folder.program());
        std::unique_ptr<Watch> watch;
        const Window main = startToWork(desktop, program, &watch);
        const QRect inside = desktop.geometry(main.id);
        desktop.click(inside.right() + 1 - 236, inside.top() + 64);
        std::vector<xcb_keysym_t> keys;
        for (QChar c : buyer.initials)
            keys.push_back(xcb_keysym_t(c.unicode()));
        keys.push_back(kReturn);
        typeAndSettle(desktop, *watch, main.id, keys);
        const double pressedAt = watch->now();
        desktop.press(kReturn);
        std::optional<Window> card;
        if (!watch->runUntil(
                [&] {
                    card = watch->window(QStringLiteral("编辑客户资料"));
                    return card && card->answeredAt >= 0;
                },
                60000))
            Bench::fail(QStringLiteral("the card never answered; the program's windows: %1")
                            .arg(watch->titles().join(QStringLiteral(", "))));
        mapped.push_back(card->mappedAt - pressedAt);
        answering.push_back(card->answeredAt - pressedAt);
        program.stop();
        folder.settle();
    }
    const Bench::Figures shell = Bench::measureShell(
        runs, [&] { return folder.database(); }, buyer.footerSql);
    const QString who = QStringLiteral("%1 (%2 sales, %3 lines)").arg(buyer.name).arg(buyer.sales).arg(buyer.lines);
    Bench::report(QStringLiteral("card.quicksearch.mapped"),
        QStringLiteral("Enter on the hit to the card of %1 mapped").arg(who), figuresOf(mapped),
        QStringLiteral("sqlite3 shell: the sales tab's count and footer sums, one statement"), shell);
    Bench::report(QStringLiteral("card.quicksearch.answering"),
        QStringLiteral("Enter on the hit to the card of %1 answering").arg(who), figuresOf(answering),
        QStringLiteral("sqlite3 shell: the sales tab's count and footer sums, one statement"), shell);
}

/// A statement of the program, one for the shell.
QString shellText(const QString& sql, const QVariantList& values)
{
    return Bench::shellStatement(sql, values) + QLatin1Char(';');
}

/// The window titled `title` once it answers.
Window answering(Watch& watch, const QString& title)
{
    std::optional<Window> w;
    if (!watch.runUntil(
            [&] {
                w = watch.window(title);
                return w && w->answeredAt >= 0;
            },
            120000))
        Bench::fail(QStringLiteral("%1 never answered; the program's windows: %2")
                        .arg(title, watch.titles().join(QStringLiteral(", "))));
    return *w;
}

/** From the key or click that opens a window: to the window answering, and to its lists filled. */
struct Opened
{
    double answering = -1;
    double filled = -1;
    double stall = 0; // the longest ping of the window between its answering and its lists filled
};

/// The longest a ping to a window sent since `from` waited for its answer (until now for one not answered).
double longestPing(const Watch& watch, xcb_window_t id, double from)
{
    double longest = 0;
    for (const Ping& p : watch.pings(id, from, 1e12))
        longest = std::max(longest, (p.answeredAt >= 0 ? p.answeredAt : watch.now()) - p.sentAt);
    return longest;
}

/// After the key or click at `from` that opens the window titled `title`: the window answering its first ping, then
/// the pointer put inside it (its bottom left corner) and the busy cursor gone from there: the cursor the server shows
/// is again `idle`, the one of a window that counts nothing. The window stays open.
Opened waitOpened(Desktop& desktop, Watch& watch, const QString& title, double from, uint32_t idle, Window* opened)
{
    Opened o;
    const Window w = answering(watch, title);
    o.answering = w.answeredAt - from;
    const QRect inside = desktop.geometry(w.id);
    desktop.move(inside.left() + 3, inside.bottom() - 3);
    if (!watch.runUntil([&] { return desktop.cursor() == idle; }, 600000))
        Bench::fail(QStringLiteral("%1 kept its busy cursor").arg(title));
    o.filled = watch.now() - from;
    o.stall = longestPing(watch, w.id, w.answeredAt);
    *opened = w;
    return o;
}

void closeWindow(Watch& watch, xcb_window_t id)
{
    watch.close(id);
    if (!watch.runUntil([&] { return watch.isGone(id); }, 60000))
        Bench::fail(QStringLiteral("a window did not close"));
    watch.runUntil([] { return false; }, 300);
}

/// The main window at work: its section buttons and icons clicked where its layout puts them (the section buttons in
/// the left column, the icons in rows of four), and the cursor of a window that counts nothing.
struct Workplace
{
    Workplace(Desktop& d, Watch& w, const Window& main)
        : desktop(d)
        , watch(w)
        , inside(d.geometry(main.id))
    {
        // Over the main window's empty place under the icons.
        desktop.move(inside.left() + kIconX + 72, inside.top() + kIconY + 208);
        watch.runUntil([] { return false; }, 300);
        idle = desktop.cursor();
    }
    void section(int index)
    {
        desktop.click(inside.left() + kSectionX, inside.top() + kSectionY + 50 * index);
        watch.runUntil([] { return false; }, 500);
    }
    void icon(int position)
    {
        desktop.click(
            inside.left() + kIconX + 144 * ((position - 1) % 4), inside.top() + kIconY + 118 * ((position - 1) / 4));
    }

    Desktop& desktop;
    Watch& watch;
    QRect inside;
    uint32_t idle = 0;
};

/// The figures of windows opened (or run again): to the window answering and to its lists filled.
void reportOpened(const QString& name, const QString& what, const std::vector<Opened>& opened, const QString& reference,
    const Bench::Figures& shell)
{
    std::vector<double> answering;
    std::vector<double> filled;
    std::vector<double> stalls;
    for (const Opened& o : opened) {
        answering.push_back(o.answering);
        filled.push_back(o.filled);
        stalls.push_back(o.stall);
    }
    Bench::report(name + QStringLiteral(".answering"), what + QStringLiteral(" to the window answering"),
        figuresOf(answering), reference, shell);
    Bench::report(name + QStringLiteral(".filled"), what + QStringLiteral(" to its lists filled"), figuresOf(filled),
        reference, shell);
    out()
        << name
        << QStringLiteral(".stall: the window's longest ping while it counted, max %1 ms").arg(maxOf(stalls), 0, 'f', 1)
        << Qt::endl;
}

/// The statistics windows as a user opens them on the large database, one program for all: the launcher "销售统计"
/// (section 进销存) and its goods, customer, monthly and province statistics (Tab to the button, Space), and the
/// contact-history search (section 客户管理). Each from the key or click to the window answering and to its lists
/// filled (the window's busy cursor gone), beside the statement the worker runs in the sqlite3 shell (and, for the
/// goods, the plan SQLite would take by itself).
void statisticsWindows(Desktop& desktop, const Folder& folder, int runs)
{
    Program program(desktop, folder.program());
    std::unique_ptr<Watch> watch;
    const Window main = startToWork(desktop, program, &watch);
    Workplace place(desktop, *watch, main);
    const auto section = [&](int index) { place.section(index); };
    const auto icon = [&](int position) { place.icon(position); };
    const uint32_t idle = place.idle;

    const QString file = folder.database();
    const auto database = [&] { return file; };
    const QDate today = Bench::databaseToday();
    const SalesStats::Range allTime;
    const SalesStats::Range thisYear {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    const auto report = reportOpened;

    // The launcher's windows: the launcher opened anew for each, Tab to the button, Space to open it.
    struct Launched
    {
        const char* name;
        const char* title;
        int tabs;
        QString sql;
        QString description;
    };
    const SalesStats::Statement goods = SalesStats::goodsSales(allTime);
    QString goodsIndexWalk = shellText(goods.sql, goods.values);
    goodsIndexWalk.replace(QStringLiteral("group by +l.GoodsLibId"), QStringLiteral("group by l.GoodsLibId"));
    const SalesStats::Statement customers = SalesStats::customerSales(allTime);
    const SalesStats::Statement months = SalesStats::monthlySales(thisYear, {});
    const SalesStats::Statement provinces = SalesStats::provinces(allTime);
    const MemberCard::Statement cardLog = MemberCard::logSelect({});
    const std::vector<Launched> launched {
        {"stats.goods", "商品销售统计", 0, shellText(goods.sql, goods.values), QStringLiteral("all time")},
        {"stats.customers", "客户销售统计", 1, shellText(customers.sql, customers.values), QStringLiteral("all time")},
        {"stats.months", "月份销售统计", 2, shellText(months.sql, months.values), QStringLiteral("this year")},
        {"stats.provinces", "省份销售统计", 3, shellText(provinces.sql, provinces.values),
            QStringLiteral("all time, the provinces (the cities of the first follow)")},
        {"stats.cardlog", "会员日志查询", 4,
            shellText(ReportResult::countAndSumSql(cardLog.sql,
                          {QStringLiteral("CHARGEMONEY"), QStringLiteral("CHARGEBONUS"), QStringLiteral("SALEMONEY")}),
                cardLog.values),
            QStringLiteral("\"会员卡统计\": every member's log, counted and summed")},
    };
    section(2);
    for (const Launched& l : launched) {
        icon(5);
        const Window launcher = answering(*watch, QStringLiteral("销售统计"));
        xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, launcher.id, XCB_CURRENT_TIME);
        for (int i = 0; i < l.tabs; ++i)
            desktop.press(kTab);
        watch->runUntil([] { return false; }, 300);
        std::vector<Opened> opened;
        for (int run = 0; run < runs; ++run) {
            xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, launcher.id, XCB_CURRENT_TIME);
            const double at = watch->now();
            desktop.press(kSpace);
            Window w;
            opened.push_back(waitOpened(desktop, *watch, QString::fromUtf8(l.title), at, idle, &w));
            closeWindow(*watch, w.id);
        }
        closeWindow(*watch, launcher.id);
        const Bench::Figures shell = Bench::measureShell(runs, database, l.sql);
        report(QString::fromLatin1(l.name),
            QStringLiteral("Space on \"%1\" of the launcher (%2)").arg(QString::fromUtf8(l.title), l.description),
            opened, QStringLiteral("sqlite3 shell, the statement the worker runs"), shell);
        if (QLatin1String(l.name) == QLatin1String("stats.goods")) {
            Bench::report(QStringLiteral("stats.goods.plan"),
                QStringLiteral("sqlite3 shell, the statement as the worker runs it"), shell,
                QStringLiteral("sqlite3 shell, grouped through the goods index (SQLite's own plan)"),
                Bench::measureShell(std::min(runs, 3), database, goodsIndexWalk));
        }
    }

    // The contact-history search, opened without conditions.
    {
        section(0);
        std::vector<Opened> opened;
        for (int run = 0; run < runs; ++run) {
            const double at = watch->now();
            icon(3);
            Window w;
            opened.push_back(waitOpened(desktop, *watch, QStringLiteral("客户交流记录"), at, idle, &w));
            closeWindow(*watch, w.id);
        }
        const HistoryQueries::Statement count = HistoryQueries::countStatement({});
        const HistoryQueries::Statement rows = HistoryQueries::contactSearch({});
        const QString sql = shellText(count.sql, count.values)
            + shellText(rows.sql + QStringLiteral(" order by ")
                    + HistoryQueries::contactOrder(HistoryQueries::DateField::RecordDate) + QStringLiteral(" limit 60"),
                rows.values);
        report(QStringLiteral("history.open"), QStringLiteral("a click on \"交流记录查询\""), opened,
            QStringLiteral("sqlite3 shell: the count and the first screen"), Bench::measureShell(runs, database, sql));
    }
    program.stop();
    folder.settle();
}

/// Waits until the window at `window` handled the keys and clicks sent before now; false when it did not within a
/// minute. Qt answers a ping as it reads it and hands the keys read with it to the window just after: a second ping,
/// sent once the first is answered, is answered after them.
bool handled(Watch& watch, xcb_window_t window)
{
    for (int i = 0; i < 2; ++i) {
        const uint32_t ping = watch.pingNow(window);
        if (!watch.runUntil([&] { return watch.answeredAt(ping) >= 0; }, 60000))
            return false;
    }
    return true;
}

/// The sales line query and the goods summary over every date, one program for all (section 进销存).
/// "销售明细查询" (its icon) opens on this month; "清除" (alt+C) then empties every condition and queries again: from
/// the key to the window answering and to its lines filled (its busy cursor gone); a click on a column title then sorts
/// every line on a worker, timed the same way beside the first page in that order in the shell. The sales list
/// "销售管理" opens on
/// this month too beyond ten thousand sales: both date boxes are cleared through its keys (the first date's check box
/// has the focus as it opens: Space, Tab to the second's, Space) and "查询" (alt+F) lists every sale; from its grid's
/// menu (a right click on the grid, Up to the last entries, Enter) "查看销售商品明细" and "查看销售商品汇总" open, each
/// from the Enter to the window answering and to its list filled. Each beside the statement its worker runs in the
/// sqlite3 shell. BENCH_SHOT names a file for a screenshot of the sales list once it lists every sale (its count shows
/// there).
void salesWindows(Desktop& desktop, const Folder& folder, int runs)
{
    out() << QStringLiteral("sales: load average at the start %1").arg(loadAverage()) << Qt::endl;
    Program program(desktop, folder.program());
    std::unique_ptr<Watch> watch;
    const Window main = startToWork(desktop, program, &watch);
    Workplace place(desktop, *watch, main);
    const QString file = folder.database();
    const auto database = [&] { return file; };
    const auto pointInside = [&](const Window& w) {
        const QRect r = desktop.geometry(w.id);
        desktop.move(r.left() + 3, r.bottom() - 3);
    };
    const auto waitIdle = [&](const QString& title) {
        if (!watch->runUntil([&] { return desktop.cursor() == place.idle; }, 600000))
            Bench::fail(QStringLiteral("%1 kept its busy cursor").arg(title));
    };
    // From an action on a window to the window answering and to its work done (its busy cursor shown, then gone).
    const auto timeWork
        = [&](const Window& w, const QString& title, const QString& action, const std::function<void()>& act) {
              Opened o;
              const double at = watch->now();
              act();
              if (!handled(*watch, w.id))
                  Bench::fail(QStringLiteral("%1 stopped answering after %2").arg(title, action));
              o.answering = watch->now() - at;
              if (!watch->runUntil([&] { return desktop.cursor() != place.idle; }, 3000))
                  Bench::fail(QStringLiteral("%1 in %2 set no work going").arg(action, title));
              waitIdle(title);
              o.filled = watch->now() - at;
              o.stall = longestPing(*watch, w.id, at);
              return o;
          };
    place.section(2);

    // "销售明细查询", then "清除" over and over.
    {
        const QString title = QStringLiteral("商品销售明细查询");
        place.icon(6);
        const Window lines = answering(*watch, title);
        pointInside(lines);
        waitIdle(title);
        std::vector<Opened> cleared;
        for (int run = 0; run < runs; ++run) {
            xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, lines.id, XCB_CURRENT_TIME);
            watch->runUntil([] { return false; }, 300);
            cleared.push_back(timeWork(lines, title, QStringLiteral("alt+C"), [&] { desktop.chord(kAlt, kLetterC); }));
        }
        // A click on the title of "销售金额" over every line, ascending then descending: sorted on a worker. (Right of
        // where the pending reminders may show.)
        std::vector<Opened> sorted;
        const QRect frame = desktop.geometry(lines.id);
        for (int run = 0; run < runs; ++run) {
            sorted.push_back(timeWork(lines, title, QStringLiteral("a click on a column title"),
                [&] { desktop.click(frame.left() + 860, frame.top() + 140); }));
        }
        closeWindow(*watch, lines.id);
        SaleLineQuery::Statement every = SaleLineQuery::lines({});
        // The shell has not the program's rounding function; SQLite's own costs the same.
        every.sql.replace(QStringLiteral("sswr("), QStringLiteral("round("));
        reportOpened(QStringLiteral("salelines.sort"),
            QStringLiteral("a click on the title of \"销售金额\" in \"销售明细查询\", every date"), sorted,
            QStringLiteral("sqlite3 shell, the first page in that order"),
            Bench::measureShell(runs, database,
                shellText(QStringLiteral("select * from (") + every.sql
                        + QStringLiteral(") order by SaleSlaveMoney desc, SaleSlaveID limit 200"),
                    every.values)));
        const SaleLineQuery::Statement sums = SaleLineQuery::sumRows({});
        reportOpened(QStringLiteral("salelines.clear"),
            QStringLiteral("alt+C (\"清除\") in \"销售明细查询\", every date"), cleared,
            QStringLiteral("sqlite3 shell, the count and sums the worker runs"),
            Bench::measureShell(runs, database,
                shellText(ReportResult::countAndSumSql(sums.sql, SaleLineQuery::sumFields()), sums.values)));
    }

    // The sales list over every date, and the windows of its grid's menu.
    {
        const QString title = QStringLiteral("商品销售管理");
        place.icon(4);
        const Window list = answering(*watch, title);
        xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, list.id, XCB_CURRENT_TIME);
        watch->runUntil([] { return false; }, 300);
        for (const xcb_keysym_t key : {kSpace, kTab, kSpace}) {
            desktop.press(key);
            watch->runUntil([] { return false; }, 100);
        }
        // The list queries on its window thread: a ping sent well after the key is answered once every sale is
        // listed.
        desktop.chord(kAlt, kLetterF);
        watch->runUntil([] { return false; }, 500);
        if (!handled(*watch, list.id))
            Bench::fail(QStringLiteral("the sales list stopped answering after alt+F"));
        if (!qEnvironmentVariableIsEmpty("BENCH_SHOT"))
            QProcess::execute(QStringLiteral("import"),
                {QStringLiteral("-display"), desktop.display(), QStringLiteral("-window"), QStringLiteral("root"),
                    qEnvironmentVariable("BENCH_SHOT")});
        const QRect grid = desktop.geometry(list.id);
        SaleLineQuery::Filter everySale;
        everySale.sales = SalesList::Filter {};
        struct Entry
        {
            const char* name;
            const char* title;
            int ups;
            const char* what;
            QString sql;
            QString reference;
        };
        const SaleLineQuery::Statement sums = SaleLineQuery::sumRows(everySale);
        const SaleLineQuery::Statement summary = SaleLineQuery::summary(everySale);
        const std::vector<Entry> entries {
            {"salelines.open", "商品销售明细查询", 2, "查看销售商品明细",
                shellText(ReportResult::countAndSumSql(sums.sql, SaleLineQuery::sumFields()), sums.values),
                QStringLiteral("sqlite3 shell, the count and sums the worker runs")},
            {"salegroup.open", "商品销售汇总", 1, "查看销售商品汇总",
                shellText(summary.sql + QStringLiteral(" order by ") + SaleLineQuery::summaryOrder()
                        + QStringLiteral(", GoodsLibId"),
                    summary.values),
                QStringLiteral("sqlite3 shell, the summary statement (SaleLineQuery::summary) in its order")},
        };
        for (const Entry& e : entries) {
            std::vector<Opened> opened;
            for (int run = 0; run < runs; ++run) {
                xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, list.id, XCB_CURRENT_TIME);
                desktop.click(grid.center().x(), grid.center().y(), 3);
                if (!handled(*watch, list.id))
                    Bench::fail(QStringLiteral("the sales list stopped answering after a right click"));
                watch->runUntil([] { return false; }, 300);
                for (int i = 0; i < e.ups; ++i) {
                    desktop.press(kUp);
                    watch->runUntil([] { return false; }, 100);
                }
                const double at = watch->now();
                desktop.press(kReturn);
                Window w;
                opened.push_back(waitOpened(desktop, *watch, QString::fromUtf8(e.title), at, place.idle, &w));
                closeWindow(*watch, w.id);
            }
            reportOpened(QString::fromLatin1(e.name),
                QStringLiteral("Enter on \"%1\" of the sales list, every date").arg(QString::fromUtf8(e.what)), opened,
                e.reference, Bench::measureShell(runs, database, e.sql));
        }
        closeWindow(*watch, list.id);
    }
    program.stop();
    folder.settle();
    out() << QStringLiteral("sales: load average at the end %1").arg(loadAverage()) << Qt::endl;
}

/// Resident memory of a process in MB, read from outside it (/proc); -1 when unknown.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

/// Closes every window of the process on screen but those kept (as their close buttons do); a box that stays is
/// answered with Escape. False when a window would not go.
bool closeAllBut(Desktop& desktop, Watch& watch, const std::vector<xcb_window_t>& kept)
{
    const auto others = [&] {
        std::vector<Window> found;
        for (const auto& [w, title] : watch.shown()) {
            if (std::find(kept.begin(), kept.end(), w.id) == kept.end())
                found.push_back(w);
        }
        return found;
    };
    for (int round = 0; round < 20; ++round) {
        const std::vector<Window> open = others();
        if (open.empty())
            return true;
        // The newest first: a modal window's owner does not close while it is open.
        const Window& w = *std::max_element(
            open.begin(), open.end(), [](const Window& a, const Window& b) { return a.mappedAt < b.mappedAt; });
        watch.close(w.id);
        if (!watch.runUntil([&] { return watch.isGone(w.id); }, 3000)) {
            xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, w.id, XCB_CURRENT_TIME);
            desktop.press(0xff1b); // Escape
            watch.runUntil([&] { return watch.isGone(w.id); }, 3000);
        }
        watch.runUntil([] { return false; }, 300);
    }
    return others().empty();
}

/// The list windows as a user opens them on the large database, one program for all: each from the key or click
/// that opens it to the window answering (its first ping after it came on screen), and the longest ping of the
/// window thread from the click until a second after (the window's own, or the main window's while it was not up
/// yet); each closed again before the next. Beside the outbox (待发送短信列表), which lists a short queue, and a
/// bare Qt dialog started the same way.
void listWindows(Desktop& desktop, const Folder& folder, int runs)
{
    out() << QStringLiteral("lists: load average at the start %1").arg(loadAverage()) << Qt::endl;
    Program program(desktop, folder.program());
    std::unique_ptr<Watch> watch;
    const Window main = startToWork(desktop, program, &watch);
    Workplace place(desktop, *watch, main);
    // Where the outbox's tile "待发短信" sits in the main window's top strip, from the inside's top left.
    constexpr int kOutboxTileX = 510;
    constexpr int kTileY = 132;
    struct Entry
    {
        const char* name;
        const char* title;
        int section; // -1: a key in the main window, -2: the outbox's tile
        int icon;
    };
    const std::vector<Entry> entries {
        {"list.outbox", "待发送短信列表", -2, 0},
        {"list.customers", "查询客户信息", -1, 0},
        {"list.manager", "客户资料维护", 0, 1},
        {"list.company", "按企业管理客户", 0, 5},
        {"list.calllog", "来去电查询", 0, 6},
        {"list.groupsend", "群发短信", 1, 2},
        {"list.goods", "商品库管理", 2, 1},
        {"list.purchases", "商品入库管理", 2, 2},
        {"list.sales", "商品销售管理", 2, 4},
    };
    // BENCH_LISTS names some of them (the outbox is always opened, as the reference).
    const QStringList only = qEnvironmentVariable("BENCH_LISTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<Entry> chosen;
    for (const Entry& e : entries) {
        if (only.isEmpty() || e.section == -2 || only.contains(QString::fromLatin1(e.name)))
            chosen.push_back(e);
    }
    std::map<QString, std::vector<double>> opened;
    std::map<QString, std::vector<double>> stalls;
    int section = -3;
    for (int run = 0; run < runs; ++run) {
        for (const Entry& e : chosen) {
            if (e.section >= 0 && e.section != section) {
                place.section(e.section);
                section = e.section;
            }
            // The due reminders come back at every minute's check: their window goes before each click, and when
            // it came up between that and the click (which it then took), the click is made again.
            const QString title = QString::fromUtf8(e.title);
            double at = 0;
            std::optional<Window> shown;
            for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
                if (!closeAllBut(desktop, *watch, {main.id}))
                    Bench::fail(QStringLiteral("the pending reminders did not close"));
                xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, main.id, XCB_CURRENT_TIME);
                watch->runUntil([] { return false; }, 300);
                at = watch->now();
                if (e.section == -1)
                    desktop.press(kF3);
                else if (e.section == -2)
                    desktop.click(place.inside.left() + kOutboxTileX, place.inside.top() + kTileY);
                else
                    place.icon(e.icon);
                bool reminders = false;
                watch->runUntil(
                    [&] {
                        shown = watch->window(title);
                        if (shown && shown->answeredAt >= 0)
                            return true;
                        shown.reset();
                        for (const auto& [w, shownTitle] : watch->shown())
                            reminders = reminders || shownTitle.endsWith(QStringLiteral("个提醒"));
                        return reminders && watch->now() - at > 3000;
                    },
                    120000);
            }
            if (!shown)
                Bench::fail(QStringLiteral("%1 never answered; the program's windows: %2")
                                .arg(title, watch->titles().join(QStringLiteral(", "))));
            const Window w = *shown;
            watch->runUntil([] { return false; }, w.answeredAt + 1000 - watch->now());
            double longest = 0;
            for (const xcb_window_t id : {main.id, w.id}) {
                for (const Ping& p : watch->pings(id, at, w.answeredAt + 1000)) {
                    if (id == main.id && p.sentAt > w.mappedAt)
                        continue;
                    longest = std::max(longest, (p.answeredAt >= 0 ? p.answeredAt : watch->now()) - p.sentAt);
                }
            }
            opened[QString::fromLatin1(e.name)].push_back(w.answeredAt - at);
            stalls[QString::fromLatin1(e.name)].push_back(longest);
            if (!closeAllBut(desktop, *watch, {main.id}))
                Bench::fail(QStringLiteral("%1 did not close").arg(QString::fromUtf8(e.title)));
        }
    }
    program.stop();
    folder.settle();
    const Bench::Figures outbox = figuresOf(opened[QStringLiteral("list.outbox")]);
    const Bench::Figures outboxStall = figuresOf(stalls[QStringLiteral("list.outbox")]);
    for (const Entry& e : chosen) {
        const QString name = QString::fromLatin1(e.name);
        Bench::report(name + QStringLiteral(".answering"),
            QStringLiteral("\"%1\" opened, to the window answering (max %2 ms)")
                .arg(QString::fromUtf8(e.title))
                .arg(maxOf(opened[name]), 0, 'f', 0),
            figuresOf(opened[name]), QStringLiteral("the outbox opened the same way"), outbox);
        Bench::report(name + QStringLiteral(".stall"),
            QStringLiteral("\"%1\": the longest ping of the window thread while it opened (max %2 ms)")
                .arg(QString::fromUtf8(e.title))
                .arg(maxOf(stalls[name]), 0, 'f', 0),
            figuresOf(stalls[name]), QStringLiteral("the outbox's"), outboxStall);
    }
    out() << QStringLiteral("lists: load average at the end %1").arg(loadAverage()) << Qt::endl;
}

/// Presses (or releases) a mouse button where the pointer is, as a mouse would; 4 and 5 turn the wheel.
void mouseButton(Desktop& desktop, uint8_t button, bool down)
{
    xcb_test_fake_input(
        desktop.conn, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(desktop.conn);
}

/// The groove of a list's vertical scroll bar on screen, found in the window's picture: the rightmost tall run of the
/// groove's colour (a list's, right of a directory tree's), with the handle just above it while the list is at its top.
struct ScrollBar
{
    int x = -1;
    int top = 0; // the first pixel of the groove below the handle
    int bottom = 0;
    bool found() const { return x >= 0; }
};

ScrollBar findScrollBar(Desktop& desktop, const QRect& inside)
{
    constexpr uint32_t kGroove = 0xe6e6e6; // the groove of the program's scroll bars
    ScrollBar bar;
    auto* image = xcb_get_image_reply(desktop.conn,
        xcb_get_image(desktop.conn, XCB_IMAGE_FORMAT_Z_PIXMAP, desktop.root, int16_t(inside.left()),
            int16_t(inside.top()), uint16_t(inside.width()), uint16_t(inside.height()), ~0u),
        nullptr);
    if (!image)
        return bar;
    const int width = inside.width();
    const int height = inside.height();
    if (xcb_get_image_data_length(image) < width * height * 4) {
        free(image);
        return bar;
    }
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    // Per column, its longest run of the groove's colour.
    std::vector<std::pair<int, int>> runs(size_t(width), {0, 0}); // length, top
    int longest = 0;
    for (int x = 0; x < width; ++x) {
        int length = 0;
        for (int y = 0; y <= height; ++y) {
            if (y < height && (pixels[y * width + x] & 0xffffff) == kGroove) {
                ++length;
                continue;
            }
            if (length > runs[size_t(x)].first)
                runs[size_t(x)] = {length, y - length};
            length = 0;
        }
        longest = std::max(longest, runs[size_t(x)].first);
    }
    free(image);
    if (longest < 60)
        return bar;
    // The rightmost groove at least half as tall as the tallest: its middle column.
    for (int x = width - 1; x >= 0; --x) {
        if (runs[size_t(x)].first * 2 < longest)
            continue;
        int left = x;
        while (left > 0 && std::abs(runs[size_t(left - 1)].first - runs[size_t(x)].first) <= 2)
            --left;
        const int middle = (left + x) / 2;
        bar.x = inside.left() + middle;
        bar.top = inside.top() + runs[size_t(middle)].second;
        bar.bottom = bar.top + runs[size_t(middle)].first;
        break;
    }
    return bar;
}

/// Every list and report scrolled to its end on the large database, one program for all: each opened as a user opens
/// it (its rows filled, its busy cursor gone, and a second more), a click on a row of its list (the rows' middle, left
/// of the scroll bar), then each of Ctrl+End, Ctrl+Home, End, the scroll bar's handle dragged from the top to the
/// bottom, and the wheel turned 40 notches down (the list back at its top before each): the longest ping of the window
/// thread from the key or button until a second after. Beside the outbox (待发送短信列表), whose list is a short queue.
/// BENCH_SCROLL names some of them (scroll.customers, ...); BENCH_SHOTS a folder for a screenshot after each.
void scrollWindows(Desktop& desktop, const Folder& folder, int runs)
{
    out() << QStringLiteral("scroll: load average at the start %1").arg(loadAverage()) << Qt::endl;
    Program program(desktop, folder.program());
    std::unique_ptr<Watch> watch;
    const Window main = startToWork(desktop, program, &watch);
    Workplace place(desktop, *watch, main);
    constexpr xcb_keysym_t kControl = 0xffe3;
    constexpr xcb_keysym_t kHome = 0xff50;
    constexpr xcb_keysym_t kEnd = 0xff57;
    constexpr xcb_keysym_t kEscape = 0xff1b;
    constexpr int kOutboxTileX = 510;
    constexpr int kTileY = 132;
    const QString shots = qEnvironmentVariable("BENCH_SHOTS");
    const auto shot = [&](const QString& name) {
        if (!shots.isEmpty())
            QProcess::execute(QStringLiteral("import"),
                {QStringLiteral("-display"), desktop.display(), QStringLiteral("-window"), QStringLiteral("root"),
                    QDir(shots).filePath(name + QStringLiteral(".png"))});
    };
    const auto pause = [&](double ms) { watch->runUntil([] { return false; }, ms); };
    const auto focus = [&](xcb_window_t id) {
        xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
        xcb_flush(desktop.conn);
        pause(200);
    };
    // The launcher "销售统计" (进销存's fifth icon): Tab to one of its buttons and Space. It stays open under the
    // report it opened.
    xcb_window_t launcherId = XCB_NONE;
    const auto launch = [&](int tabs) {
        place.icon(5);
        const Window launcher = answering(*watch, QStringLiteral("销售统计"));
        launcherId = launcher.id;
        focus(launcher.id);
        for (int i = 0; i < tabs; ++i)
            desktop.press(kTab);
        pause(300);
        desktop.press(kSpace);
    };
    struct Entry
    {
        const char* name;
        const char* title;
        int section; // -1: none
        std::function<void()> open;
        std::function<void(const Window&)> fill; // what lists every row once it is open
    };
    const auto icon = [&](int position) { return [&place, position] { place.icon(position); }; };
    const auto keys = [&](std::vector<std::pair<xcb_keysym_t, xcb_keysym_t>> chords) {
        return [&desktop, &focus, &pause, chords](const Window& w) {
            focus(w.id);
            for (const auto& [modifier, key] : chords) {
                if (modifier)
                    desktop.chord(modifier, key);
                else
                    desktop.press(key);
                pause(150);
            }
        };
    };
    const std::vector<Entry> entries {
        {"scroll.outbox", "待发送短信列表", -1,
            [&] { desktop.click(place.inside.left() + kOutboxTileX, place.inside.top() + kTileY); }, {}},
        {"scroll.customers", "查询客户信息", -1, [&] { desktop.press(kF3); }, {}},
        {"scroll.manager", "客户资料维护", 0, icon(1), {}},
        {"scroll.history", "查询客户交流记录", 0, icon(3), {}},
        {"scroll.company", "按企业管理客户", 0, icon(5), {}},
        {"scroll.calllog", "来去电查询", 0, icon(6), {}},
        {"scroll.groupsend", "群发短信", 1, icon(2), {}},
        {"scroll.sentlog", "已发短信", 1, icon(4), {}},
        {"scroll.goods", "商品库管理", 2, icon(1), {}},
        {"scroll.purchases", "商品入库管理", 2, icon(2), {}},
        // Both date boxes cleared (the first date's check box has the focus as it opens), then "查询".
        {"scroll.sales", "商品销售管理", 2, icon(4), keys({{0, kSpace}, {0, kTab}, {0, kSpace}, {kAlt, kLetterF}})},
        // "清除": every line of every date.
        {"scroll.salelines", "商品销售明细查询", 2, icon(6), keys({{kAlt, kLetterC}})},
        {"scroll.stats.goods", "商品销售统计", 2, [&] { launch(0); }, {}},
        {"scroll.stats.customers", "客户销售统计", 2, [&] { launch(1); }, {}},
        {"scroll.stats.months", "月份销售统计", 2, [&] { launch(2); }, {}},
        {"scroll.stats.provinces", "省份销售统计", 2, [&] { launch(3); }, {}},
        {"scroll.stats.cardlog", "会员日志查询", 2, [&] { launch(4); }, {}},
        {"scroll.expenses", "支出管理", 3, icon(2), {}},
        {"scroll.income", "其它收入管理", 3, icon(5), {}},
        {"scroll.notes", "记事本", 4, icon(7), {}},
    };
    const QStringList only = qEnvironmentVariable("BENCH_SCROLL").split(QLatin1Char(','), Qt::SkipEmptyParts);
    struct Action
    {
        const char* name;
        bool fromTop; // the list is taken back to its top first (unmeasured)
    };
    const std::vector<Action> actions {
        {"ctrl+End", true}, {"ctrl+Home", false}, {"End", true}, {"drag", true}, {"wheel", true}};
    // Per window: the longest ping of each run (all actions), and of each action over the runs.
    std::map<QString, std::vector<double>> largest;
    std::map<QString, std::map<QString, double>> byAction;
    std::map<QString, QString> notes;
    int section = -3;
    for (int run = 0; run < runs; ++run) {
        for (const Entry& e : entries) {
            const QString name = QString::fromLatin1(e.name);
            if (!only.isEmpty() && name != QLatin1String("scroll.outbox") && !only.contains(name))
                continue;
            const QString title = QString::fromUtf8(e.title);
            if (!closeAllBut(desktop, *watch, {main.id}))
                Bench::fail(QStringLiteral("the windows before %1 did not close").arg(title));
            launcherId = XCB_NONE;
            if (e.section >= 0 && e.section != section) {
                place.section(e.section);
                section = e.section;
            }
            focus(main.id);
            e.open();
            // A question on the way (the goods without a cost) is answered with Escape.
            std::optional<Window> shown;
            if (!watch->runUntil(
                    [&] {
                        shown = watch->window(title);
                        if (shown && shown->answeredAt >= 0)
                            return true;
                        if (const std::optional<Window> box = watch->window(QStringLiteral("提示"))) {
                            if (box->answeredAt >= 0) {
                                focus(box->id);
                                desktop.press(kEscape);
                                pause(300);
                            }
                        }
                        return false;
                    },
                    120000))
                Bench::fail(QStringLiteral("%1 never answered; the program's windows: %2")
                                .arg(title, watch->titles().join(QStringLiteral(", "))));
            const Window w = *shown;
            const QRect inside = desktop.geometry(w.id);
            const auto filled = [&] {
                desktop.move(inside.left() + 3, inside.bottom() - 3);
                if (!watch->runUntil([&] { return desktop.cursor() == place.idle; }, 600000))
                    Bench::fail(QStringLiteral("%1 kept its busy cursor").arg(title));
                pause(1000);
            };
            filled();
            if (e.fill) {
                e.fill(w);
                filled();
            }
            const ScrollBar bar = findScrollBar(desktop, inside);
            const int rowX = bar.found() ? bar.x - 150 : inside.center().x();
            const int rowY = bar.found() ? (bar.top + bar.bottom) / 2 : inside.center().y();
            if (!bar.found())
                notes[name] = QStringLiteral("no scroll bar (a short list): no drag");
            double runLargest = 0;
            for (const Action& a : actions) {
                const QString action = QString::fromLatin1(a.name);
                if (action == QLatin1String("drag") && !bar.found())
                    continue;
                // Reminders due meanwhile come up in front: gone before the list is handled again.
                if (!closeAllBut(desktop, *watch, {main.id, w.id, launcherId}))
                    Bench::fail(QStringLiteral("a window over %1 did not close").arg(title));
                focus(w.id);
                desktop.click(rowX, rowY);
                if (!handled(*watch, w.id))
                    Bench::fail(QStringLiteral("%1 stopped answering after a click on a row").arg(title));
                if (a.fromTop) {
                    desktop.chord(kControl, kHome);
                    if (!handled(*watch, w.id))
                        Bench::fail(QStringLiteral("%1 stopped answering after ctrl+Home").arg(title));
                }
                pause(300);
                const double at = watch->now();
                if (action == QLatin1String("ctrl+End")) {
                    desktop.chord(kControl, kEnd);
                } else if (action == QLatin1String("ctrl+Home")) {
                    desktop.chord(kControl, kHome);
                } else if (action == QLatin1String("End")) {
                    desktop.press(kEnd);
                } else if (action == QLatin1String("drag")) {
                    // The handle, at the top, just above its groove; taken down past the groove's end.
                    desktop.move(bar.x, bar.top - 6);
                    pause(50);
                    mouseButton(desktop, 1, true);
                    constexpr int kSteps = 12;
                    for (int i = 1; i <= kSteps; ++i) {
                        pause(25);
                        desktop.move(bar.x, bar.top - 6 + (bar.bottom + 40 - bar.top) * i / kSteps);
                    }
                    pause(50);
                    mouseButton(desktop, 1, false);
                } else {
                    desktop.move(rowX, rowY);
                    for (int i = 0; i < 40; ++i) {
                        mouseButton(desktop, 5, true);
                        mouseButton(desktop, 5, false);
                        pause(10);
                    }
                }
                pause(1000);
                if (!handled(*watch, w.id))
                    Bench::fail(QStringLiteral("%1 stopped answering after %2").arg(title, action));
                const double stall = longestPing(*watch, w.id, at);
                runLargest = std::max(runLargest, stall);
                double& worst = byAction[name][action];
                worst = std::max(worst, stall);
                if (run == 0)
                    shot(QStringLiteral("%1-%2").arg(name, action));
            }
            largest[name].push_back(runLargest);
            closeWindow(*watch, w.id);
        }
    }
    program.stop();
    folder.settle();
    const Bench::Figures outbox = figuresOf(largest[QStringLiteral("scroll.outbox")]);
    for (const Entry& e : entries) {
        const QString name = QString::fromLatin1(e.name);
        if (!largest.count(name))
            continue;
        QStringList each;
        for (const auto& [action, ms] : byAction[name])
            each << QStringLiteral("%1 %2").arg(action).arg(ms, 0, 'f', 0);
        Bench::report(name,
            QStringLiteral("\"%1\" scrolled to its end: the longest ping of the window thread (max %2 ms; %3%4)")
                .arg(QString::fromUtf8(e.title))
                .arg(maxOf(largest[name]), 0, 'f', 0)
                .arg(each.join(QStringLiteral(", ")),
                    notes.count(name) ? QStringLiteral("; ") + notes[name] : QString()),
            figuresOf(largest[name]), QStringLiteral("the outbox's"), outbox);
    }
    out() << QStringLiteral("scroll: load average at the end %1").arg(loadAverage()) << Qt::endl;
}

/// The program's resident memory (read from /proc, outside it) as a user works on the large database: right after
/// the login (the main window answering, then left alone for the settling time), after every icon of the main window
/// was opened and closed again (BENCH_MEMORY_ROUNDS times over), and after the calendar (日程) opened; beside the same
/// program on an empty database.
void memoryUse(Desktop& desktop, const Folder& folder, const Folder& empty, int settleMs)
{
    out() << QStringLiteral("memory: load average at the start %1").arg(loadAverage()) << Qt::endl;
    constexpr int kCalendarTileX = 735;
    constexpr int kTileY = 132;
    // Icons per section, in the order of the section buttons.
    constexpr int kIcons[] = {7, 7, 8, 5, 7};
    // BENCH_MEMORY_ROUNDS: the icons opened that many times over on the large database (a long working session).
    const int rounds = std::max(1, qEnvironmentVariableIntValue("BENCH_MEMORY_ROUNDS"));
    std::map<QString, double> mb[2];
    for (int copy = 0; copy < 2; ++copy) {
        const Folder& f = copy == 0 ? folder : empty;
        Program program(desktop, f.program());
        std::unique_ptr<Watch> watch;
        const Window main = startToWork(desktop, program, &watch);
        watch->runUntil([] { return false; }, settleMs);
        mb[copy][QStringLiteral("login")] = residentMb(program.pid());
        Workplace place(desktop, *watch, main);
        int opened = 0;
        for (int round = 0; round < (copy == 0 ? rounds : 1); ++round)
            for (int section = 0; section < int(std::size(kIcons)); ++section) {
                place.section(section);
                for (int icon = 1; icon <= kIcons[section]; ++icon) {
                    if (!closeAllBut(desktop, *watch, {main.id}))
                        Bench::fail(QStringLiteral("the pending reminders did not close"));
                    xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, main.id, XCB_CURRENT_TIME);
                    const size_t before = watch->shown().size();
                    place.icon(icon);
                    if (watch->runUntil([&] { return watch->shown().size() > before; }, 20000))
                        ++opened;
                    watch->runUntil([] { return false; }, 1500);
                    if (!closeAllBut(desktop, *watch, {main.id}))
                        Bench::fail(
                            QStringLiteral("a window of section %1, icon %2 did not close").arg(section).arg(icon));
                }
            }
        watch->runUntil([] { return false; }, 2000);
        mb[copy][QStringLiteral("windows")] = residentMb(program.pid());
        mb[copy][QStringLiteral("opened")] = opened;
        closeAllBut(desktop, *watch, {main.id});
        desktop.click(place.inside.left() + kCalendarTileX, place.inside.top() + kTileY);
        answering(*watch, QStringLiteral("日历"));
        watch->runUntil([] { return false; }, 3000);
        mb[copy][QStringLiteral("calendar")] = residentMb(program.pid());
        program.stop();
        f.settle();
    }
    for (const char* stage : {"login", "windows", "calendar"}) {
        const QString key = QString::fromLatin1(stage);
        out() << QStringLiteral("memory.%1: %2 MB on the large database, %3 MB on the empty one%4")
                     .arg(key)
                     .arg(mb[0][key], 0, 'f', 1)
                     .arg(mb[1][key], 0, 'f', 1)
                     .arg(key == QLatin1String("windows") ? QStringLiteral(" (%1 and %2 windows opened and closed)")
                                                                .arg(mb[0][QStringLiteral("opened")])
                                                                .arg(mb[1][QStringLiteral("opened")])
                                                          : QString())
              << Qt::endl;
    }
    out() << QStringLiteral("memory: load average at the end %1").arg(loadAverage()) << Qt::endl;
}

} // namespace

/** A file of the "files" part and the window that reads it. */
struct BigFile
{
    QString measure;
    QString window; // big_file_window's name of it
    QString title;
    QString file;
    QString second; // picked through the same command while the first file is shown, when not empty
};

/// The files of the "files" part, written into `dir`: the largest each import takes, and sheets past the grid; only
/// those whose measure holds one of `only` (all when it is empty) are written and listed.
std::vector<BigFile> writeBigFiles(const QString& dir, const QStringList& only)
{
    const auto path = [&](const char* name) { return QDir(dir).filePath(QString::fromLatin1(name)); };
    // A file of a first line and `count` lines more, written a megabyte at a time.
    const auto write
        = [](const QString& file, const QByteArray& first, int count, const std::function<QByteArray(int)>& line) {
              QFile f(file);
              if (!f.open(QIODevice::WriteOnly))
                  Bench::fail(QStringLiteral("cannot write %1").arg(file));
              QByteArray block = first;
              for (int i = 0; i < count; ++i) {
                  block += line(i);
                  if (block.size() > (1 << 20)) {
                      f.write(block);
                      block.clear();
                  }
              }
              f.write(block);
          };
    const QByteArray header
        = "订单编号,买家会员名,买家支付宝账号,收货人姓名,联系电话 ,联系手机,收货地址 ,宝贝标题 ,宝贝总数量,"
          "宝贝种类 ,买家实际支付金额,订单创建时间,订单付款时间 ,买家应付货款,买家应付邮费,买家支付积分,"
          "总金额,返点积分,买家实际支付积分,订单状态,买家留言,运送方式,物流单号 ,物流公司,订单备注,"
          "店铺Id,店铺名称,订单关闭原因,卖家服务费,买家服务费,发票抬头,是否手机订单\r\n";
    // How each file is made, once, by its name.
    const std::map<QString, std::function<void(const QString&)>> makers {
        // 645,000 numbers, one a line: just under the list's 8 MB.
        {QStringLiteral("numbers.txt"),
            [&](const QString& file) {
                write(file, {}, 645000, [](int i) { return QByteArray::number(13900000000LL + i) + "\r\n"; });
            }},
        // The marketplace's export of 377,000 orders in ASCII, 99.9 million bytes: its size bound is 100 MB (104.9
        // million).
        {QStringLiteral("buyers-99mb.csv"),
            [&](const QString& file) {
                write(file, header, 377000, [](int i) {
                    return QStringLiteral(
                        "=\"%1\",tb%2,b%2@x.cn,Buyer %2,'0571-%3,'139%3,Zhejiang Hangzhou Xihu Wensan "
                        "%4-%5-%6 (310012),T-shirt %7,1,1,%8.50,2023-05-01 12:30:45,,%8.50,0.00,0,%8.50,0,"
                        "0,FINISHED,,express,SF%9,SF,,00123,Orvane Shop,,0.00,0.00,,no\r\n")
                        .arg(100000000000LL + i)
                        .arg(i)
                        .arg(10000000 + i % 90000000)
                        .arg(i % 999)
                        .arg(i % 30)
                        .arg(i % 700)
                        .arg(i % 97)
                        .arg(20 + i % 400)
                        .arg(900000000000LL + i)
                        .toLatin1();
                });
            }},
        // 622,000 orders of 32 values, most of them empty: 19.9 million cells (the bound is 20 million) in 42 MB.
        {QStringLiteral("buyers-20m-cells.csv"),
            [&](const QString& file) {
                write(file, header, 622000, [](int i) {
                    return QStringLiteral("%1,tb%1,,N%1,,'139%2,,T,1,,,,,,,,,,,,,,,,,,,,,,,\r\n")
                        .arg(i)
                        .arg(10000000 + i)
                        .toLatin1();
                });
            }},
        // A shop's export in GB18030 of 312,033 orders in 103,000,368 bytes, and one of 98.6 MiB picked after it.
        {QStringLiteral("buyers-gb18030-103mb.csv"),
            [](const QString& file) { Bench::writeChineseExport(file, 312033, 103000368); }},
        {QStringLiteral("buyers-gb18030-98.6mib.csv"),
            [](const QString& file) { Bench::writeChineseExport(file, 313300, qint64(98.6 * (1 << 20))); }},
    };
    // Workbooks: 300,000 customers, and 1,048,577 rows without a used range (the last one past the grid).
    const auto workbook = [&](const char* kind) {
        return [kind](const QString& file) {
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(ORVANE_SOURCE_DIR "/tests/support/bad_workbooks.py"), QString::fromLatin1(kind), file});
            if (!python.waitForFinished(600000) || python.exitCode() != 0)
                Bench::fail(QStringLiteral("bad_workbooks.py %1 failed").arg(QString::fromLatin1(kind)));
        };
    };
    const std::map<QString, std::function<void(const QString&)>> workbooks {
        {QStringLiteral("customers-300000.xlsx"), workbook("rows-300000")},
        {QStringLiteral("rows-1048577.xlsx"), workbook("rows-past-the-grid")},
    };
    std::vector<BigFile> all {
        {QStringLiteral("files.numbers.645000"), QStringLiteral("numbers"), QStringLiteral("导入号码群发短信"),
            path("numbers.txt"), {}},
        {QStringLiteral("files.buyers.99mb"), QStringLiteral("buyers"), QStringLiteral("导入淘宝买家数据"),
            path("buyers-99mb.csv"), {}},
        {QStringLiteral("files.buyers.20m-cells"), QStringLiteral("buyers"), QStringLiteral("导入淘宝买家数据"),
            path("buyers-20m-cells.csv"), {}},
        {QStringLiteral("files.buyers.gb18030"), QStringLiteral("buyers"), QStringLiteral("导入淘宝买家数据"),
            path("buyers-gb18030-103mb.csv"), path("buyers-gb18030-98.6mib.csv")},
        {QStringLiteral("files.customers.300000"), QStringLiteral("customers"), QStringLiteral("导入客户资料"),
            path("customers-300000.xlsx"), {}},
        {QStringLiteral("files.goods.300000"), QStringLiteral("goods"), QStringLiteral("导入商品资料"),
            path("customers-300000.xlsx"), {}},
        {QStringLiteral("files.customers.past-the-grid"), QStringLiteral("customers"), QStringLiteral("导入客户资料"),
            path("rows-1048577.xlsx"), {}},
        {QStringLiteral("files.goods.past-the-grid"), QStringLiteral("goods"), QStringLiteral("导入商品资料"),
            path("rows-1048577.xlsx"), {}},
        {QStringLiteral("files.providers.past-the-grid"), QStringLiteral("providers"), QStringLiteral("导入供应商资料"),
            path("rows-1048577.xlsx"), {}},
    };
    std::vector<BigFile> files;
    for (const BigFile& big : all) {
        if (!only.isEmpty()
            && std::none_of(only.begin(), only.end(), [&](const QString& o) { return big.measure.contains(o); }))
            continue;
        for (const QString& file : {big.file, big.second}) {
            if (file.isEmpty() || QFileInfo::exists(file))
                continue;
            const QString name = QFileInfo(file).fileName();
            const auto maker = makers.find(name);
            if (maker != makers.end())
                maker->second(file);
            else
                workbooks.at(name)(file);
        }
        files.push_back(big);
    }
    return files;
}

/// Python's csv module over the same file: its time and its peak memory (kB), the reference of the CSV files.
std::pair<double, long> pythonCsv(const QString& file)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import csv,sys,time,resource\n"
                           "t=time.monotonic()\n"
                           "enc='utf-8'\n"
                           "try: open(sys.argv[1],encoding=enc).read(1<<20)\n"
                           "except UnicodeDecodeError: enc='gb18030'\n"
                           "n=sum(1 for _ in csv.reader(open(sys.argv[1],encoding=enc,newline='')))\n"
                           "print((time.monotonic()-t)*1000, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n"),
            file});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        Bench::fail(QStringLiteral("python's csv module could not read %1").arg(file));
    const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toLong()};
}

// Big files within the program's bounds, each chosen through its import window's own command in a process of its
// own (big_file_window) on the large database: the read's time, the process's peak and held memory from /proc, and
// the longest the window waited for an answer to a ping meanwhile; the CSV files beside Python's csv module.
void bigFiles(Desktop& desktop, const Folder& folder)
{
    QTemporaryDir dir(QFileInfo(folder.database()).absolutePath() + QStringLiteral("/../files-XXXXXX"));
    if (!dir.isValid())
        Bench::fail(QStringLiteral("cannot make a folder for the big files"));
    const std::vector<BigFile> files
        = writeBigFiles(dir.path(), qEnvironmentVariable("BENCH_FILES").split(QLatin1Char(','), Qt::SkipEmptyParts));
    const QString app = QFileInfo(folder.program()).absolutePath();
    for (const BigFile& big : files) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ORVANE_APP_DIR"), QStringLiteral(ORVANE_APP_DIR));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        track(&child);
        QStringList arguments {app, big.window, big.file};
        if (!big.second.isEmpty())
            arguments << big.second;
        child.start(QStringLiteral(ORVANE_BIG_FILE_WINDOW), arguments);
        if (!child.waitForStarted())
            Bench::fail(QStringLiteral("big_file_window did not start"));
        Watch watch(desktop, child.processId());
        QByteArray line;
        const auto lineStarting = [&](const char* word) {
            return [&, word] {
                child.waitForReadyRead(0);
                while (child.canReadLine()) {
                    line = child.readLine().trimmed();
                    if (line.startsWith(word))
                        return true;
                }
                return false;
            };
        };
        const Window w = answering(watch, big.title);
        if (!watch.runUntil(lineStarting("ready"), 60000))
            Bench::fail(QStringLiteral("%1 was never ready").arg(big.title));
        const long before = line.split(' ').value(1).toLong();
        watch.runUntil([] { return false; }, 500);
        // Each "go" picks the next file; the peak of the second pick is its own (the first's peak is forgotten).
        struct Pick
        {
            QString file;
            QList<QByteArray> read;
            double longest = 0;
            size_t pings = 0;
        };
        std::vector<Pick> picks;
        for (const QString& file : {big.file, big.second}) {
            if (file.isEmpty())
                continue;
            const double from = watch.now();
            child.write(picks.empty() ? "go\n" : "forget-peak\ngo\n");
            if (!watch.runUntil(lineStarting("read"), 900000))
                Bench::fail(QStringLiteral("%1 did not read %2").arg(big.title, file));
            picks.push_back(
                {file, line.split(' '), longestPing(watch, w.id, from), watch.pings(w.id, from, 1e12).size()});
        }
        child.write("close\n");
        if (!watch.runUntil(lineStarting("closed"), 60000))
            Bench::fail(QStringLiteral("%1 did not close").arg(big.title));
        const long closed = line.split(' ').value(1).toLong();
        child.closeWriteChannel();
        if (!child.waitForFinished(30000))
            child.kill();
        untrack(&child);
        for (size_t i = 0; i < picks.size(); ++i) {
            const Pick& pick = picks[i];
            out() << QStringLiteral(
                "%1%2: %3 (%4 MB) in %5: read in %6 ms; peak RSS %7 MB (%8 MB before), %9 MB held "
                "after, %10 MB once the window closed; longest ping %11 ms of %12 pings every %13 ms")
                         .arg(big.measure, i == 0 ? QString() : QStringLiteral(".second-pick"))
                         .arg(QFileInfo(pick.file).fileName())
                         .arg(QFileInfo(pick.file).size() / 1e6, 0, 'f', 1)
                         .arg(big.title)
                         .arg(pick.read.value(1).toLong())
                         .arg(pick.read.value(2).toLong() / 1024.0, 0, 'f', 0)
                         .arg(before / 1024.0, 0, 'f', 0)
                         .arg(pick.read.value(3).toLong() / 1024.0, 0, 'f', 0)
                         .arg(closed / 1024.0, 0, 'f', 0)
                         .arg(pick.longest, 0, 'f', 1)
                         .arg(pick.pings)
                         .arg(kPingEveryMs)
                  << Qt::endl;
        }
        if (big.file.endsWith(QLatin1String(".csv"))) {
            const auto [ms, kb] = pythonCsv(big.file);
            out() << QStringLiteral("%1.reference: Python's csv module read it in %2 ms, peak RSS %3 MB")
                         .arg(big.measure)
                         .arg(ms, 0, 'f', 0)
                         .arg(kb / 1024.0, 0, 'f', 0)
                  << Qt::endl;
        }
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench::quietQt();
    std::atexit(endStarted);
    const QString large = Bench::largeDatabase(argc, argv);
    const int runs = Bench::runs(5);
    const int settleMs
        = qEnvironmentVariableIntValue("BENCH_SETTLE_MS") > 0 ? qEnvironmentVariableIntValue("BENCH_SETTLE_MS") : 15000;
    const QStringList sections = qEnvironmentVariable("BENCH_PARTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto wanted = [&](const char* name) { return sections.isEmpty() || sections.contains(QLatin1String(name)); };
    Desktop desktop;
    Folder folder(large, false);
    if (wanted("stats"))
        statisticsWindows(desktop, folder, runs);
    if (wanted("sales"))
        salesWindows(desktop, folder, runs);
    if (wanted("files"))
        bigFiles(desktop, folder);
    if (wanted("lists"))
        listWindows(desktop, folder, runs);
    if (wanted("scroll"))
        scrollWindows(desktop, folder, runs);
    if (!sections.isEmpty() && std::all_of(sections.begin(), sections.end(), [](const QString& s) {
            return s == QLatin1String("stats") || s == QLatin1String("sales") || s == QLatin1String("files")
                || s == QLatin1String("lists") || s == QLatin1String("scroll");
        }))
        return 0;
    Folder empty(large, true);
    out() << QStringLiteral("start: load average at the start %1").arg(loadAverage()) << Qt::endl;

    // A bare Qt dialog: what any Qt program pays to show a window here.
    if (wanted("start")) {
        std::vector<double> plain;
        for (int i = 0; i < runs; ++i)
            plain.push_back(plainWindowOnce(desktop));
        Bench::report(QStringLiteral("window.plain"), QStringLiteral("a bare Qt dialog, launch to answering"),
            figuresOf(plain), QStringLiteral("the same"), figuresOf(plain));
    }

    // The first start on each copy does what every later start finds done.
    for (const Folder* f : {&folder, &empty}) {
        Program program(desktop, f->program());
        startOnce(desktop, program, 500);
        program.stop();
        f->settle();
    }
    if (wanted("memory"))
        memoryUse(desktop, folder, empty, settleMs);

    std::vector<Start> idle;
    for (int i = 0; i < runs && wanted("start"); ++i) {
        Program program(desktop, empty.program());
        idle.push_back(startOnce(desktop, program, settleMs));
        program.stop();
        empty.settle();
    }
    std::vector<Start> warm;
    for (int i = 0; i < runs && wanted("start"); ++i) {
        Program program(desktop, folder.program());
        warm.push_back(startOnce(desktop, program, settleMs));
        program.stop();
        folder.settle();
    }
    if (wanted("start"))
        printStarts(QStringLiteral("start.warm"), warm, QStringLiteral("the program on an empty database"), idle);

    // The login left alone while the start's set-up goes on behind it, beside a bare Qt dialog left alone.
    if (wanted("start")) {
        std::vector<double> atLogin;
        std::vector<double> plainIdle;
        for (int i = 0; i < runs; ++i) {
            plainIdle.push_back(plainIdleOnce(desktop, settleMs));
            Program program(desktop, folder.program());
            atLogin.push_back(loginIdleOnce(desktop, program, settleMs));
            program.stop();
            folder.settle();
        }
        Bench::report(QStringLiteral("start.login.stall"),
            QStringLiteral("largest stall of the window thread at the login, from its first answer for %1 s")
                .arg(settleMs / 1000),
            figuresOf(atLogin), QStringLiteral("a bare Qt dialog left alone as long"), figuresOf(plainIdle));
    }

    std::vector<Start> cold;
    std::vector<Start> coldIdle;
    Cold how = Cold::No;
    for (int i = 0; i < runs && wanted("cold"); ++i) {
        for (const bool large : {false, true}) {
            const Folder& f = large ? folder : empty;
            Program program(desktop, f.program());
            how = dropCache(f);
            (large ? cold : coldIdle).push_back(startOnce(desktop, program, settleMs));
            program.stop();
            f.settle();
        }
    }
    if (wanted("cold"))
        out() << QStringLiteral("start.cold: %1")
                     .arg(how == Cold::WholeCache
                             ? QStringLiteral("the whole page cache dropped before each start")
                             : QStringLiteral(
                                 "this machine does not let the page cache be dropped: only the database and "
                                 "the program's file evicted before each start"))
              << Qt::endl;
    if (wanted("cold"))
        printStarts(
            QStringLiteral("start.cold"), cold, QStringLiteral("the program on an empty database, cold"), coldIdle);
    out() << QStringLiteral("start: load average at the end %1").arg(loadAverage()) << Qt::endl;

    // F3 in the main window to the customer list mapped and answering; closed again, and again.
    if (wanted("list")) {
        Program program(desktop, folder.program());
        std::unique_ptr<Watch> watch;
        startOnce(desktop, program, 3000, &watch);
        std::vector<double> mapped;
        std::vector<double> answering;
        for (int i = 0; i < runs; ++i) {
            const double pressedAt = watch->now();
            desktop.press(kF3);
            const Window list = watch->answering(
                QStringLiteral("查询客户信息"), 60000, QStringLiteral("the customer list never answered"));
            mapped.push_back(list.mappedAt - pressedAt);
            answering.push_back(list.answeredAt - pressedAt);
            watch->close(list.id);
            if (!watch->runUntil([&] { return watch->isGone(list.id); }, 30000))
                Bench::fail(QStringLiteral("the customer list did not close"));
            watch->runUntil([] { return false; }, 500);
        }
        program.stop();
        folder.settle();
        Bench::PlainConnection plain(folder.database());
        const auto statements = [&] { CustomerListStatements::opening(plain, Bench::databaseToday()); };
        statements();
        const Bench::Figures reference = Bench::measure(runs, statements);
        Bench::report(QStringLiteral("list.open.mapped"), QStringLiteral("F3 to the customer list mapped"),
            figuresOf(mapped), QStringLiteral("the list's statements on a warm sqlite3 connection"), reference);
        Bench::report(QStringLiteral("list.open.answering"), QStringLiteral("F3 to the customer list answering"),
            figuresOf(answering), QStringLiteral("the list's statements on a warm sqlite3 connection"), reference);
    }
    if (wanted("card"))
        cardFromQuickSearch(desktop, folder, runs);

    // The quick search: the first key typed into "快速搜索" half a second after the main window answered (the copy of
    // the customers is then still being read), and a second key, each to the main window answering.
    if (wanted("quick")) {
        std::vector<double> firstKey;
        std::vector<double> nextKey;
        for (int i = 0; i < runs; ++i) {
            Program program(desktop, folder.program());
            std::unique_ptr<Watch> watch;
            startOnce(desktop, program, 300, &watch);
            const std::optional<Window> main = watch->window(QStringLiteral("单机版"));
            const QRect inside = desktop.geometry(main->id);
            desktop.click(inside.right() + 1 - 236, inside.top() + 64);
            watch->runUntil([] { return false; }, 200);
            for (const xcb_keysym_t key : {kDigitOne, kDigitThree}) {
                const double pressedAt = watch->now();
                desktop.press(key);
                const uint32_t ping = watch->pingNow(main->id);
                if (!watch->runUntil([&] { return watch->answeredAt(ping) >= 0; }, 60000))
                    Bench::fail(QStringLiteral("the main window never answered after a key of the quick search"));
                (key == kDigitOne ? firstKey : nextKey).push_back(watch->answeredAt(ping) - pressedAt);
                watch->runUntil([] { return false; }, 1500);
            }
            program.stop();
            folder.settle();
        }
        const auto search = [](const QString& typed) {
            return QStringLiteral("SELECT CustomId, CustomNo, CustomName, CustomCompany, CustomCity, mobileNo, "
                                  "ContactTel, userDefField1, NAMEPY, COMPANYPY FROM S_CustomInfo "
                                  "WHERE instr(upper(NAMEPY), '%1') > 0 OR instr(upper(COMPANYPY), '%1') > 0 "
                                  "OR instr(upper(CustomNo), '%1') > 0 OR instr(ContactTel, '%1') > 0 "
                                  "OR instr(mobileNo, '%1') > 0 OR instr(userDefField1, '%1') > 0 "
                                  "OR instr(upper(CustomName), '%1') > 0 OR instr(upper(CustomCompany), '%1') > 0;")
                .arg(typed);
        };
        Bench::report(QStringLiteral("quicksearch.first"),
            QStringLiteral("first key \"1\" 0.5 s after the main window answered, to the main window answering"),
            figuresOf(firstKey), QStringLiteral("the same search as SQL, sqlite3 shell"),
            Bench::measureShell(
                runs, [&] { return folder.database(); }, search(QStringLiteral("1"))));
        Bench::report(QStringLiteral("quicksearch.next"),
            QStringLiteral("next key (\"13\"), to the main window answering"), figuresOf(nextKey),
            QStringLiteral("the same search as SQL, sqlite3 shell"),
            Bench::measureShell(
                runs, [&] { return folder.database(); }, search(QStringLiteral("13"))));
    }

    // "全部清除": every due reminder. Enter on "确定要清除所有提醒吗？" to the main window answering, to the pending
    // window gone, and to the clearing written (read from the file); the same change in two statements in the sqlite3
    // shell.
    if (wanted("clear")) {
        std::vector<double> answering;
        std::vector<double> gone;
        std::vector<double> written;
        QString dueBefore;
        int due = 0;
        int dueAfter = 0;
        // A text read from the file as it holds it now.
        const auto readNow = [&](const QString& statement) {
            sqlite3* probe = nullptr;
            sqlite3_open_v2(QFile::encodeName(folder.database()).constData(), &probe, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* q = nullptr;
            const QByteArray sql = statement.toUtf8();
            QString value;
            if (sqlite3_prepare_v2(probe, sql.constData(), -1, &q, nullptr) == SQLITE_OK
                && sqlite3_step(q) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
            sqlite3_finalize(q);
            sqlite3_close(probe);
            return value;
        };
        // The armed reminders that start before the clearing: each one cleared moves past it, or is disarmed.
        const auto armedDue = [&] {
            return readNow(
                QStringLiteral("select count(*) from Events where AlarmSet = 1 and StartTime < '%1'").arg(dueBefore))
                .toInt();
        };
        // What the clearing changes, in one figure: it is written in one transaction.
        const auto armed = [&] {
            return readNow(QStringLiteral("select count(*) || ' ' || total(julianday(StartTime)) from Events "
                                          "where AlarmSet = 1"));
        };
        for (int i = 0; i < Bench::runs(3); ++i) {
            folder.fresh();
            Program program(desktop, folder.program());
            std::unique_ptr<Watch> watch;
            startOnce(desktop, program, 300, &watch);
            const std::optional<Window> main = watch->window(QStringLiteral("单机版"));
            const Window notice
                = watch->answering(QStringLiteral("个提醒"), 90000, QStringLiteral("no pending-reminder window came"));
            watch->runUntil([] { return false; }, 500);
            dueBefore = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            xcb_set_input_focus(desktop.conn, XCB_INPUT_FOCUS_POINTER_ROOT, notice.id, XCB_CURRENT_TIME);
            watch->runUntil([] { return false; }, 300);
            desktop.chord(kAlt, kLetterA);
            watch->answering(QStringLiteral("提示"), 30000, QStringLiteral("\"全部清除\" asked nothing"));
            due = armedDue();
            const QString before = armed();
            const double pressedAt = watch->now();
            desktop.press(kReturn);
            const uint32_t ping = watch->pingNow(main->id);
            if (!watch->runUntil([&] { return watch->answeredAt(ping) >= 0; }, 60000))
                Bench::fail(QStringLiteral("the main window never answered after the clearing"));
            answering.push_back(watch->answeredAt(ping) - pressedAt);
            if (!watch->runUntil([&] { return watch->isGone(notice.id); }, 60000))
                Bench::fail(QStringLiteral("the pending-reminder window stayed"));
            gone.push_back(watch->now() - pressedAt);
            QElapsedTimer polled;
            polled.start();
            while (armed() == before) {
                if (polled.elapsed() > 60000)
                    Bench::fail(QStringLiteral("the clearing was not written"));
                watch->runUntil([] { return false; }, 20);
            }
            written.push_back(watch->now() - pressedAt);
            dueAfter = armedDue();
            program.stop();
            folder.settle();
        }
        folder.fresh();
        const QString change = QStringLiteral(
            "BEGIN; update Events set AlarmSet = 0 where AlarmSet = 1 and StartTime < '%1' and coalesce(RepeatCode, 0) "
            "<> 6; update Events set StartTime = datetime(StartTime, '+' || y || ' years'), "
            "EndTime = datetime(EndTime, '+' || y || ' years') from (select RecordID as id, "
            "strftime('%Y', '%1') - strftime('%Y', StartTime) + (substr(StartTime, 6) <= substr('%1', 6)) as y "
            "from Events where AlarmSet = 1 and StartTime < '%1' and RepeatCode = 6) where RecordID = id; ROLLBACK;")
                                   .arg(dueBefore);
        const Bench::Figures shell = Bench::measureShell(
            Bench::runs(3), [&] { return folder.database(); }, change);
        out() << QStringLiteral("clearall: %1 reminders due, %2 due after the clearing").arg(due).arg(dueAfter)
              << Qt::endl;
        Bench::report(QStringLiteral("clearall.answering"),
            QStringLiteral("Enter on the question to the main window answering"), figuresOf(answering),
            QStringLiteral("the same change in two statements, sqlite3 shell"), shell);
        Bench::report(QStringLiteral("clearall.gone"), QStringLiteral("Enter to the pending window gone"),
            figuresOf(gone), QStringLiteral("the same change in two statements, sqlite3 shell"), shell);
        Bench::report(QStringLiteral("clearall.written"), QStringLiteral("Enter to the clearing written in the file"),
            figuresOf(written), QStringLiteral("the same change in two statements, sqlite3 shell"), shell);
    }
    return 0;
}
