/*
 * Exercises the message box layer: MulDiv rounding, character-based metrics and button widths, and
 * forms built without showing. It also runs real modal boxes through a TMessageDialogPrompter.
 * ShowAndAct installs that prompter and queues a zero-delay timer that finds the open modal form
 * and acts on it, and the modal call then returns its result. The tests check results, default and
 * cancel buttons by policy, help, escape and close, titles, icons, layout, owner disabling, and
 * the refusal of boxes from other threads.
 */
#include "xuLib/GUI/Common/DialogsExt.h"

#include "Platform/Runtime/Exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <future>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows the box through the message form prompter and acts on the open form from the event loop.
int ShowAndAct(const std::function<int()> &show, const std::function<void(TMessageFormBase &)> &act)
{
    TMessageDialogPrompter dialogs;
    // The earlier prompter is put back after the box returns, so later tests keep the one they
    // started with.
    TPrompter *previous = PrompterSet(&dialogs);
    bool acted = false;
    // The zero-delay timer runs once the modal loop started by show is spinning, which is when the
    // form is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TMessageFormBase *>(QApplication::activeModalWidget());
        if (!form) {
            ADD_FAILURE() << "no message form is open";
            return;
        }
        acted = true;
        act(*form);
    });
    const int result = show();
    PrompterSet(previous);
    // acted stays false if the timer found no form, so a box that returned without opening is
    // reported.
    EXPECT_TRUE(acted);
    return result;
}

QPushButton *ButtonOf(TMessageFormBase &form, TMsgDlgBtn kind)
{
    // Buttons are found by the object name MsgDlgButtonName gives their kind.
    auto *button = form.findChild<QPushButton *>(MsgDlgButtonName(kind));
    if (!button)
        ADD_FAILURE() << "no button " << MsgDlgButtonName(kind).toStdString();
    return button;
}

} // namespace

