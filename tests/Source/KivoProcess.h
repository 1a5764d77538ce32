#pragma once

// The Kivo program started as a separate process by the program tests: the settings of a first run
// done, a copy of the program in a folder of the test's own (so its log is the test's alone), the
// environments it runs in, and what the kernel tells of its threads.

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

extern const QString KivoMainClass;

// The state after a first run: the footage folders exist, so no start asks where to keep footage,
// and the update check ran just now, so the updater asks no one. Returns the footage root.
QString FirstRunDone();
// Waits until the main window of a started Kivo answers messages. A start on a loaded machine (the
// media framework's first start scans every plugin) may take minutes and an answer seconds: the
// bounds only end a wait that would not end.
bool KivoWaitUp();
// The pictures stored below the folder.
int JpegFilesCount(const QString &root);

// Kivo started from a folder of its own (a hard link of the program), so its Logs/Kivo.log is this
// test's alone.
class PrivateKivo
{
public:
    PrivateKivo();

    // prefix: a program and its arguments that start Kivo (setpriv), empty for none; channels: where
    // its output goes (SeparateChannels: kept in process for the test to read).
    void Start(const QProcessEnvironment &environment, const QStringList &prefix = {},
               QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);

    QStringList LogLines() const;
    bool LogHas(const QString &text) const { return LogLines().filter(text).size() > 0; }
    // The folder the program lies in, where its Logs folder is.
    QString Folder() const;

    // The program's own process, also when a prefix started it; 0 while there is none.
    qint64 ProgramProcessId() const;

    // Only to a running Kivo: a process id of 0 would signal this whole process group.
    void Signal(int signal);
    // Waits for the end: the exit code, -1 when a signal ended it, -2 when it did not end.
    int Finish();

    QProcess process;

private:
    QString m_program;
    QString m_log;
};

// Starts Kivo with two test cameras that record below root, on a stick whose daemon the test may
// hold, and waits until its window answers and 4 pictures are stored. The leak check at exit is off:
// it stops every thread first, and a thread the stick holds in the kernel never stops.
void RecordingOnStickStart(PrivateKivo &kivo, const QString &root);

QProcessEnvironment OffscreenEnvironment();
// Two test cameras that record (their pictures move).
QProcessEnvironment TwoCamerasEnvironment();
// Adds an option to those the sanitizer's runtime takes from the environment.
void SanitizerOptionAdd(QProcessEnvironment &environment, const QString &option);

// The system calls of the process's threads that sleep in the kernel on a FUSE file system, waiting
// for its daemon's answer.
QList<qint64> CallsAsleepOnFuse(qint64 processId);
// The process's main thread has ended: the process is gone, or all that is left of it are threads
// in a call that a FUSE daemon took before it was held (such a wait cannot be cut short, not even
// by the process's end: they end once the daemon answers).
bool MainThreadEnded(qint64 processId);
