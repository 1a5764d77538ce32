#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTime>

// Builds footage trees for tests: root/YYYYMMDD/HH/MM/CCC-YYYYMMDDhhmmsszzz.jpg files holding a
// tiny JPEG, with gaps and per-day motion-level logs (root/YYYYMMDD/N.mdl). Times are taken by their
// calendar fields, with no time-zone arithmetic.
//
//   FootageTree tree(TestEnvironment::newFolder("footage"));
//   tree.gapAdd(at(2024, 1, 31, 7, 10), at(2024, 1, 31, 8, 0));
//   tree.fill({1, 2}, at(2024, 1, 31, 7, 0), at(2024, 1, 31, 8, 59), 60000);
class FootageTree
{
public:
    explicit FootageTree(const QString &root);

    const QString &root() const { return m_root; }

    // An 8 x 8 grey JPEG of a few hundred bytes.
    static QByteArray tinyJpeg();
    // The date and time given by fields (milliseconds included).
    static QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    // The snapshot file name and full path of a camera and time, built independently of the code
    // under test.
    static QString fileName(int camera, const QDateTime &time);
    QString pathOf(int camera, const QDateTime &time) const;

    // Times in [from, to) get no snapshot from fill.
    void gapAdd(const QDateTime &from, const QDateTime &to);
    // One snapshot; returns its path.
    QString add(int camera, const QDateTime &time, const QByteArray &content = tinyJpeg());
    // A snapshot of every camera at from, from + stepMs, ... up to and including to, outside the
    // gaps. Returns the number of files written.
    int fill(const QList<int> &cameras, const QDateTime &from, const QDateTime &to, qint64 stepMs);
    // A file that is not a snapshot (a copy, a foreign file) at a path below the root.
    QString foreignAdd(const QString &relativePath, const QByteArray &content = tinyJpeg());
    // The motion-level log of a camera and day: one "fraction of the day,level" line per entry.
    QString motionLogAdd(int camera, const QDate &day, const QList<QPair<QTime, int>> &levels);

    // Every entry below the folder, links not followed, relative to it; folders end in "/".
    static QSet<QString> entries(const QString &folder);

private:
    bool inGap(const QDateTime &time) const;
    void write(const QString &path, const QByteArray &content);

    QString m_root;
    QList<QPair<QDateTime, QDateTime>> m_gaps;
    QString m_lastFolder;
};
