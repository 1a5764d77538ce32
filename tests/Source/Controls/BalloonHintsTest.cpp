/*
 * Drives TBalloonHints on a real widget tree. A catalogue in XML files controls under an owner
 * element, which is a form matched by object name or a frame matched by class, and gives each
 * control a title and text. When a catalogued control gets a tooltip request twice at one point,
 * the balloon window takes the place of Qt's tooltip. The tests cover sources that fail to load,
 * lookup through owners, the OnQuery hook editing or refusing a balloon, hiding on moves and on
 * switching off, and real-timer showing and hiding. TfrmBalloonHints is also driven directly, to
 * check that it applies the layout and shape from the geometry code.
 */
#include "Source/Controls/BalloonHints.h"

#include "Platform/Runtime/Exception.h"
#include "Platform/Runtime/Stream.h"
#include "Source/Controls/BalloonHintsGeometry.h"
#include "Source/Controls/SV_GradientPanel.h"
#include "tests/support/EventWait.h"
#include "tests/support/WarningCapture.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// frmTestForm is matched through the form's object name and TfrSV_GradientPanel through the pane's
// class. Being a raw string, the pbxPicture text holds a real newline, which the tests expect to
// see in the label.
const char *const CatalogueXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Application>
  <frmTestForm>
    <edtName title="Name">Type the name.</edtName>
    <TfrSV_GradientPanel>
      <pbxPicture title="Picture">Shows the picture.
Second line.</pbxPicture>
      <lvItems title="Items">The list of items.</lvItems>
    </TfrSV_GradientPanel>
  </frmTestForm>
</Application>)";

// A control that counts the mouse moves it gets itself.
class MoveCounter : public QWidget
{
public:
    // Mouse tracking is on so moves arrive without a button held. The count shows whether the
    // balloon's watch on moves passes them on to the control.
    explicit MoveCounter(QWidget *parent) : QWidget(parent) { setMouseTracking(true); }
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
};

// The form "frmTestForm" (found by its name) > edtName, and a frame (found by its class) > a plain
// panel > pbxPicture (> pnlPictureInner), lvItems, lblPlain.
struct TestForm
{
    // The form must be declared first, because every other member takes it (directly or through a
    // child) as parent at construction. Destroying the form then deletes the whole tree.
    QWidget form;
    QLineEdit *edtName = new QLineEdit(&form);
    TfrSV_GradientPanel *pane = new TfrSV_GradientPanel(&form);
    QFrame *panel = new QFrame(pane);
    MoveCounter *pbxPicture = new MoveCounter(panel);
    QListWidget *lvItems = new QListWidget(panel);
    QLabel *lblPlain = new QLabel(QStringLiteral("plain"), panel);
    QWidget *pnlPictureInner = new QWidget(pbxPicture);

    TestForm()
    {
        form.setObjectName(QStringLiteral("frmTestForm"));
        pane->setObjectName(QStringLiteral("frTestPane1"));
        panel->setObjectName(QStringLiteral("pnlInner"));
        edtName->setObjectName(QStringLiteral("edtName"));
        pbxPicture->setObjectName(QStringLiteral("pbxPicture"));
        lvItems->setObjectName(QStringLiteral("lvItems"));
        lblPlain->setObjectName(QStringLiteral("lblPlain"));
        pnlPictureInner->setObjectName(QStringLiteral("pnlPictureInner"));
        // The panel has a tooltip too: it would show should a request the catalogue took go on to it.
        for (QWidget *control : {static_cast<QWidget *>(edtName), static_cast<QWidget *>(pbxPicture),
                                 static_cast<QWidget *>(lvItems), static_cast<QWidget *>(lblPlain),
                                 static_cast<QWidget *>(panel)})
            control->setToolTip(control->objectName() + QStringLiteral(" tooltip"));
        // The geometries keep the controls apart and make the request points used below, such as
        // (20, 20), (15, 12) and (30, 30), land on the intended control. pnlPictureInner only
        // covers pbxPicture from (50, 50) on.
        form.setGeometry(40, 40, 420, 320);
        edtName->setGeometry(10, 10, 200, 24);
        pane->setGeometry(10, 50, 400, 260);
        panel->setGeometry(0, 0, 400, 260);
        pbxPicture->setGeometry(10, 10, 150, 100);
        lvItems->setGeometry(170, 10, 200, 150);
        lblPlain->setGeometry(10, 200, 100, 20);
        pnlPictureInner->setGeometry(50, 50, 60, 40);
        form.show();
        // Tests map points to global positions and send events straight after construction, so
        // they wait for the form to be on screen first.
        EventWait::Until([this] { return form.isVisible(); });
    }
};

