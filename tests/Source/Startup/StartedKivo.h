#pragma once

// Kivo started in this test process through the program's own start-up, with nothing replaced.

#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Startup/SV_KivoStartup.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The state after a first run: footage folders chosen (the ones given, or new ones), and the update
// check done just now.
inline void FirstRunDone(const QString &snapshots, const QString &root)
{
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root,
                         root.isEmpty() ? TestEnvironment::newFolder(QStringLiteral("footage")) : root);
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots,
                         snapshots.isEmpty() ? TestEnvironment::newFolder(QStringLiteral("snapshots")) : snapshots);
    settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, DateTimeNow());
}

// Kivo started by the program's own start-up after a finished first run, with the given number of
// test cameras, manual-snapshots folder and footage root (empty: new ones); closed as the program
// closes it when this goes.
class StartedKivo
{
public:
    explicit StartedKivo(int cameras, const QString &snapshots = {}, const QString &root = {})
        : m_cameras("KIVO_TEST_CAMERAS", QByteArray::number(cameras)), m_pattern("KIVO_TEST_CAMERA_PATTERN", std::nullopt)
    {
        FirstRunDone(snapshots, root);
        if (auto *application = qobject_cast<TApplicationExt *>(qApp)) {
            m_started = true;
            window = KivoStart(*application);
        }
    }

    ~StartedKivo()
    {
        window.reset();
        if (m_started)
            KivoFinish();
    }

    StartedKivo(const StartedKivo &) = delete;
    StartedKivo &operator=(const StartedKivo &) = delete;

    // Empty when the start did not make the window.
    std::unique_ptr<TfrmSV_Main> window;

private:
    ScopedEnvironment m_cameras;
    ScopedEnvironment m_pattern;
    bool m_started = false;
};
