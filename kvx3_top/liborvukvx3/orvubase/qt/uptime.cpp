/*
 * Holds an elapsed time as four separate numbers, plus a cleared flag that sets an unset value
 * apart from a real zero. The setters share one helper that lowers the flag and signals changes,
 * while the constructors and assignment write the fields directly and signal nothing. Text and
 * total seconds are worked out from the fields on demand. Nothing is carried between them, so 90
 * seconds stay 90.
 */
#include "qt/uptime.h"

namespace orvu {

Uptime::Uptime()
    : QObject(nullptr), mCleared(true), mDays(0), mHours(0), mMinutes(0), mSeconds(0)
{
}

Uptime::Uptime(int days, int hours, int minutes, int seconds)
    : QObject(nullptr), mCleared(false), mDays(days), mHours(hours), mMinutes(minutes), mSeconds(seconds)
{
}

Uptime::Uptime(const Uptime& other)
    : QObject(nullptr), mCleared(other.mCleared), mDays(other.mDays), mHours(other.mHours),
      mMinutes(other.mMinutes), mSeconds(other.mSeconds)
{
}

Uptime& Uptime::operator=(const Uptime& other)
{
    mCleared = other.mCleared;
    mDays = other.mDays;
    mHours = other.mHours;
    mMinutes = other.mMinutes;
    mSeconds = other.mSeconds;
    return *this;
}

// The field is stored before the signal goes out, so a slot that calls the getter sees the new
// value. Setting 0 on a cleared object signals nothing but still lowers the flag, and toString()
// then gives "0m 0s".
void Uptime::setField(int& field, int value, void (Uptime::*changed)(int))
{
    mCleared = false;
    if (value != field) {
        field = value;
        emit(this->*changed)(value);
    }
}

void Uptime::setDays(const int& days) { setField(mDays, days, &Uptime::daysChanged); }
void Uptime::setHours(const int& hours) { setField(mHours, hours, &Uptime::hoursChanged); }
void Uptime::setMinutes(const int& minutes) { setField(mMinutes, minutes, &Uptime::minutesChanged); }
void Uptime::setSeconds(const int& seconds) { setField(mSeconds, seconds, &Uptime::secondsChanged); }

void Uptime::clear()
{
    setDays(0);
    setHours(0);
    setMinutes(0);
    setSeconds(0);
    // Must come last, because each setter above lowers the flag.
    mCleared = true;
}

QString Uptime::toString() const
{
    if (mCleared)
        return QString();
    if (mDays > 0)
        return QStringLiteral("%1days %2hrs %3m %4s").arg(mDays).arg(mHours).arg(mMinutes).arg(mSeconds);
    if (mHours > 0)
        return QStringLiteral("%1hrs %2m %3s").arg(mHours).arg(mMinutes).arg(mSeconds);
    return QStringLiteral("%1m %2s").arg(mMinutes).arg(mSeconds);
}

qint64 Uptime::secondsSinceBoot() const
{
    // Widened before multiplying so that large counts do not overflow int. 1 day, 2 hours, 3
    // minutes and 4 seconds give 86400 + 7200 + 180 + 4 = 93784.
    return qint64(mSeconds) + qint64(mMinutes) * 60 + qint64(mHours) * 3600 + qint64(mDays) * 86400;
}

}  // namespace orvu

QDebug operator<<(QDebug debug, const orvu::Uptime& uptime)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "OrvuUptime(" << uptime.days() << ", " << uptime.hours() << ", " << uptime.minutes()
                    << ", " << uptime.seconds() << ")";
    return debug;
}