// A tooltip request at the point of the control, as Qt delivers it once the pointer rests.
void HintRequest(QWidget *control, QPoint local = QPoint(20, 20))
{
    // sendEvent delivers synchronously, so the hint code has dealt with the request by the time
    // this returns.
    QHelpEvent event(QEvent::ToolTip, local, control->mapToGlobal(local));
    QApplication::sendEvent(control, &event);
}

void MouseMove(QWidget *control, QPoint local)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(local), QPointF(control->mapToGlobal(local)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control, &event);
}

QString OrdinaryToolTip()
{
    // The guard makes a hidden tooltip read as an empty string, so a test can tell "no tooltip"
    // from a shown one.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

bool BalloonShown(const TBalloonHints &hints)
{
    // BalloonWindow is null for a catalogue that could not be read, as the first test expects, so
    // this is only called on working catalogues.
    return hints.BalloonWindow()->isVisible();
}

// Two requests at one point: the pointer rested there.
void RestingRequests(QWidget *control, QPoint local = QPoint(20, 20))
{
    // The first request only arms the balloon and the second, at the same point, shows it, as the
    // rest-and-show test checks step by step.
    HintRequest(control, local);
    HintRequest(control, local);
}

class TBalloonHintsTest : public ::testing::Test
{
protected:
    // QToolTip is shared by the whole application; hiding it keeps one test's tooltip from
    // satisfying the next test's checks.
    void TearDown() override { QToolTip::hideText(); }

    // The test catalogue, switched on.
    static std::unique_ptr<TBalloonHints> CatalogueOn()
    {
        // A new catalogue starts switched off, as the resource test checks, so it is switched on
        // here.
        std::unique_ptr<TBalloonHints> hints = TBalloonHints::Create(QString::fromUtf8(CatalogueXml));
        hints->SetEnabled(true);
        return hints;
    }

    TestForm test;
};

// A stream whose bytes cannot be read.
class UnreadableStream : public TStream
{
public:
    // Read throws, so loading must catch the Exception; the test expects its message among the
    // warnings. Size reports 10 so that there are bytes to try reading.
    qint64 Read(void *, qint64) override { throw Exception(QStringLiteral("Read error")); }
    qint64 Write(const void *, qint64) override { return 0; }
    qint64 Seek(qint64, TSeekOrigin) override { return 0; }
    void SetSize(qint64) override {}
    qint64 Size() override { return 10; }
};

} // namespace

// A missing resource and an unreadable stream both give a non-null object. It has no balloon
// window and stays off even when switched on, so controls keep Qt's tooltips.
TEST_F(TBalloonHintsTest, AnUnreadableCatalogueIsInertAndEveryControlKeepsItsTooltip)
{
    std::unique_ptr<TBalloonHints> missing;
    std::unique_ptr<TBalloonHints> unreadable;
    {
        // Warnings are only captured inside this block, so it closes before the hints are used.
        WarningCapture warnings;
        missing = TBalloonHints::CreateFromResource(QStringLiteral("NoSuchCatalogue"));
        UnreadableStream stream;
        unreadable = TBalloonHints::CreateFromStream(stream);
        EXPECT_TRUE(warnings.contains(QStringLiteral("The resource \"NoSuchCatalogue\" is missing")));
        EXPECT_TRUE(warnings.contains(QStringLiteral("Read error")));
    }
    for (TBalloonHints *hints : {missing.get(), unreadable.get()}) {
        EXPECT_EQ(hints->BalloonWindow(), nullptr);
        // The main window switches the hints after every settings change.
        hints->SetEnabled(true);
        EXPECT_FALSE(hints->Enabled());
        hints->SetEnabled(false);
    }
    HintRequest(test.edtName);
    EXPECT_EQ(OrdinaryToolTip(), QStringLiteral("edtName tooltip"));
}

