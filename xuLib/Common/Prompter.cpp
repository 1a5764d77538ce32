/*
 * Implements the message-box helpers. A table gives each button kind its control name,
 * translatable caption and modal result. The default and cancel buttons are found among the
 * requested buttons, either in request order or by a fixed priority. Every message-box function
 * builds a TPrompt and hands it to PrompterGet's prompter: the one held in an atomic pointer, or
 * else a logging prompter that writes the text as a warning and returns the cancel button's modal
 * result. The application title lives in a function-local static and falls back to the application
 * name while empty.
 */
#include "xuLib/Common/Prompter.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <QCoreApplication>
#include <QtDebug>

#include <atomic>

namespace {

// One table row per button kind; the caption is only marked with QT_TRANSLATE_NOOP here and is
// translated when MsgDlgButtonCaption reads it.
struct TButtonKind
{
    const char *name;
    const char *caption;
    int modalResult;
};

// Indexed directly by the TMsgDlgBtn value, so the rows must stay in enum order; Help maps to
// mrNone.
const TButtonKind ButtonKinds[MsgDlgBtnCount] = {
    {"Yes", QT_TRANSLATE_NOOP("DialogsExt", "&Yes"), mrYes},
    {"No", QT_TRANSLATE_NOOP("DialogsExt", "&No"), mrNo},
    {"OK", QT_TRANSLATE_NOOP("DialogsExt", "OK"), mrOk},
    {"Cancel", QT_TRANSLATE_NOOP("DialogsExt", "Cancel"), mrCancel},
    {"Abort", QT_TRANSLATE_NOOP("DialogsExt", "&Abort"), mrAbort},
    {"Retry", QT_TRANSLATE_NOOP("DialogsExt", "&Retry"), mrRetry},
    {"Ignore", QT_TRANSLATE_NOOP("DialogsExt", "&Ignore"), mrIgnore},
    {"All", QT_TRANSLATE_NOOP("DialogsExt", "&All"), mrAll},
    {"NoToAll", QT_TRANSLATE_NOOP("DialogsExt", "N&o to All"), mrNoToAll},
    {"YesToAll", QT_TRANSLATE_NOOP("DialogsExt", "Yes to &All"), mrYesToAll},
    {"Help", QT_TRANSLATE_NOOP("DialogsExt", "&Help"), mrNone},
    {"Skip", QT_TRANSLATE_NOOP("DialogsExt", "&Skip"), mrSkip},
    {"SkipToAll", QT_TRANSLATE_NOOP("DialogsExt", "S&kip to All"), mrSkipToAll},
    {"Reload", QT_TRANSLATE_NOOP("DialogsExt", "Re&load"), mrReload},
    {"Reparse", QT_TRANSLATE_NOOP("DialogsExt", "Re&parse"), mrReparse},
};

// Checks the range before indexing, so an integer cast to MsgDlgBtnCount (15) throws instead of
// reading past the table.
const TButtonKind &ButtonKind(TMsgDlgBtn button)
{
    if (button < 0 || button >= MsgDlgBtnCount)
        throw ENotHandledCaseExpression(button);
    return ButtonKinds[button];
}

// The first button (in request order) of one of the kinds.
int FirstOfKinds(const TMsgDlgButtons &buttons, std::initializer_list<TMsgDlgBtn> kinds)
{
    // The outer loop runs over the buttons, so the earliest requested match wins: buttons {No,
    // Cancel} with kinds {No, Cancel, Ignore} give 0.
    for (int i = 0; i < buttons.size(); ++i)
        if (std::find(kinds.begin(), kinds.end(), buttons[i]) != kinds.end())
            return i;
    return -1;
}

// The first button of the first kind (in priority order) that is requested.
int FirstByPriority(const TMsgDlgButtons &buttons, std::initializer_list<TMsgDlgBtn> kinds)
{
    // The outer loop runs over the kinds, so the best-ranked kind wins: buttons {No, Cancel} with
    // kinds {Cancel, No, Ignore} give 1.
    for (TMsgDlgBtn kind : kinds)
        if (const int index = buttons.indexOf(kind); index >= 0)
            return index;
    return -1;
}

class TLoggingPrompter : public TPrompter
{
public:
    // With buttons {OK, Cancel} the cancel index is 1, so this returns mrCancel; with no buttons
    // it returns mrNone.
    int Prompt(const TPrompt &prompt) override
    {
        const QString caption = prompt.caption.isEmpty() ? MsgDlgTypeCaption(prompt.type) : prompt.caption;
        qWarning().noquote() << caption + QStringLiteral(": ") + prompt.message;
        const int cancel = MsgDlgCancelButtonIndex(prompt.buttons, prompt.policy);
        return cancel < 0 ? mrNone : MsgDlgButtonModalResult(prompt.buttons[cancel]);
    }
};

TLoggingPrompter &LoggingPrompter()
{
    static TLoggingPrompter prompter;
    return prompter;
}

// Null means nothing is installed. The pointer is never owned, so an installed prompter must
// outlive its installation.
std::atomic<TPrompter *> InstalledPrompter{nullptr};

} // namespace

