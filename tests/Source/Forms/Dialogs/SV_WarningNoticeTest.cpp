#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"
#include "Source/Forms/Dialogs/SV_WarningSaveFailure.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The two warnings that stay open while their state lasts, driven through their own calls.
struct TNoticeKind
{
    const char *name;
    std::function<TfrmSV_WarningCommon *()> show;
    std::function<void()> hide;
    std::function<void()> free;
    bool staysOnTop;
};

QWidget *g_owner = nullptr;
std::unique_ptr<TfrmSV_WarningSaveFailure> g_saveFailure;

TfrmSV_WarningNoFreeSpace *NoFreeSpaceWarning()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *warning = qobject_cast<TfrmSV_WarningNoFreeSpace *>(widget))
            return warning;
    return nullptr;
}

const TNoticeKind NoticeKinds[] = {
    {"save failure",
     [] {
         if (!g_saveFailure)
             g_saveFailure = std::make_unique<TfrmSV_WarningSaveFailure>(g_owner);
         static int reason = 0;
         g_saveFailure->ReasonShow(QStringLiteral("Reason %1").arg(++reason));
         return g_saveFailure.get();
     },
     [] { g_saveFailure->ReasonShow(QString()); }, [] { g_saveFailure.reset(); }, false},
    {"no free space",
     [] {
         NoFreeSpaceWarningShow(true);
         return NoFreeSpaceWarning();
     },
     [] { NoFreeSpaceWarningReset(); }, [] { NoFreeSpaceWarningFree(); }, true},
};

// Opens a modal box over the owner and runs step while it waits for its answer.
void WhileModalBoxWaits(const std::function<void(QDialog &box)> &step)
{
    QDialog box(g_owner);
    box.setObjectName(QStringLiteral("ModalBox"));
    bool ran = false;
    QTimer::singleShot(0, &box, [&] {
        step(box);
        ran = true;
        box.accept();
    });
    box.exec();
    EXPECT_TRUE(ran);
}

} // namespace

// A warning that stays while its state lasts never lies over a box that waits for the user's
// answer: it steps aside while such a box is open and comes back when it closes, unless it was
// answered or its state ended meanwhile. Only the free-space warning (as designed) stays on top.
TEST(TfrmSV_WarningNotice, StepsAsideWhileAModalBoxWaitsAndComesBackAfterIt)
{
    QWidget owner;
    g_owner = &owner;
    owner.show();
    for (const TNoticeKind &kind : NoticeKinds) {
        SCOPED_TRACE(kind.name);
        // First asked for while a box waits: it shows once the box has closed.
        TfrmSV_WarningCommon *notice = nullptr;
        WhileModalBoxWaits([&](QDialog &) {
            notice = kind.show();
            ASSERT_NE(notice, nullptr);
            EXPECT_FALSE(notice->isVisible());
        });
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(EventWait::Until([&] { return notice->isVisible(); }, 30000));
        EXPECT_FALSE(notice->isModal());
        EXPECT_EQ(bool(notice->windowFlags() & Qt::WindowStaysOnTopHint), kind.staysOnTop);

        // Open before the box: aside while it waits, back after it.
        WhileModalBoxWaits([&](QDialog &box) {
            EXPECT_EQ(QApplication::activeModalWidget(), &box);
            EXPECT_FALSE(notice->isVisible());
            // Asked for again meanwhile: still aside.
            kind.show();
            EXPECT_FALSE(notice->isVisible());
            // A box opened from the box: aside until the last one closes.
            WhileModalBoxWaits([&](QDialog &) { EXPECT_FALSE(notice->isVisible()); });
            EXPECT_FALSE(notice->isVisible());
        });
        EXPECT_TRUE(notice->isVisible());
        // Its own button answers it at once.
        QTest::mouseClick(notice->btnOk, Qt::LeftButton);
        EXPECT_FALSE(notice->isVisible());

        // Answered: a box opening and closing does not bring it back.
        WhileModalBoxWaits([&](QDialog &) {});
        EXPECT_FALSE(notice->isVisible());

        // Asked for while a box waits: it shows once the box has closed.
        WhileModalBoxWaits([&](QDialog &) {
            kind.show();
            EXPECT_FALSE(notice->isVisible());
        });
        EXPECT_TRUE(notice->isVisible());

        // The state ends while it is aside: it stays away.
        WhileModalBoxWaits([&](QDialog &) { kind.hide(); });
        EXPECT_FALSE(notice->isVisible());
        kind.free();
    }
    g_owner = nullptr;
}