// Uses the program's own catalogue resource. A form named TfrmSV_SettingsFrm is matched by that
// name, and its chbMaximizeOnMotion entry gives the title and text.
TEST_F(TBalloonHintsTest, TheProgramsResourceMakesAWorkingCatalogue)
{
    std::unique_ptr<TBalloonHints> hints = TBalloonHints::CreateFromResource(QStringLiteral("BalloonHints"));
    ASSERT_NE(hints->BalloonWindow(), nullptr);
    EXPECT_FALSE(hints->Enabled());

    // A form found by its name, as a form of another class would be.
    QWidget form;
    form.setObjectName(QStringLiteral("TfrmSV_SettingsFrm"));
    form.setGeometry(40, 40, 300, 200);
    auto *control = new QWidget(&form);
    control->setObjectName(QStringLiteral("chbMaximizeOnMotion"));
    control->setGeometry(10, 10, 100, 30);
    form.show();
    hints->SetEnabled(true);
    RestingRequests(control);
    ASSERT_TRUE(BalloonShown(*hints));
    EXPECT_EQ(hints->BalloonWindow()->lblTitle->text(), QStringLiteral("Motion Alert"));
    // The label shows the text as stored, placeholder included.
    EXPECT_EQ(hints->BalloonWindow()->lblHintString->text(),
              QStringLiteral("When enabled, Motion Alert will maximize <~ApplicationName~> when a motion sensor is "
                             "triggered"));
}

