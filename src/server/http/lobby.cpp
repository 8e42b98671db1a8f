/*
 * Holds connections by descriptor until the client's first byte arrives, then passes them to
 * m_ready. A held descriptor has an entry in m_entries and a place in one of three lines (waiting,
 * spared, closing), and one epoll set behind a single notifier watches them. A refused connection
 * moves to the closing line, where its input is dropped until the client closes or the linger time
 * ends. The lobby owns a descriptor from hold() until it closes it or hands it over.
 */
#include "lobby.h"

#include <QSocketNotifier>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace QHttpEngine {

namespace {

// What one pass takes of a refused client's bytes; the rest waits for the next.
constexpr int kDropChunks = 4;

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Reads and drops what the client has sent; false once it has closed (or the connection failed).
bool dropInput(int descriptor)
{
    char buffer[16384];
    for (int i = 0; i < kDropChunks; ++i) {
        const ssize_t got = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            continue;
        return got < 0 && wouldBlock();
    }
    return true;
}

} // namespace

Lobby::Lobby(QObject* parent) : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Lobby::expire);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll >= 0) {
        m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Lobby::poll);
    }
}

Lobby::~Lobby()
{
    for (const auto& entry : m_entries)
        ::close(entry.first);
    delete m_notifier;
    if (m_epoll >= 0)
        ::close(m_epoll);
}

void Lobby::setTimes(int waitMs, int lingerMs)
{
    m_waitMs = waitMs;
    m_lingerMs = lingerMs;
}

void Lobby::setAnswers(const QByteArray& expired, const QByteArray& displaced)
{
    m_expired = expired;
    m_displaced = displaced;
}

void Lobby::hold(int descriptor, bool spared)
{
    if (waiting() >= m_capacity) {
        // A connection whose bytes have come meanwhile goes on rather than out.
        poll();
        if (waiting() >= m_capacity)
            refuse(firstToGo(), m_displaced);
    }
    if (watch(descriptor))
        enter(descriptor, spared ? Spared : Waiting);
}

// Spared connections go last, and each line gives up its oldest first. At least one connection
// must be waiting.
int Lobby::firstToGo() const
{
    return m_waiting.empty() ? m_spared.front() : m_waiting.front();
}

// Works for a held descriptor and for one the lobby has not seen; either way the caller gives it
// up.
void Lobby::refuse(int descriptor, const QByteArray& answer)
{
    const auto known = m_entries.find(descriptor);
    if (known != m_entries.end() && known->second.line == Closing)
        return;
    if (!answer.isEmpty())
        ::send(descriptor, answer.constData(), static_cast<size_t>(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(descriptor, SHUT_WR);
    // Input already here is drained first, since closing with unread bytes would reset the
    // connection and could lose the answer.
    if (!dropInput(descriptor)) {
        // The client has gone already.
        if (known != m_entries.end())
            drop(descriptor);
        else
            ::close(descriptor);
        return;
    }
    if (known == m_entries.end()) {
        if (!watch(descriptor))
            return;
    } else {
        // Only the place in the old line goes; the entry and its epoll registration stay, and
        // enter() files it anew.
        line(known->second.line).erase(known->second.place);
    }
    if (closing() >= m_capacity)
        drop(m_closing.front());
    enter(descriptor, Closing);
}

// Frees up to count descriptors at once, without lingering: those closing first, as they have had
// their turn, then waiting ones. With one closing and one waiting, release(3) returns 2.
int Lobby::release(int count)
{
    int closed = 0;
    for (; closed < count && !m_closing.empty(); ++closed)
        drop(m_closing.front());
    for (; closed < count && waiting() > 0; ++closed) {
        const int descriptor = firstToGo();
        ::send(descriptor, m_displaced.constData(), static_cast<size_t>(m_displaced.size()),
               MSG_DONTWAIT | MSG_NOSIGNAL);
        drop(descriptor);
    }
    return closed;
}

// Takes over the descriptor even on failure: it is closed then, and the caller must not use it
// again.
bool Lobby::watch(int descriptor)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = descriptor;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) == 0)
        return true;
    ::close(descriptor);
    return false;
}

