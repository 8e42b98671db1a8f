// Time since boot as days, hours, minutes and seconds, with change signals per number.
#pragma once

#include <QDebug>
#include <QObject>
#include <QString>

namespace orvu {

class Uptime : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(int hours READ hours WRITE setHours NOTIFY hoursChanged)
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes NOTIFY minutesChanged)
    Q_PROPERTY(int seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)

public:
    // All zero and cleared: toString() is empty until a number is set.
    Uptime();
    Uptime(int days, int hours, int minutes, int seconds);
    Uptime(const Uptime& other);
    Uptime& operator=(const Uptime& other);

    int days() const { return mDays; }
    int hours() const { return mHours; }
    int minutes() const { return mMinutes; }
    int seconds() const { return mSeconds; }

    // Zeroes the four numbers (signalling each that changes), then marks the value cleared.
    void clear();
    // "2days 3hrs 4m 5s", "3hrs 4m 5s" or "4m 5s"; a null string while cleared.
    QString toString() const;
    qint64 secondsSinceBoot() const;

public slots:
    void setDays(const int& days);
    void setHours(const int& hours);
    void setMinutes(const int& minutes);
    void setSeconds(const int& seconds);

signals:
    void daysChanged(int days);
    void hoursChanged(int hours);
    void minutesChanged(int minutes);
    void secondsChanged(int seconds);

private:
    // Resets the cleared flag; stores and signals only a changed value.
    void setField(int& field, int value, void (Uptime::*changed)(int));

    bool mCleared;
    int mDays;
    int mHours;
    int mMinutes;
    int mSeconds;
};

}  // namespace orvu

QDebug operator<<(QDebug debug, const orvu::Uptime& uptime);