TEST(DialogsExt, MulDivRoundsHalvesAwayFromZero)
{
    struct Case
    {
        int number, numerator, denominator, result;
    };
    // 8*7/4 = 14 exactly. 10*7/4 = 17.5 rounds to 18 and -17.5 to -18, away from zero. 14*13/8 =
    // 22.75 gives 23. A zero denominator gives -1.
    const Case cases[] = {{8, 7, 4, 14}, {8, 13, 8, 13}, {10, 7, 4, 18}, {10, 13, 8, 16},
                          {14, 13, 8, 23}, {4, 7, 4, 7},  {-10, 7, 4, -18}, {1, 1, 0, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}

TEST(DialogsExt, MetricsAndButtonWidthsFollowTheCharacterSize)
{
    // For a 7-by-13 character, the values match the MulDiv rows above: 8*7/4 = 14, 8*13/8 = 13,
    // 10*7/4 = 18, 10*13/8 = 16, 14*13/8 = 23 and 4*7/4 = 7.
    const TMessageFormMetrics m = MessageFormMetricsCalc({7, 13});
    EXPECT_EQ(m.horizontalMargin, 14);
    EXPECT_EQ(m.verticalMargin, 13);
    EXPECT_EQ(m.horizontalSpacing, 18);
    EXPECT_EQ(m.verticalSpacing, 16);
    EXPECT_EQ(m.buttonHeight, 23);
    EXPECT_EQ(m.buttonSpacing, 7);

    // 63 is the least width: 20 and 55 both give 63, while 56 gives 64, eight more than the input.
    EXPECT_EQ(ButtonWidthCalc(20), 63);
    EXPECT_EQ(ButtonWidthCalc(55), 63);
    EXPECT_EQ(ButtonWidthCalc(56), 64);
    // Group width adds one spacing between neighbours: 63 + 70 + 80 + 2*7 = 227. No buttons gives
    // 0, and one button adds no spacing.
    EXPECT_EQ(ButtonGroupWidthCalc({}, 7), 0);
    EXPECT_EQ(ButtonGroupWidthCalc({63}, 7), 63);
    EXPECT_EQ(ButtonGroupWidthCalc({63, 70, 80}, 7), 227);
}

TEST(DialogsExt, EveryButtonClickReturnsItsModalResult)
{
    const TMsgDlgBtn kinds[] = {mbYes,   mbNo,       mbOK,   mbCancel,    mbAbort,  mbRetry,  mbIgnore,
                                mbAll,   mbNoToAll,  mbYesToAll, mbSkip, mbSkipToAll, mbReload, mbReparse};
    // Each kind sits between OK and Cancel and is clicked under both policies. MessageDlgWnd must
    // build a bpPriority form and MessageDlgEx a bpRequestOrder one, as Policy reports.
    for (TMsgDlgButtonPolicy policy : {bpRequestOrder, bpPriority})
        for (TMsgDlgBtn kind : kinds) {
            SCOPED_TRACE(MsgDlgButtonName(kind).toStdString());
            const TMsgDlgButtons buttons{mbOK, kind, mbCancel};
            const int result = ShowAndAct(
                [&] {
                    return policy == bpPriority ? MessageDlgWnd(QStringLiteral("Choose"), mtConfirmation, buttons, 0,
                                                                nullptr)
                                                : MessageDlgEx(QStringLiteral("Choose"), mtConfirmation, buttons, 0);
                },
                [&](TMessageFormBase &form) {
                    EXPECT_EQ(form.Policy(), policy);
                    if (QPushButton *button = ButtonOf(form, kind))
                        button->click();
                });
            EXPECT_EQ(result, MsgDlgButtonModalResult(kind));
        }
}

TEST(DialogsExt, HelpButtonAsksForHelpAndLeavesTheBoxOpen)
{
    int helpContext = -1;
    const int result = ShowAndAct([] { return MessageDlgEx(QStringLiteral("Text"), mtError, {mbHelp, mbOK}, 42); },
                                  [&](TMessageFormBase &form) {
                                      QObject::connect(&form, &TMessageFormBase::helpRequested,
                                                       [&](int context) { helpContext = context; });
                                      // Help reports context 42 through helpRequested and leaves
                                      // the form visible, so the OK click after it decides the
                                      // result.
                                      ButtonOf(form, mbHelp)->click();
                                      EXPECT_TRUE(form.isVisible());
                                      ButtonOf(form, mbOK)->click();
                                  });
    EXPECT_EQ(helpContext, 42);
    EXPECT_EQ(result, mrOk);
}

TEST(DialogsExt, FormMarksDefaultAndCancelButtonsByPolicy)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        TMsgDlgButtonPolicy policy;
        TMsgDlgBtn defaultKind;
        TMsgDlgBtn cancelKind;
    };
    // The same Ignore, OK, Cancel set gives Ignore as the cancel button under bpRequestOrder but
    // Cancel under bpPriority. Each button's name and caption follow its kind.
    const Case cases[] = {
        {{mbNo, mbYes}, bpRequestOrder, mbYes, mbNo},
        {{mbAbort, mbSkip}, bpRequestOrder, mbAbort, mbSkip},
        {{mbIgnore, mbOK, mbCancel}, bpRequestOrder, mbOK, mbIgnore},
        {{mbNo, mbYes}, bpPriority, mbYes, mbNo},
        {{mbOK, mbCancel, mbRetry}, bpPriority, mbOK, mbCancel},
        {{mbSkip, mbReload}, bpPriority, mbSkip, mbReload},
        {{mbIgnore, mbOK, mbCancel}, bpPriority, mbOK, mbCancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Build only lays the form out, so its buttons can be checked without a modal loop.
        // Buttons keeps the requested order.
        TMessageForm form(c.policy);
        form.Build(QStringLiteral("Text"), mtConfirmation, c.buttons);
        ASSERT_EQ(form.Buttons().size(), std::size_t(c.buttons.size()));
        for (int i = 0; i < c.buttons.size(); ++i) {
            const TMessageFormButtonBase &button = *form.Buttons()[std::size_t(i)];
            EXPECT_EQ(button.Control()->objectName(), MsgDlgButtonName(c.buttons[i]));
            EXPECT_EQ(button.CaptionGet(), MsgDlgButtonCaption(c.buttons[i]));
            EXPECT_EQ(button.DefaultGet(), c.buttons[i] == c.defaultKind);
            EXPECT_EQ(button.CancelGet(), c.buttons[i] == c.cancelKind);
        }
    }
}

TEST(DialogsExt, EscapePressesTheCancelButtonAndClosingGivesCancel)
{
    // Escape goes as a key press straight to the form.
    const auto escape = [](TMessageFormBase &form) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &press);
    };
    // Escape gives the cancel button's result, Skip and No here. Closing the window gives mrCancel
    // even when there is no Cancel button.
    EXPECT_EQ(ShowAndAct([] { return MessageDlgEx(QStringLiteral("Text"), mtWarning, {mbAbort, mbSkip}, 0); }, escape),
              mrSkip);
    EXPECT_EQ(ShowAndAct([] { return MessageDlgWnd(QStringLiteral("Text"), mtWarning, {mbIgnore, mbNo}, 0, nullptr); },
                         escape),
              mrNo);
    EXPECT_EQ(ShowAndAct([] { return MessageDlgEx(QStringLiteral("Text"), mtWarning, {mbYes, mbNo}, 0); },
                         [](TMessageFormBase &form) { form.close(); }),
              mrCancel);
}