std::list<int>& Lobby::line(Line which)
{
    return which == Closing ? m_closing : which == Spared ? m_spared : m_waiting;
}

void Lobby::enter(int descriptor, Line which)
{
    // Appending with the current time keeps each line ordered by age, so expire() and schedule()
    // need to look only at its front. The stored iterator lets an entry leave from the middle
    // without a search.
    Entry& entry = m_entries[descriptor];
    entry.line = which;
    entry.sinceMs = m_clock.elapsed();
    std::list<int>& into = line(which);
    entry.place = into.insert(into.end(), descriptor);
    schedule();
}

void Lobby::poll()
{
    // m_ready may lead back here through hold(); the pass already running then carries on alone.
    if (m_polling)
        return;
    m_polling = true;
    epoll_event events[256];
    // Bounded, so that a flood cannot keep the server here.
    for (int round = 0; round < 16; ++round) {
        const int count = ::epoll_wait(m_epoll, events, 256, 0);
        for (int i = 0; i < count; ++i)
            handle(events[i].data.fd);
        if (count < 256)
            break;
    }
    m_polling = false;
}

void Lobby::handle(int descriptor)
{
    // Every check asks the connection itself: a descriptor reported may have been closed and
    // taken again while this pass ran.
    const auto it = m_entries.find(descriptor);
    if (it == m_entries.end())
        return;
    if (it->second.line == Closing) {
        if (!dropInput(descriptor))
            drop(descriptor);
        return;
    }
    char first = 0;
    const ssize_t got = ::recv(descriptor, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) {
        const qint64 waited = m_clock.elapsed() - it->second.sinceMs;
        // Out of the epoll set and the lines before the callback, which now owns the descriptor.
        // The byte was only peeked at, so it is still there to be read.
        forget(descriptor);
        if (m_ready)
            m_ready(descriptor, waited);
        else
            ::close(descriptor);
    } else if (got == 0 || !wouldBlock()) {
        drop(descriptor);
    }
}

void Lobby::expire()
{
    m_dueMs = -1;
    const qint64 now = m_clock.elapsed();
    // refuse() takes the front out of its line each time, so the loop moves on; an entry it puts
    // in the closing line starts a fresh linger time.
    for (std::list<int>* waiting : {&m_waiting, &m_spared}) {
        while (!waiting->empty() && now >= m_entries[waiting->front()].sinceMs + m_waitMs)
            refuse(waiting->front(), m_expired);
    }
    while (!m_closing.empty() && now >= m_entries[m_closing.front()].sinceMs + m_lingerMs)
        drop(m_closing.front());
    schedule();
}

void Lobby::schedule()
{
    qint64 due = -1;
    const auto earlier = [&due](qint64 ms) { due = due < 0 ? ms : qMin(due, ms); };
    if (!m_waiting.empty())
        earlier(m_entries[m_waiting.front()].sinceMs + m_waitMs);
    if (!m_spared.empty())
        earlier(m_entries[m_spared.front()].sinceMs + m_waitMs);
    if (!m_closing.empty())
        earlier(m_entries[m_closing.front()].sinceMs + m_lingerMs);
    // Armed for the earliest only: a timer that comes early for an entry gone finds nothing.
    if (due < 0 || (m_timer.isActive() && m_dueMs <= due))
        return;
    // With the timer set for 5000 ms, an entry due at 7000 leaves it alone and one due at 3000
    // restarts it.
    m_dueMs = due;
    m_timer.start(static_cast<int>(qMax<qint64>(0, due - m_clock.elapsed())));
}

void Lobby::forget(int descriptor)
{
    const auto it = m_entries.find(descriptor);
    if (it == m_entries.end())
        return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, descriptor, nullptr);
    line(it->second.line).erase(it->second.place);
    m_entries.erase(it);
}

void Lobby::drop(int descriptor)
{
    forget(descriptor);
    ::close(descriptor);
}

} // namespace QHttpEngine
