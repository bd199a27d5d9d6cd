#include "devices/ui/StreamedSearch.h"

#include "devices/DeviceOperations.h"
#include "devices/ui/DeviceCall.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// How long the answers must have paused before a full table ends the search: the
// devices beyond it answer the same requests in the same burst. The search asks at its
// ticks (at least every 50 ms), so a full table ends it at the first tick after the burst.
constexpr int QuietAfterFullMs = 20;

// What the search's thread and the window's thread share while it runs.
class SearchState
{
public:
    SearchState(int capacity, std::function<void(const DeviceEntry&, int)> onFound)
        : m_capacity(capacity), m_onFound(std::move(onFound))
    {}

    // On the search's thread, for every answer and every tick; true ends the search.
    bool OnProgress(const SearchProgress& progress)
    {
        if (progress.entry) {
            m_lastAnswerMs = progress.elapsedMs;
            {
                const std::lock_guard lock(m_mutex);
                m_arrived.push_back(*progress.entry);
            }
            // One hand-over at a time is posted; it takes all that arrived until it runs.
            if (!m_handOverPosted.exchange(true)) {
                QMetaObject::invokeMethod(
                    &m_receiver, [this] { HandOver(); }, Qt::QueuedConnection);
            }
        }
        return m_cancelled || (progress.found >= m_capacity &&
                               progress.elapsedMs - m_lastAnswerMs >= QuietAfterFullMs);
    }

    // On the window's thread: hands what arrived to onFound.
    void HandOver()
    {
        m_handOverPosted = false;
        std::vector<DeviceEntry> arrived;
        {
            const std::lock_guard lock(m_mutex);
            arrived.swap(m_arrived);
        }
        for (const DeviceEntry& entry : arrived) {
            m_onFound(entry, ++m_handedOver);
        }
    }

    void Cancel() { m_cancelled = true; }
    [[nodiscard]] bool Cancelled() const { return m_cancelled; }

private:
    const int m_capacity;
    const std::function<void(const DeviceEntry&, int)> m_onFound;
    // The hand-overs are posted to it; it goes, with those still queued, after the search.
    QObject m_receiver;
    std::mutex m_mutex;
    std::vector<DeviceEntry> m_arrived;
    std::atomic<bool> m_handOverPosted{false};
    std::atomic<bool> m_cancelled{false};
    int m_lastAnswerMs = 0; // the search's thread only
    int m_handedOver = 0;   // the window's thread only
};

} // namespace

SearchOutcome
SearchWhileWindowAnswers(DeviceHost& host, const QString& progress, int timeoutMs, int capacity,
                         const std::function<void(const DeviceEntry& entry, int answered)>& onFound)
{
    SearchState state(capacity, onFound);
    const std::int32_t answered = OffUiThread(
        host, progress,
        [&] {
            return devops::Search(
                timeoutMs, [&state](const SearchProgress& p) { return state.OnProgress(p); });
        },
        [&state] { state.Cancel(); });
    // What arrived after the last hand-over the window ran.
    state.HandOver();
    return {std::max(answered, 0), state.Cancelled()};
}
