#include "Source/Engine/SV_SaveFailures.h"

#include "tests/Source/Engine/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// Each camera fails once its saves have failed for five seconds without a success, and clears with
// its own next successful save; the changes between working and failing are logged once each.
TEST(TSV_SaveFailures, ACameraFailsAfterFiveSecondsWithoutASaveAndClearsWithItsNextOne)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    const QString folder = QStringLiteral("/footage");
    const QString full = QStringLiteral("Snapshots cannot be saved in \"/footage\": No space left on device");
    enum Step { Fail, Succeed };
    const struct
    {
        qint64 at;
        Step step;
        int camera;
        std::vector<int> failing;
    } steps[] = {
        {0, Fail, 1, {}},
        {2000, Fail, 2, {}},
        {4999, Fail, 1, {}},
        {5000, Succeed, 2, {}},
        {5000, Fail, 1, {1}},
        {6000, Fail, 2, {1}},
        {11000, Fail, 2, {1, 2}},
        {11500, Succeed, 1, {2}},
        {12000, Fail, 1, {2}},
        {12500, Succeed, 2, {}},
    };
    // Compared as vectors: Qt 6.4 compares an empty list by a memcmp of a null pointer.
    const auto failing = [&] {
        const QList<int> cameras = failures.StateGet().cameras;
        return std::vector<int>(cameras.begin(), cameras.end());
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.at);
        now = s.at;
        const std::vector<int> before = failing();
        const quint64 changes = failures.ChangeCountGet();
        if (s.step == Fail)
            failures.Failed(s.camera, folder, full);
        else
            failures.Succeeded(s.camera);
        EXPECT_EQ(failing(), s.failing);
        // The main window reads the state again only when it changed.
        EXPECT_EQ(failures.ChangeCountGet() != changes, before != s.failing);
    }
    EXPECT_EQ(failures.StateGet().text, full);
    EXPECT_EQ(failures.StateGet().folder, folder);
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails (camera 1): ") + full), 1) << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails")), 1);
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots works again")), 1);

    // A new reason while failing is shown and logged once.
    now = 20000;
    failures.Failed(3, folder, full);
    now = 25000;
    failures.Failed(3, folder, full);
    const QString gone = QStringLiteral("The footage folder \"/footage\" does not exist");
    failures.Failed(3, folder, gone);
    failures.Failed(3, folder, gone);
    EXPECT_EQ(failures.StateGet().text, gone);
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails (camera 3): ") + gone), 1);
}
