// Trimming of log folders at start-up: each log type names a folder, a file-name prefix and
// suffix and how many files of that kind may stay; the surplus is deleted.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace orvu {

class LogType
{
public:
    LogType(const QString& name, const QString& folder, const QString& prefix, int maxCount,
            const QString& suffix, bool oldestFirst);

    // Deletes the surplus files (oldest first, or newest first when oldestFirst is clear)
    // and returns how many were deleted.
    int32_t roll() const;

    QString name() const { return m_name; }
    QString folder() const { return m_folder; }
    QString prefix() const { return m_prefix; }
    QString suffix() const { return m_suffix; }
    int32_t maxCount() const { return m_maxCount; }
    bool oldestFirst() const { return m_oldestFirst; }

private:
    QString m_name;
    QString m_folder;
    QString m_prefix;
    QString m_suffix;
    int32_t m_maxCount;
    bool m_oldestFirst;
};

class LogRoller
{
public:
    LogRoller();
    explicit LogRoller(const QList<LogType>& list);

    void setList(const QList<LogType>& list);
    void roll(bool verbose) const;

    // Rolls every type of the list in order; verbose reports each type that lost files.
    static void roll(const QList<LogType>& list, bool verbose);

private:
    QList<LogType> m_list;
};

} // namespace orvu
