#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// Runners for the footage reader's reads (TSV_FootageReader::RunnerSet), on the test's thread.
namespace FootageReads {

using TWork = std::function<void()>;

// Answers each read at once, as a disk that answers at once.
inline void Inline(const QString &, const TWork &work, const TWork &answered)
{
    work();
    answered();
}

// Keeps every read, as a disk that holds them, until the test answers it.
class Held
{
public:
    std::function<void(const QString &, TWork, TWork)> Runner()
    {
        return [this](const QString &what, TWork work, TWork answered) {
            m_reads.push_back({what, std::move(work), std::move(answered)});
        };
    }
    int Count() const { return int(m_reads.size()); }
    QStringList Keys() const
    {
        QStringList keys;
        for (const Read &read : m_reads)
            keys.append(read.what);
        return keys;
    }
    // Answers the oldest read held, as the disk would; false when none is.
    bool AnswerOne()
    {
        if (m_reads.empty())
            return false;
        const Read read = std::move(m_reads.front());
        m_reads.pop_front();
        read.work();
        read.answered();
        return true;
    }
    // Answers reads until none is held, also those the answers ask for; how many.
    int AnswerAll()
    {
        int answered = 0;
        while (AnswerOne())
            ++answered;
        return answered;
    }

private:
    struct Read
    {
        QString what;
        TWork work;
        TWork answered;
    };
    std::deque<Read> m_reads;
};

} // namespace FootageReads
