/*
 * Trims log files by name pattern and modification time. A LogRoller hands its stored list to the
 * static roll, which runs each type in turn and logs what was deleted when asked to.
 */
#include "qt/logroller.h"

#include <QDebug>
#include <QDir>

namespace orvu {

LogType::LogType(const QString& name, const QString& folder, const QString& prefix, int maxCount,
                 const QString& suffix, bool oldestFirst)
    : m_name(name)
    , m_folder(folder)
    , m_prefix(prefix)
    , m_suffix(suffix)
    , m_maxCount(maxCount)
    , m_oldestFirst(oldestFirst)
{
}

int32_t LogType::roll() const
{
    QDir folder(m_folder);
    const QStringList filter{m_prefix + QLatin1Char('*') + m_suffix};
    QDir::SortFlags order = QDir::Time;
    if (m_oldestFirst)
        order |= QDir::Reversed;
    QStringList names = folder.entryList(filter, QDir::Files, order);

    int32_t deleted = 0;
    // Each name leaves the list whether or not its file could be removed, so the loop ends even on
    // failures, which are just not counted. With a limit of 3 and 5 matches, two deletions are
    // tried; if one fails, 1 is returned and 4 files stay.
    while (names.size() > m_maxCount) {
        if (folder.remove(names.takeFirst()))
            ++deleted;
    }
    return deleted;
}

LogRoller::LogRoller() = default;

LogRoller::LogRoller(const QList<LogType>& list)
    : m_list(list)
{
}

void LogRoller::setList(const QList<LogType>& list)
{
    if (&list == &m_list)
        return;
    m_list = list;
}

void LogRoller::roll(bool verbose) const
{
    roll(m_list, verbose);
}

void LogRoller::roll(const QList<LogType>& list, bool verbose)
{
    for (const LogType& type : list) {
        const int32_t deleted = type.roll();
        if (deleted == 0 || !verbose)
            continue;
        const QString removed = deleted == 1
                                    ? QStringLiteral("removed 1 log of type")
                                    : QStringLiteral("removed %1 logs of type").arg(deleted);
        qInfo().noquote() << removed << "[" << type.name()
                          << "] to get the number of logs down to" << type.maxCount();
    }
}

} // namespace orvu
