#include "platform/BackingStoreWarmup.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace BackingStoreWarmup {

namespace {

void touch(const uchar* begin, qsizetype bytes)
{
    const auto page = static_cast<qsizetype>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<quintptr>(begin) / page * page;
    const auto end = reinterpret_cast<quintptr>(begin) + static_cast<quintptr>(bytes);
#ifdef MADV_POPULATE_WRITE
    // One call makes every page writable; contents stay as they are. Kernels before 5.14 refuse it and the reads
    // below fault the pages in.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
    // A read from this process makes each page ready for its first write as well.
    for (quintptr at = first; at < end; at += page)
        (void)*reinterpret_cast<const volatile uchar*>(std::max(at, reinterpret_cast<quintptr>(begin)));
}

/// Owns the thread; a child of the window, watching it and its platform window for whatever may paint into or free
/// the memory. A widget deletes its children before its backing store, so a window deleted at once waits here too.
class Warmup final : public QObject
{
public:
    Warmup(QWidget* window, const uchar* begin, qsizetype bytes)
        : QObject(window)
        , m_window(window->windowHandle())
    {
        try {
            m_thread = std::thread([begin, bytes] { touch(begin, bytes); });
        } catch (const std::system_error&) {
            return; // no thread to spare: the first paint faults the pages in itself
        }
        window->installEventFilter(this);
        m_window->installEventFilter(this);
    }
    ~Warmup() override { finish(); }
    Warmup(const Warmup&) = delete;
    Warmup& operator=(const Warmup&) = delete;

    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::UpdateRequest:
        case QEvent::Paint:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::PlatformSurface:
        case QEvent::DeferredDelete:
            finish();
            if (m_window)
                m_window->removeEventFilter(this);
            if (auto* widget = qobject_cast<QWidget*>(parent()))
                widget->removeEventFilter(this);
            deleteLater();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWindow> m_window;
    std::thread m_thread;
};

} // namespace

void start(QWidget* window)
{
    if (!window || !window->isWindow() || !window->windowHandle())
        return;
    QBackingStore* store = window->backingStore();
    if (!store || store->size() == window->size())
        return;
    store->resize(window->size());
    auto* image = dynamic_cast<QImage*>(store->paintDevice());
    if (!image || image->isNull())
        return;
    new Warmup(window, image->constBits(), image->sizeInBytes());
}

} // namespace BackingStoreWarmup
