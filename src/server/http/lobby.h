// Connections the server has accepted but holds by their descriptors alone, outside its
// limits: those that wait for room and have sent nothing yet, and those closing: refused, whose
// answer is out, or answered, whose client may still be sending. All share one epoll set, one
// notifier and one timer, and no socket objects, so that holding or refusing a connection costs
// a few system calls: a flood of connections that send nothing costs the server far less than
// serving a request does. A waiting connection is handed back as soon as its first bytes come;
// when its time is up, or when the lobby is full (the oldest first, those held as spared after
// all others), it is answered and let go. A closing connection closes without a reset: its
// sending side is shut down and what the client still sends is dropped until it closes or a
// short time has passed; when the closing line is full, the oldest is closed at once.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <list>
#include <unordered_map>

class QSocketNotifier;

namespace QHttpEngine {

class Lobby : public QObject
{
public:
    explicit Lobby(QObject* parent = nullptr);
    // Closes every connection still held.
    ~Lobby() override;

    // How many connections may wait, and as many may be closing; beyond, the oldest goes.
    void setCapacity(int connections) { m_capacity = qMax(1, connections); }
    // How long a connection may wait for its first bytes, and linger after its refusal.
    void setTimes(int waitMs, int lingerMs);
    // The answers to a connection whose wait is over and to one that makes room for a newer
    // (an empty one: closed without a word).
    void setAnswers(const QByteArray& expired, const QByteArray& displaced);
    // Takes a waiting connection back once its first bytes have come, with the time it waited;
    // the descriptor is the callee's from then on.
    void setReady(std::function<void(int descriptor, qint64 waitedMs)> ready) { m_ready = std::move(ready); }

    // Holds a connection (its descriptor is the lobby's from then on) until it sends. A
    // `spared` one is let go for a newer only when every one waiting is spared.
    void hold(int descriptor, bool spared = false);
    // Writes `answer` (nothing when empty) and closes the connection as above; the descriptor
    // is the lobby's from then on.
    void refuse(int descriptor, const QByteArray& answer);
    // Out of descriptors: closes up to `count` connections at once, those closing first (the
    // oldest first), then those waiting (answered as displaced). Answers how many it closed.
    int release(int count);

    int waiting() const { return static_cast<int>(m_waiting.size() + m_spared.size()); }
    int closing() const { return static_cast<int>(m_closing.size()); }

private:
    enum Line { Waiting, Spared, Closing };
    struct Entry {
        Line line = Waiting;
        qint64 sinceMs = 0;  // held, or refused, then
        std::list<int>::iterator place;
    };

    // Adds the descriptor to the epoll set; closes it and answers false when that fails.
    bool watch(int descriptor);
    std::list<int>& line(Line which);
    // Enters a watched descriptor at the back of its line.
    void enter(int descriptor, Line which);
    // The waiting connection to let go first: the oldest, spared ones after all others.
    int firstToGo() const;
    // Handles what the epoll set reports, without waiting.
    void poll();
    void handle(int descriptor);
    // Answers the connections whose wait is over, closes those whose linger is.
    void expire();
    void schedule();
    // No longer watched; the descriptor stays open.
    void forget(int descriptor);
    // Forgotten and closed.
    void drop(int descriptor);

    int m_epoll = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_timer;
    qint64 m_dueMs = -1;  // the timer's, while it is armed
    QElapsedTimer m_clock;
    int m_capacity = 1024;
    int m_waitMs = 10000;
    int m_lingerMs = 2000;
    QByteArray m_expired;
    QByteArray m_displaced;
    std::function<void(int, qint64)> m_ready;
    std::unordered_map<int, Entry> m_entries;
    // Oldest first, so that their deadlines come in this order too.
    std::list<int> m_waiting;
    std::list<int> m_spared;
    std::list<int> m_closing;
    bool m_polling = false;
};

} // namespace QHttpEngine
