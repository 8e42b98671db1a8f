// The mark a design load leaves while the card's driver is suspended: a file in the runtime
// folder named after the card it guards, locked by the loading process for as long as it runs.
// A mark whose lock can be taken was left by a process that ended inside a load, with the
// driver still suspended.
#pragma once

#include <QString>

#include <cstdint>

namespace lumodmonitors {

class FpgaLoadMark
{
public:
    // Marks a load of `image` on card `index`; without a runtime folder the load goes on
    // unmarked (logged).
    FpgaLoadMark(uint32_t index, const QString& image);
    // Removes the mark and drops its lock, unless kept.
    ~FpgaLoadMark();
    // Leaves the mark in place for the next process, locked until this one ends: the load goes
    // on without this process (it quits inside it).
    void keep() { _kept = true; }
    FpgaLoadMark(const FpgaLoadMark&) = delete;
    FpgaLoadMark& operator=(const FpgaLoadMark&) = delete;

    // What a left-over mark of card `index` says.
    enum class Left { None, Abandoned, InProgress };
    struct Found {
        Left left = Left::None;
        QString image;  // the image the load was for
        qint64 pid = 0; // the process that made it
    };
    // Looks for a mark of card `index`. Abandoned: its process is gone, and the mark stays
    // locked by the caller until `clearAbandoned` (so no second process recovers it too).
    static Found find(uint32_t index);
    static void clearAbandoned(uint32_t index);

    // The mark of card `index` (empty without a runtime folder).
    static QString path(uint32_t index);
    // What names card `index`: its device node, or on the simulated board the board's
    // simulation folder and node name.
    static QString cardKey(uint32_t index);

private:
    int _fd = -1;
    QString _path;
    bool _kept = false;
};

} // namespace lumodmonitors
