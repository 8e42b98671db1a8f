// A private work folder for one operation, "portad-{pid}-{purpose}-XXXXXX" in a parent folder
// that other daemons share (by default the system temporary folder), and the start-up sweep of
// the folders that daemons which ended during their work left there.
#pragma once

#include <QString>
#include <QTemporaryDir>

class WorkFolder
{
public:
    // A new folder (mode 0700, unique name) in parent, locked for this object's life; removed
    // with everything in it when the object goes. isValid() is false when it cannot be made.
    WorkFolder(const QString& parent, const QString& purpose);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isValid() const { return m_lock >= 0; }
    QString path() const { return m_dir.path(); }

    // Removes the work folders and spool files in parent of daemons that are gone. A folder
    // whose lock another process holds stays, whatever process id its name carries: that of a
    // daemon in another process-id namespace sharing the folder means nothing here. A folder
    // whose lock is free (its owner gone, or one just being made) and a spool file go only when
    // the process named in them is gone.
    static void removeLeftOvers(const QString& parent);

private:
    QTemporaryDir m_dir;
    int m_lock = -1;
};