// The three cases fail the lookup in different ways. lblPlain has no entry at all. The second
// edtName sits in the panel, whose nearest owner is the pane's frame, and that element lists no
// edtName. The label has no object name.
TEST_F(TBalloonHintsTest, ControlsWithoutABalloonShowTheirOrdinaryTooltip)
{
    std::unique_ptr<TBalloonHints> hints = CatalogueOn();
    auto *unnamed = new QLabel(QStringLiteral("unnamed"), test.panel);
    unnamed->setToolTip(QStringLiteral("unnamed tooltip"));
    unnamed->setGeometry(200, 200, 100, 20);
    // Named like a catalogued control, but owned by the pane, whose element holds no such entry.
    auto *misplaced = new QLineEdit(test.panel);
    misplaced->setObjectName(QStringLiteral("edtName"));
    misplaced->setToolTip(QStringLiteral("misplaced tooltip"));
    misplaced->setGeometry(200, 230, 100, 20);

    struct Case
    {
        const char *name;
        QWidget *control;
        const char *tooltip;
    };
    const Case cases[] = {
        {"no entry", test.lblPlain, "lblPlain tooltip"},
        {"an entry under another owner", misplaced, "misplaced tooltip"},
        {"no name", unnamed, "unnamed tooltip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The tooltip left over from the previous case is hidden so it cannot pass for this one's.
        QToolTip::hideText();
        RestingRequests(c.control);
        EXPECT_EQ(OrdinaryToolTip(), QString::fromLatin1(c.tooltip));
        EXPECT_FALSE(BalloonShown(*hints));
    }

    // Switched off, a catalogued control shows its tooltip too.
    hints->SetEnabled(false);
    QToolTip::hideText();
    RestingRequests(test.edtName);
    EXPECT_EQ(OrdinaryToolTip(), QStringLiteral("edtName tooltip"));
    EXPECT_FALSE(BalloonShown(*hints));
}

TEST_F(TBalloonHintsTest, ABalloonTakesThePlaceOfTheTooltipOnceThePointerRests)
{
    std::unique_ptr<TBalloonHints> hints = CatalogueOn();

    struct Case
    {
        const char *name;
        QWidget *control;
        QWidget *receiver;
        const char *title;
        const char *text;
    };
    const Case cases[] = {
        {"owned by the form", test.edtName, test.edtName, "Name", "Type the name."},
        {"owned by the nearest frame", test.pbxPicture, test.pbxPicture, "Picture", "Shows the picture.\nSecond line."},
        // A part without a tooltip of its own passes the request on to its control.
        {"a part of a control", test.pbxPicture, test.pnlPictureInner, "Picture", "Shows the picture.\nSecond line."},
        // The request comes to the list's viewport first and passes on to the list.
        {"a list", test.lvItems, test.lvItems->viewport(), "Items", "The list of items."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint local(15, 12);
        HintRequest(c.receiver, local);
        // The arming request also keeps Qt's tooltip from showing, as the next check expects.
        EXPECT_FALSE(BalloonShown(*hints)) << "armed by the first request";
        EXPECT_EQ(OrdinaryToolTip(), QString());
        HintRequest(c.receiver, local);
        ASSERT_TRUE(BalloonShown(*hints));
        EXPECT_EQ(OrdinaryToolTip(), QString());
        TfrmBalloonHints *balloon = hints->BalloonWindow();
        EXPECT_EQ(balloon->lblTitle->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(balloon->lblHintString->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(balloon->Layout().orientation, 0);
        // The balloon goes to BalloonHintPosition of the request's global point. With the form
        // near the top-left of the screen, every case expects orientation 0.
        EXPECT_EQ(balloon->pos(), BalloonHintPosition(c.receiver->mapToGlobal(local)));

        // A move at the balloon's own position keeps it; the first move away hides it. The
        // control gets every move itself.
        MouseMove(c.receiver, local);
        EXPECT_TRUE(BalloonShown(*hints));
        MouseMove(c.receiver, local + QPoint(0, 1));
        EXPECT_FALSE(BalloonShown(*hints));
    }
}

// The watch only observes moves. After the balloon hides, pbxPicture has received both moves, so
// its count is 2. Showing the name's balloon moves the watch to edtName: a move over pbxPicture
// keeps that balloon while still reaching the control, which brings the count to 3. Only a move on
// edtName hides it.
TEST_F(TBalloonHintsTest, AMoveGivesTheControlItsMovesBackAndAnotherBalloonTakesOverTheWatch)
{
    std::unique_ptr<TBalloonHints> hints = CatalogueOn();
    const QPoint rest(30, 30);

    RestingRequests(test.pbxPicture, rest);
    ASSERT_TRUE(BalloonShown(*hints));
    MouseMove(test.pbxPicture, rest);
    MouseMove(test.pbxPicture, rest + QPoint(5, 5));
    EXPECT_FALSE(BalloonShown(*hints));
    EXPECT_EQ(test.pbxPicture->moves, 2);

    // The picture's balloon again, then the name's: moves over the picture no longer hide it.
    RestingRequests(test.pbxPicture, rest);
    ASSERT_TRUE(BalloonShown(*hints));
    RestingRequests(test.edtName, rest);
    ASSERT_TRUE(BalloonShown(*hints));
    EXPECT_EQ(hints->BalloonWindow()->lblTitle->text(), QStringLiteral("Name"));
    MouseMove(test.pbxPicture, rest + QPoint(9, 9));
    EXPECT_TRUE(BalloonShown(*hints));
    EXPECT_EQ(test.pbxPicture->moves, 3);
    MouseMove(test.edtName, rest + QPoint(1, 0));
    EXPECT_FALSE(BalloonShown(*hints));
}

// OnQuery is called on each request, so every pair of resting requests adds two records. It gets
// the catalogue's title and text, and the balloon shows whatever the hook leaves in them. The test
// expects the first call to receive allowed as false.
TEST_F(TBalloonHintsTest, TheQueryEventMayChangeTheBalloonOrRefuseIt)
{
    std::unique_ptr<TBalloonHints> hints = CatalogueOn();

    struct Query
    {
        QWidget *control = nullptr;
        QString title;
        QString text;
        bool allowIn = true;
    };
    QList<Query> queries;
    bool allow = true;
    // The values are recorded before the hook changes them, so the checks see what the catalogue
    // passed in.
    hints->OnQuery = [&](QWidget *control, QString &title, bool &allowed, QString &text) {
        queries.append({control, title, text, allowed});
        title = QStringLiteral("Changed title");
        text.replace(QStringLiteral("name"), QStringLiteral("<~ApplicationName~>"));
        allowed = allow;
    };

    allow = false;
    RestingRequests(test.edtName);
    EXPECT_FALSE(BalloonShown(*hints));
    EXPECT_EQ(OrdinaryToolTip(), QString()) << "a refused balloon leaves no tooltip either";
    ASSERT_EQ(queries.size(), 2);
    EXPECT_EQ(queries[0].control, test.edtName);
    EXPECT_EQ(queries[0].title, QStringLiteral("Name"));
    EXPECT_EQ(queries[0].text, QStringLiteral("Type the name."));
    EXPECT_FALSE(queries[0].allowIn);

    allow = true;
    RestingRequests(test.edtName);
    ASSERT_TRUE(BalloonShown(*hints));
    EXPECT_EQ(hints->BalloonWindow()->lblTitle->text(), QStringLiteral("Changed title"));
    EXPECT_EQ(hints->BalloonWindow()->lblHintString->text(), QStringLiteral("Type the <~ApplicationName~>."));
    // Two more calls for the second pair of requests: 2 + 2.
    EXPECT_EQ(queries.size(), 4);
}

// Switching off must also hide a balloon that is already shown, not just stop new ones.
TEST_F(TBalloonHintsTest, SwitchingOffHidesTheBalloon)
{
    std::unique_ptr<TBalloonHints> hints = CatalogueOn();
    RestingRequests(test.edtName);
    ASSERT_TRUE(BalloonShown(*hints));
    hints->SetEnabled(false);
    EXPECT_FALSE(hints->Enabled());
    EXPECT_FALSE(BalloonShown(*hints));
}

// XML that does not parse behaves unlike an unreadable source. The warning names the failure, but
// a balloon window still exists and the catalogue is simply empty, so the control keeps its
// tooltip.
TEST_F(TBalloonHintsTest, ACatalogueThatDoesNotLoadIsEmpty)
{
    WarningCapture warnings;
    std::unique_ptr<TBalloonHints> hints = TBalloonHints::Create(QStringLiteral("<Application><edtName>"));
    EXPECT_TRUE(warnings.contains(QStringLiteral("Balloon hints: Failed to load XML document from string.")));
    ASSERT_NE(hints->BalloonWindow(), nullptr);
    hints->SetEnabled(true);
    RestingRequests(test.edtName);
    EXPECT_EQ(OrdinaryToolTip(), QStringLiteral("edtName tooltip"));
    EXPECT_FALSE(BalloonShown(*hints));
}

// Milliseconds at which the control's tooltip requests came and the balloon showed and hid.
class EventTimes : public QObject
{
public:
    // Filtering on the application sees events for every object, including the balloon's Show and
    // Hide. Times count from construction.
    EventTimes(QWidget *control, QWidget *balloon) : m_control(control), m_balloon(balloon)
    {
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
    }

    QList<qint64> requests;
    QList<qint64> shows;
    QList<qint64> hides;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_control && event->type() == QEvent::ToolTip)
            requests << m_clock.elapsed();
        else if (watched == m_balloon && event->type() == QEvent::Show)
            shows << m_clock.elapsed();
        else if (watched == m_balloon && event->type() == QEvent::Hide)
            hides << m_clock.elapsed();
        // Returning false lets every event go on to its target and to the other filters, so the
        // hints behave as they would without this filter.
        return false;
    }

private:
    QWidget *m_control;
    QWidget *m_balloon;
    QElapsedTimer m_clock;
};

// Real timers: Qt's own tooltip request once the pointer rests, the re-show timer, the hide timer.
TEST_F(TBalloonHintsTest, WithThePointerStillTheBalloonShowsAfterTheReshowTimeoutAndHidesAfterTenSeconds)
{
    // Qt sends real tooltip events for an active window, so the test waits until the form is
    // active before moving the pointer.
    test.form.activateWindow();
    ASSERT_TRUE(EventWait::Until([&] { return test.form.isActiveWindow(); }));
    std::unique_ptr<TBalloonHints> hints = CatalogueOn();
    // Installed last, so it sees each event before the catalogue does.
    EventTimes times(test.pbxPicture, hints->BalloonWindow());

    // Moving the real cursor and waiting lets Qt issue its own tooltip request once the pointer
    // rests.
    QCursor::setPos(test.pbxPicture->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(EventWait::Until([&] { return BalloonShown(*hints); }, 20000));
    EXPECT_EQ(hints->BalloonWindow()->lblTitle->text(), QStringLiteral("Picture"));
    ASSERT_EQ(times.requests.size(), 1) << "Qt asks once; the catalogue asks the second time itself";
    ASSERT_EQ(times.shows.size(), 1);
    // At least ReshowTimeout passes between Qt's single request and the showing.
    EXPECT_GE(times.shows[0] - times.requests[0], TBalloonHintArming::ReshowTimeout);

    ASSERT_TRUE(EventWait::Until([&] { return !BalloonShown(*hints); }, 60000));
    ASSERT_EQ(times.hides.size(), 1);
    // The hide timer starts as the balloon is laid out, before its window shows (which can take a
    // while on a loaded machine), and no earlier than the re-show after Qt's request.
    EXPECT_GE(times.hides[0] - times.requests[0], TBalloonHintArming::ReshowTimeout + TfrmBalloonHints::HideTimeout);
    // Exactly one showing: once the hide timer fires, the balloon does not come back while the
    // pointer stays still.
    EXPECT_EQ(times.shows.size(), 1);
}

// A single request arms the balloon. The cursor then leaves the armed point, and three re-show
// periods later there must still be no balloon.
TEST_F(TBalloonHintsTest, APointerThatMovesOnBeforeTheReshowGetsNoBalloon)
{
    std::unique_ptr<TBalloonHints> hints = CatalogueOn();
    HintRequest(test.pbxPicture);
    QCursor::setPos(test.pbxPicture->mapToGlobal(QPoint(60, 60)));
    // Well past the re-show: the timer found the pointer gone and asked nothing.
    EventWait::For(3 * TBalloonHintArming::ReshowTimeout);
    EXPECT_FALSE(BalloonShown(*hints));
}

// Shows the window directly near each corner of the virtual desktop. It checks that the geometry,
// mask and text position come from the layout, that the window is shown, and that the hide timer
// runs.
TEST(TfrmBalloonHints, NearTheBottomRightCornerTheBalloonOpensAboveAndLeftOfThePosition)
{
    TfrmBalloonHints balloon;
    // virtualGeometry spans all screens, so the corners are those of the whole desktop.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    struct Case
    {
        const char *name;
        QPoint position;
        int orientation;
    };
    const Case cases[] = {
        {"top-left", desktop.topLeft() + QPoint(20, 20), 0},
        {"top-right", QPoint(desktop.right() - 20, desktop.top() + 20), BalloonTailRight},
        {"bottom-left", QPoint(desktop.left() + 20, desktop.bottom() - 20), BalloonTailBottom},
        {"bottom-right", desktop.bottomRight() - QPoint(20, 20), BalloonTailRight | BalloonTailBottom},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same window is shown again for each case, so each BalloonShow must redo the layout,
        // mask and timer.
        balloon.BalloonShow(QStringLiteral("Title"), QStringLiteral("A text\nof two lines"), c.position);
        const TBalloonLayout &layout = balloon.Layout();
        EXPECT_EQ(layout.orientation, c.orientation);
        EXPECT_EQ(balloon.geometry(), QRect(layout.windowPos, layout.clientSize));
        EXPECT_EQ(balloon.mask(), BalloonShapeRegion(layout.shape));
        EXPECT_TRUE(balloon.isVisible());
        EXPECT_TRUE(balloon.tmrHide->isActive());
        EXPECT_EQ(balloon.lblHintString->pos(), layout.textPos);
    }
    const QPoint corner = desktop.bottomRight() - QPoint(20, 20);
    const QSize size = balloon.Layout().clientSize;
    // The bottom-right formula matches the one in the geometry test: left by the width less 8, and
    // up by the height plus 15.
    EXPECT_EQ(balloon.pos(), QPoint(corner.x() - size.width() + 8, corner.y() - size.height() - 15));

    balloon.BalloonHide();
    EXPECT_FALSE(balloon.isVisible());
    EXPECT_FALSE(balloon.tmrHide->isActive());
}
