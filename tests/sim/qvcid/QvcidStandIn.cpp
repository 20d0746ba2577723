// A stand-in for the maker's caller-id library: the four entry points the program calls, and control
// entries (QVCIDSim*) through which a test scripts its answers and makes it call back from a thread of its own,
// as the real library does.

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Callback = void (*)(const char*);

std::mutex g_mutex;
Callback g_event = nullptr;
Callback g_raw = nullptr;
int g_initHandle = 1;
int g_type = 1;
int g_sendResult = 0;
int g_freeCount = 0;
int g_liveHandle = 0;
std::vector<std::string> g_sent;
std::vector<std::thread> g_threads;

std::string toUtf8(const char16_t* text, int length)
{
    std::string out;
    for (int i = 0; i < length; ++i) {
        unsigned c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unsigned(text[++i]) - 0xDC00);
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void joinThreads()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(g_mutex);
        threads.swap(g_threads);
    }
    for (std::thread& t : threads)
        t.join();
}

} // namespace

extern "C" {

int QVCIDInit(Callback eventProc, Callback rawProc)
{
    std::lock_guard lock(g_mutex);
    if (g_initHandle <= 0)
        return g_initHandle;
    g_event = eventProc;
    g_raw = rawProc;
    g_liveHandle = g_initHandle;
    return g_initHandle;
}

void QVCIDFree(int handle)
{
    // Like a real driver: no callback runs any more once Free has returned.
    joinThreads();
    std::lock_guard lock(g_mutex);
    if (handle == g_liveHandle) {
        g_event = nullptr;
        g_raw = nullptr;
        g_liveHandle = 0;
    }
    ++g_freeCount;
}

int QVCIDGetType()
{
    std::lock_guard lock(g_mutex);
    return g_liveHandle > 0 ? g_type : 0;
}

int QVCIDSendCmd(const char16_t* command, int length)
{
    std::lock_guard lock(g_mutex);
    g_sent.push_back(toUtf8(command, length));
    return g_sendResult;
}

// ---- control entries for the tests

void QVCIDSimReset()
{
    joinThreads();
    std::lock_guard lock(g_mutex);
    g_event = g_raw = nullptr;
    g_initHandle = 1;
    g_type = 1;
    g_sendResult = 0;
    g_freeCount = 0;
    g_liveHandle = 0;
    g_sent.clear();
}

void QVCIDSimSetInitHandle(int handle)
{
    std::lock_guard lock(g_mutex);
    g_initHandle = handle;
}

void QVCIDSimSetType(int type)
{
    std::lock_guard lock(g_mutex);
    g_type = type;
}

void QVCIDSimSetSendResult(int result)
{
    std::lock_guard lock(g_mutex);
    g_sendResult = result;
}

int QVCIDSimFreeCount()
{
    std::lock_guard lock(g_mutex);
    return g_freeCount;
}

int QVCIDSimSentCount()
{
    std::lock_guard lock(g_mutex);
    return int(g_sent.size());
}

// Copies command i (UTF-8, zero-terminated) into the buffer; answers its length, -1 when there is none.
int QVCIDSimSent(int i, char* buffer, int size)
{
    std::lock_guard lock(g_mutex);
    if (i < 0 || i >= int(g_sent.size()) || size <= 0)
        return -1;
    const std::string& s = g_sent[std::size_t(i)];
    std::strncpy(buffer, s.c_str(), std::size_t(size - 1));
    buffer[size - 1] = '\0';
    return int(s.size());
}

// Calls back from a new thread: raw = 0 the event callback, 1 the raw-text callback; `times` calls in a row.
void QVCIDSimFire(int raw, const char* text, int times)
{
    std::string copy(text);
    std::lock_guard lock(g_mutex);
    g_threads.emplace_back([raw, copy, times] {
        for (int n = 0; n < times; ++n) {
            Callback callback;
            {
                std::lock_guard inner(g_mutex);
                callback = raw ? g_raw : g_event;
            }
            if (callback)
                callback(copy.c_str());
        }
    });
}

// Waits until every callback thread has ended.
void QVCIDSimJoin()
{
    joinThreads();
}

} // extern "C"
