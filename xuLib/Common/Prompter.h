#pragma once

// Message boxes: dialog types, button kinds with their names, captions and modal results, the
// choice of default and cancel button, and the one prompter every message box goes through.
// The visual dialog (xuLib/GUI/Common/DialogsExt) installs itself as the prompter; tests install
// a scripted one.

#include <QList>
#include <QString>

class QObject;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbSkip,
    mbSkipToAll,
    mbReload,
    mbReparse,
};
constexpr int MsgDlgBtnCount = mbReparse + 1;

// Buttons in the order they are requested (and shown).
using TMsgDlgButtons = QList<TMsgDlgBtn>;

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;
constexpr int mrSkip = 101;
constexpr int mrSkipToAll = 102;
constexpr int mrReload = 103;
constexpr int mrReparse = 104;

// How the default and the cancel button are chosen.
enum TMsgDlgButtonPolicy {
    // Default: the first requested Yes, OK or Retry, else the first button. Cancel: the first
    // requested No, Cancel or Ignore, else the last button.
    bpRequestOrder,
    // Default: Yes, else OK, else Retry, else the first button. Cancel: Cancel, else No, else
    // Ignore, else the last button.
    bpPriority,
};

// Control name, caption (with "&" before the mnemonic) and modal result of a button kind.
QString MsgDlgButtonName(TMsgDlgBtn button);
QString MsgDlgButtonCaption(TMsgDlgBtn button);
int MsgDlgButtonModalResult(TMsgDlgBtn button);

// "Warning", "Error", "Information", "Confirm", or the application's title for the custom type.
QString MsgDlgTypeCaption(TMsgDlgType type);

// The title the program goes by, set once at start-up; the application's name until then. It is
// no window's caption: each window shows its own caption with nothing appended.
void ApplicationTitleSet(const QString &title);
QString ApplicationTitle();

// Index in buttons of the default and of the cancel button; -1 for no buttons.
int MsgDlgDefaultButtonIndex(const TMsgDlgButtons &buttons, TMsgDlgButtonPolicy policy);
int MsgDlgCancelButtonIndex(const TMsgDlgButtons &buttons, TMsgDlgButtonPolicy policy);

// One message box to show.
struct TPrompt
{
    QString message;
    TMsgDlgType type = mtInformation;
    TMsgDlgButtons buttons;
    int helpContext = 0;
    TMsgDlgButtonPolicy policy = bpRequestOrder;
    // A window to disable while the box is open (a QWidget), or none.
    QObject *owner = nullptr;
    // The box's caption; empty gives the type's caption.
    QString caption;
};

// Shows message boxes and returns the modal result of the button that closed them. Escape presses
// the cancel button; closing a box by its window frame gives mrCancel.
class TPrompter
{
public:
    virtual ~TPrompter() = default;
    virtual int Prompt(const TPrompt &prompt) = 0;
};

// The prompter in use. Until one is installed, a prompter that writes the text to the warning log
// and answers with the cancel button's result.
TPrompter &PrompterGet();
// Installs a prompter (none: back to the logging one) and returns the one it replaces.
TPrompter *PrompterSet(TPrompter *prompter);

// The main program's message box: buttons chosen in request order, centred on the screen.
int MessageDlgEx(const QString &message, TMsgDlgType type, const TMsgDlgButtons &buttons, int helpContext);
// Shows a warning with an OK button, then ends the caller with the silent EAbort.
[[noreturn]] void WarningShowAndAbort(const QString &message);

// The system message box with a caption of its own (the type's icon): buttons chosen in request
// order, owner (a QWidget, or none) disabled while it is open.
int MessageBoxShow(const QString &message, const QString &caption, TMsgDlgType type, const TMsgDlgButtons &buttons,
                   QObject *owner = nullptr);

// The class-based message box: buttons chosen by priority; owner (a QWidget, or none) is disabled
// while the box is open and enabled again afterwards.
int MessageDlgWnd(const QString &message, TMsgDlgType type, const TMsgDlgButtons &buttons, int helpContext,
                  QObject *owner);
// A warning with an OK button (on the owner, when given), then the silent EAbort.
[[noreturn]] void WarningAbort(const QString &message, QObject *owner);
