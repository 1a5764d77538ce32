#include "Source/Footage/SV_DiskAsk.h"

#include "Platform/Threads/BoundedWorker.h"
#include "xuLib/Common/MountPoints.h"

#include <atomic>
#include <map>
#include <utility>

namespace {

struct TDiskAskSeams
{
    TSV_DiskAsk::TRunner runner;
    int boundMs = -1;
};

TDiskAskSeams &Seams()
{
    static TDiskAskSeams seams;
    return seams;
}

// A disk with questions not yet answered. Main thread only.
struct TDisk
{
    explicit TDisk(QString mountPoint) : key(std::move(mountPoint)) {}
    ~TDisk()
    {
        // Given up at once: a held question is not waited for.
        if (worker)
            worker->Abandon();
    }
    TDisk(const TDisk &) = delete;
    TDisk &operator=(const TDisk &) = delete;

    const QString key;
    // The test's runner, else the worker.
    TSV_DiskAsk::TRunner runner;
    std::unique_ptr<TBoundedWorker> worker;
    int unanswered = 0;
    // A question passed its bound and no answer came since.
    bool silent = false;
};

// The disks asked and not done answering, by mount point. Each goes once its last question is
// answered; questions and answers hold their disk weakly.
std::map<QString, std::shared_ptr<TDisk>> &Disks()
{
    static std::map<QString, std::shared_ptr<TDisk>> disks;
    return disks;
}

std::shared_ptr<TDisk> DiskGet(const QString &key)
{
    std::shared_ptr<TDisk> &disk = Disks()[key];
    if (!disk) {
        disk = std::make_shared<TDisk>(key);
        disk->runner = Seams().runner;
        if (!disk->runner)
            disk->worker = std::make_unique<TBoundedWorker>("disk question");
    }
    return disk;
}

void DiskAnswered(const std::weak_ptr<TDisk> &weak)
{
    const std::shared_ptr<TDisk> disk = weak.lock();
    if (!disk)
        return;
    disk->silent = false;
    if (--disk->unanswered == 0)
        Disks().erase(disk->key);
}

} // namespace

struct TSV_DiskAsk::TQuestion
{
    explicit TQuestion(std::weak_ptr<TDisk> asked) : disk(std::move(asked)) {}

    const std::weak_ptr<TDisk> disk;
    // Read by the worker before the work starts.
    std::atomic<bool> dropped{false};
};

TSV_DiskAsk::TSV_DiskAsk() : m_self(std::make_shared<TSV_DiskAsk *>(this))
{
    m_bound.setSingleShot(true);
    QObject::connect(&m_bound, &QTimer::timeout, [this] { BoundPassed(); });
}

TSV_DiskAsk::~TSV_DiskAsk()
{
    Drop();
}

void TSV_DiskAsk::RunnerSet(TRunner runner)
{
    Seams().runner = std::move(runner);
    Disks().clear();
}

void TSV_DiskAsk::BoundSet(int boundMs)
{
    Seams().boundMs = boundMs;
}

void TSV_DiskAsk::Drop()
{
    if (m_question)
        m_question->dropped.store(true);
    m_question.reset();
}

void TSV_DiskAsk::Ask(const QString &what, TWork work, TWork answered, TWork notAnswering)
{
    Drop();
    const std::shared_ptr<TDisk> disk = DiskGet(MountPointOf(what));
    const bool silent = disk->silent;
    const auto question = std::make_shared<TQuestion>(disk);
    m_question = question;
    m_waiting = true;
    m_notAnswering = false;
    m_onNotAnswering = std::move(notAnswering);
    m_bound.start(Seams().boundMs >= 0 ? Seams().boundMs : BoundMs);
    ++disk->unanswered;
    TWork run = [question, work = std::move(work)] {
        if (!question->dropped.load())
            work();
    };
    TWork done = [self = std::weak_ptr<TSV_DiskAsk *>(m_self), question, answered = std::move(answered)] {
        DiskAnswered(question->disk);
        if (const std::shared_ptr<TSV_DiskAsk *> asker = self.lock())
            (*asker)->Answered(question, answered);
    };
    // A runner may answer at once, and the disk go with its last answer.
    if (disk->runner)
        disk->runner(what, std::move(run), std::move(done));
    else
        disk->worker->Post(what, std::move(run), std::move(done));
    if (silent && m_question == question) {
        m_bound.stop();
        BoundPassed();
    }
}

void TSV_DiskAsk::Answered(const std::shared_ptr<TQuestion> &question, const TWork &answered)
{
    if (question != m_question || !m_waiting)
        return;
    m_question.reset();
    m_waiting = false;
    m_bound.stop();
    m_onNotAnswering = nullptr;
    if (answered)
        answered();
}

void TSV_DiskAsk::BoundPassed()
{
    if (!m_waiting)
        return;
    m_notAnswering = true;
    if (const std::shared_ptr<TDisk> disk = m_question->disk.lock())
        disk->silent = true;
    if (const TWork handler = std::exchange(m_onNotAnswering, nullptr))
        handler();
}