TEST(DialogsExt, MessageBoxTakesItsOwnCaptionAndTheTypeIcon)
{
    QString title;
    bool iconShown = false;
    const int result = ShowAndAct(
        [] { return MessageBoxShow(QStringLiteral("Cannot connect"), QStringLiteral("Own Title"), mtError, {mbOK}); },
        [&](TMessageFormBase &form) {
            // MessageBoxShow keeps the given title and shows the icon for the type, while
            // MessageDlgEx titles an error box Error.
            title = form.windowTitle();
            const QLabel *icon = form.findChild<QLabel *>(QStringLiteral("Image"));
            iconShown = icon && !icon->pixmap().isNull();
            ButtonOf(form, mbOK)->click();
        });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(title, QStringLiteral("Own Title"));
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(ShowAndAct([] { return MessageDlgEx(QStringLiteral("Text"), mtError, {mbOK}, 0); },
                         [&](TMessageFormBase &form) {
                             title = form.windowTitle();
                             form.close();
                         }),
              mrCancel);
    EXPECT_EQ(title, QStringLiteral("Error"));
}

TEST(DialogsExt, OwnerWindowIsDisabledWhileTheBoxIsOpen)
{
    QWidget owner;
    owner.show();
    bool enabledMeanwhile = true;
    const int result =
        ShowAndAct([&] { return MessageDlgWnd(QStringLiteral("Quit?"), mtWarning, {mbYes, mbNo}, 0, &owner); },
                   [&](TMessageFormBase &form) {
                       // Read while the box is open: the owner must be disabled then and enabled
                       // again once the box returns.
                       enabledMeanwhile = owner.isEnabled();
                       ButtonOf(form, mbYes)->click();
                   });
    EXPECT_EQ(result, mrYes);
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(DialogsExt, LayoutFitsButtonsAndPlacesTheMessage)
{
    // A custom-type box has no icon and takes the application title set here.
    ApplicationTitleSet(QStringLiteral("Kivo Rizi Player"));
    for (TMsgDlgButtonPolicy policy : {bpRequestOrder, bpPriority}) {
        TMessageForm form(policy);
        form.Build(QStringLiteral("Word"), mtCustom, {mbYes, mbNoToAll, mbSkipToAll});
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Kivo Rizi Player"));
        EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("Image")), nullptr);
        auto *message = form.findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QStringLiteral("Word"));

        const QFontMetrics metrics(form.font());
        // The character width is the average over all 52 letters, and the horizontal margin is 8/4
        // of it, as in the metrics test above.
        const int charWidth =
            metrics.size(Qt::TextSingleLine, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                .width() / 52;
        const int horizontalMargin = MulDiv(8, charWidth, 4);
        EXPECT_EQ(message->x(), horizontalMargin);

        const QWidget *first = form.Buttons().front()->Control();
        const QWidget *last = form.Buttons().back()->Control();
        // The buttons must lie within the side margins, below the message and inside the form.
        EXPECT_GE(first->x(), horizontalMargin);
        EXPECT_LE(last->geometry().right() + 1 + horizontalMargin, form.width());
        EXPECT_GT(first->y(), message->geometry().bottom());
        EXPECT_LE(last->geometry().bottom(), form.height());
    }

    TMessageForm warning(bpRequestOrder);
    warning.Build(QStringLiteral("Text"), mtWarning, {mbOK});
    EXPECT_EQ(warning.windowTitle(), QStringLiteral("Warning"));
    auto *image = warning.findChild<QLabel *>(QStringLiteral("Image"));
    ASSERT_NE(image, nullptr);
    // An icon type adds a 32-by-32 Image label and pushes the message to its right.
    EXPECT_EQ(image->size(), QSize(32, 32));
    EXPECT_GT(warning.findChild<QLabel *>(QStringLiteral("Message"))->x(), image->geometry().right());
}

TEST(DialogsExt, OtherThreadsCannotShowTheForm)
{
    TMessageDialogPrompter dialogs;
    // Prompt runs on a worker thread. The Exception it raises comes back through get and must name
    // the rule followed by the message text.
    auto shown = std::async(std::launch::async, [&] {
        return dialogs.Prompt({QStringLiteral("From a worker"), mtError, {mbOK}, 0, bpRequestOrder, nullptr, {}});
    });
    try {
        shown.get();
        ADD_FAILURE() << "the box was shown";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Message boxes are shown by the main thread only: From a worker"));
    }
}