QString MsgDlgButtonName(TMsgDlgBtn button)
{
    return QString::fromLatin1(ButtonKind(button).name);
}

QString MsgDlgButtonCaption(TMsgDlgBtn button)
{
    return QCoreApplication::translate("DialogsExt", ButtonKind(button).caption);
}

int MsgDlgButtonModalResult(TMsgDlgBtn button)
{
    return ButtonKind(button).modalResult;
}

QString MsgDlgTypeCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QCoreApplication::translate("DialogsExt", "Warning");
    case mtError: return QCoreApplication::translate("DialogsExt", "Error");
    case mtInformation: return QCoreApplication::translate("DialogsExt", "Information");
    case mtConfirmation: return QCoreApplication::translate("DialogsExt", "Confirm");
    case mtCustom: return ApplicationTitle();
    }
    // Reached only by a value outside the enum, since every enumerator returns inside the switch.
    throw ENotHandledCaseExpression(type);
}

namespace {

QString &ApplicationTitleStore()
{
    static QString title;
    return title;
}

} // namespace

void ApplicationTitleSet(const QString &title)
{
    ApplicationTitleStore() = title;
}

QString ApplicationTitle()
{
    const QString &title = ApplicationTitleStore();
    // An empty title, even one set explicitly, gives the application name.
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

int MsgDlgDefaultButtonIndex(const TMsgDlgButtons &buttons, TMsgDlgButtonPolicy policy)
{
    if (buttons.isEmpty())
        return -1;
    const int index = policy == bpPriority ? FirstByPriority(buttons, {mbYes, mbOK, mbRetry})
                                           : FirstOfKinds(buttons, {mbYes, mbOK, mbRetry});
    // With no Yes, OK or Retry requested, the first button is the default.
    return index < 0 ? 0 : index;
}

int MsgDlgCancelButtonIndex(const TMsgDlgButtons &buttons, TMsgDlgButtonPolicy policy)
{
    if (buttons.isEmpty())
        return -1;
    const int index = policy == bpPriority ? FirstByPriority(buttons, {mbCancel, mbNo, mbIgnore})
                                           : FirstOfKinds(buttons, {mbNo, mbCancel, mbIgnore});
    // For buttons {Yes, Abort} nothing matches, so the cancel button is the last one, index 1.
    return index < 0 ? int(buttons.size()) - 1 : index;
}

TPrompter &PrompterGet()
{
    TPrompter *prompter = InstalledPrompter.load();
    return prompter ? *prompter : LoggingPrompter();
}

TPrompter *PrompterSet(TPrompter *prompter)
{
    // Returns the previous prompter so that a caller can reinstall it afterwards.
    return InstalledPrompter.exchange(prompter);
}

int MessageBoxShow(const QString &message, const QString &caption, TMsgDlgType type, const TMsgDlgButtons &buttons,
                   QObject *owner)
{
    return PrompterGet().Prompt({message, type, buttons, 0, bpRequestOrder, owner, caption});
}

int MessageDlgEx(const QString &message, TMsgDlgType type, const TMsgDlgButtons &buttons, int helpContext)
{
    return PrompterGet().Prompt({message, type, buttons, helpContext, bpRequestOrder, nullptr, {}});
}

void WarningShowAndAbort(const QString &message)
{
    PrompterGet().Prompt({message, mtWarning, {mbOK}, 0, bpRequestOrder, nullptr, {}});
    // Thrown after Prompt returns, whatever answer it gave.
    throw EAbort(message);
}

int MessageDlgWnd(const QString &message, TMsgDlgType type, const TMsgDlgButtons &buttons, int helpContext,
                  QObject *owner)
{
    return PrompterGet().Prompt({message, type, buttons, helpContext, bpPriority, owner, {}});
}

void WarningAbort(const QString &message, QObject *owner)
{
    PrompterGet().Prompt({message, mtWarning, {mbOK}, 0, bpPriority, owner, {}});
    throw EAbort(message);
}
