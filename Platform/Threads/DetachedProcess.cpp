#include "Platform/Threads/DetachedProcess.h"

#include "Platform/Threads/TerminationSignals.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The size read, less only at the end of the file.
ssize_t ReadWhole(int fd, void *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t count = ::read(fd, static_cast<char *>(buffer) + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += size_t(count);
    }
    return ssize_t(done);
}

// In a child process after the fork, where nothing is left to tell a failure to.
void ChildWrite(int fd, const void *data, size_t size)
{
    [[maybe_unused]] const ssize_t written = ::write(fd, data, size);
}

} // namespace

qint64 DetachedProcessStart(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return 0;
    // Everything the children need is made before the fork: after it they only make calls that are
    // safe in a signal handler.
    std::vector<QByteArray> words;
    words.reserve(std::size_t(arguments.size()) + 1);
    words.push_back(QFile::encodeName(path));
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingFolder);
    struct sigaction pipeDefault;
    std::memset(&pipeDefault, 0, sizeof pipeDefault);
    pipeDefault.sa_handler = SIG_DFL;
    sigemptyset(&pipeDefault.sa_mask);

    // The program's id comes from the middle process; the reason it could not run from the program's
    // own process, whose end of that pipe closes as it runs.
    int idPipe[2];
    int execPipe[2];
    if (::pipe2(idPipe, O_CLOEXEC) != 0)
        return 0;
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        ::close(idPipe[0]);
        ::close(idPipe[1]);
        return 0;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(idPipe[0]);
        ::close(execPipe[0]);
        ::setsid();
        const pid_t started = ::fork();
        if (started == 0) {
            ::close(idPipe[1]);
            TTerminationSignals::ChildMaskRestore();
            ::sigaction(SIGPIPE, &pipeDefault, nullptr);
            if (folder.isEmpty() || ::chdir(folder.constData()) == 0)
                ::execv(argv[0], argv.data());
            const int error = errno;
            ChildWrite(execPipe[1], &error, sizeof error);
            ::_exit(127);
        }
        ChildWrite(idPipe[1], &started, sizeof started);
        ::_exit(0);
    }
    ::close(idPipe[1]);
    ::close(execPipe[1]);
    pid_t started = -1;
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (ReadWhole(idPipe[0], &started, sizeof started) != ssize_t(sizeof started))
            started = -1;
    }
    int error = 0;
    const bool ran = started > 0 && ReadWhole(execPipe[0], &error, sizeof error) == 0;
    ::close(idPipe[0]);
    ::close(execPipe[0]);
    return ran ? qint64(started) : 0;
}
