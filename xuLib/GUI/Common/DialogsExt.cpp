/*
 * Builds a message dialog by hand. It takes the average character size of the message-box font,
 * derives margins, spacing and the button height from it, and wraps the text at half the primary
 * screen's width. It then places the icon, the label and a centred row of buttons, and centres the
 * form on the screen. Each button is wrapped in a TMessageFormButtonBase made through
 * ButtonClassGet, and ButtonsParentGet and ContentParentGet choose the parents, so a subclass can
 * supply other controls and containers. TMessageDialogPrompter shows such a form modally, from the
 * main thread only.
 */
#include "xuLib/GUI/Common/DialogsExt.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <cstdlib>

namespace {

constexpr int IconSize = 32;

// hasIcon reports whether the type has a standard icon. mtCustom has none, and callers here then
// ignore the returned value.
QStyle::StandardPixmap TypeIcon(TMsgDlgType type, bool &hasIcon)
{
    hasIcon = true;
    switch (type) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtInformation: return QStyle::SP_MessageBoxInformation;
    case mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    case mtCustom: break;
    }
    hasIcon = false;
    return QStyle::SP_CustomBase;
}

bool TypeHasIcon(TMsgDlgType type)
{
    bool hasIcon = false;
    TypeIcon(type, hasIcon);
    return hasIcon;
}

QRect ScreenGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 640 × 480 area at the origin is used.
    return screen ? screen->geometry() : QRect(0, 0, 640, 480);
}

TMessageDialogPrompter &MessageDialogPrompter()
{
    // This function-local static is created on the first call and shared for the rest of the
    // process.
    static TMessageDialogPrompter prompter;
    return prompter;
}

} // namespace

// Divides the exact 64-bit product and rounds to nearest, halves away from zero; a zero
// denominator gives -1. MulDiv(8, 7, 4): (56 + 2) / 4 = 14. MulDiv(-5, 1, 2): (5 + 1) / 2 = 3, so
// the result is -3.
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const qint64 product = qint64(number) * numerator;
    const qint64 half = std::abs(qint64(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const qint64 magnitude = (std::abs(product) + half) / std::abs(qint64(denominator));
    return int(negative ? -magnitude : magnitude);
}

// Horizontal values are in quarters of the average character width and vertical ones in eighths of
// its height. With a 7 × 16 px character, MulDiv(8, 7, 4) = 14 and MulDiv(14, 16, 8) = 28.
TMessageFormMetrics MessageFormMetricsCalc(QSize averageCharSize)
{
    const int width = averageCharSize.width();
    const int height = averageCharSize.height();
    return {MulDiv(8, width, 4),  MulDiv(8, height, 8),  MulDiv(10, width, 4),
            MulDiv(10, height, 8), MulDiv(14, height, 8), MulDiv(4, width, 4)};
}

// The widths plus one spacing between each pair of neighbours: widths 75, 75 and 63 with spacing 6
// give 213 + 12 = 225.
int ButtonGroupWidthCalc(const QList<int> &widths, int buttonSpacing)
{
    if (widths.isEmpty())
        return 0;
    int sum = 0;
    for (int width : widths)
        sum += width + buttonSpacing;
    return sum - buttonSpacing;
}

int ButtonWidthCalc(int captionWidth)
{
    // A 40 px caption gives 63, and a 70 px caption gives 78.
    return std::max(captionWidth + 8, 63);
}

// Every accessor below goes through here, so a wrapper with no control raises an internal error
// instead of dereferencing null.
QWidget *TMessageFormButtonBase::Control() const
{
    if (!m_control)
        InternalErrorRaise(QStringLiteral("TMessageFormButtonBase.Control: no control"));
    return m_control;
}

void TMessageFormButtonBase::NameSet(const QString &name)
{
    Control()->setObjectName(name);
}

void TMessageFormButtonBase::ParentSet(QWidget *parent)
{
    Control()->setParent(parent);
}

void TMessageFormButtonBase::BoundsSet(const QRect &bounds)
{
    Control()->setGeometry(bounds);
}

std::unique_ptr<TMessageFormButtonBase> TMessageFormButton::Create(QWidget *owner)
{
    return std::unique_ptr<TMessageFormButtonBase>(new TMessageFormButton(owner));
}

TMessageFormButton::TMessageFormButton(QWidget *owner)
{
    auto *button = new QPushButton(owner);
    // The button is the connection's context, so the connection is dropped when the button is
    // destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [this] { clicked(); });
    ControlSet(button);
}

QPushButton *TMessageFormButton::ButtonGet() const
{
    return static_cast<QPushButton *>(Control());
}

QString TMessageFormButton::CaptionGet() const
{
    return ButtonGet()->text();
}

void TMessageFormButton::CaptionSet(const QString &caption)
{
    ButtonGet()->setText(caption);
}

bool TMessageFormButton::DefaultGet() const
{
    return ButtonGet()->isDefault();
}

void TMessageFormButton::DefaultSet(bool isDefault)
{
    ButtonGet()->setDefault(isDefault);
}

void TMessageFormButton::Click()
{
    ButtonGet()->click();
}

void TMessageFormButton::clicked()
{
    // A result other than mrNone closes the enclosing QDialog with that result before the click
    // handler runs. A button outside any QDialog closes nothing.
    if (m_modalResult != mrNone)
        if (auto *form = qobject_cast<QDialog *>(ButtonGet()->window()))
            form->done(m_modalResult);
    if (m_onClick)
        m_onClick();
}

TMessageFormBase::TMessageFormBase(TMsgDlgButtonPolicy policy, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_policy(policy)
{
    setFont(QApplication::font("QMessageBox"));
    setLayoutDirection(QGuiApplication::layoutDirection());
}

TMessageFormBase::~TMessageFormBase() = default;

void TMessageFormBase::Build(const QString &message, TMsgDlgType type, const TMsgDlgButtons &kinds)
{
    // AfterCreate runs only once, before any measurement, so the font or layout direction a
    // subclass sets there is used for the sizes below.
    if (!m_created) {
        m_created = true;
        AfterCreate();
    }
    const QFontMetrics metrics(font());
    // The width of the 52 letters divided by 52 gives the average character width, for example 364
    // / 52 = 7.
    const QSize extent = metrics.size(Qt::TextSingleLine,
                                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const TMessageFormMetrics m = MessageFormMetricsCalc({extent.width() / 52, extent.height()});

    const QList<int> widths = ButtonWidthsGet(kinds);
    const int buttonGroupWidth = ButtonGroupWidthCalc(widths, m.buttonSpacing);

    const QRect screen = ScreenGeometry();
    // Wrapping at half the screen width with height 0 lets boundingRect grow downwards. Only the
    // resulting size is kept, placed at the origin.
    const QRect text(QPoint(0, 0),
                     metrics
                         .boundingRect(QRect(0, 0, screen.width() / 2, 0),
                                       Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop, message)
                         .size());
    int iconTextWidth = text.width();
    int iconTextHeight = text.height();
    // The icon and one horizontal spacing sit left of the text, and the row is at least as tall as
    // the 32 px icon.
    if (TypeHasIcon(type)) {
        iconTextWidth += m.horizontalSpacing + IconSize;
        iconTextHeight = std::max(iconTextHeight, IconSize);
    }

    const int clientWidth = ClientWidthCalc(iconTextWidth, buttonGroupWidth, m.horizontalMargin);
    const int clientHeight = ClientHeightCalc(iconTextHeight, m.buttonHeight, m.verticalMargin, m.verticalSpacing);
    setFixedSize(clientWidth, clientHeight);
    // Example: on a 1920 px wide screen at x 0, a 300 px form gets left = 960 − 150 = 810.
    move(screen.left() + screen.width() / 2 - clientWidth / 2, screen.top() + screen.height() / 2 - clientHeight / 2);

    CaptionSet(type);
    IconCreate(type, m.horizontalMargin, m.verticalMargin);
    MessageLabelCreate(message, text, m.verticalMargin, m.horizontalMargin, iconTextWidth);
    // The buttons start below the icon-text row, one vertical margin and one spacing down.
    // ButtonsCreate centres them using width(), which setFixedSize has already set.
    ButtonsCreate(kinds, m.buttonSpacing, buttonGroupWidth, m.buttonHeight,
                  iconTextHeight + m.verticalMargin + m.verticalSpacing, widths);
}

void TMessageFormBase::HelpButtonClick()
{
    emit helpRequested(m_helpContext);
}

QWidget *TMessageFormBase::ButtonsParentGet()
{
    return this;
}

QList<int> TMessageFormBase::ButtonWidthsGet(const TMsgDlgButtons &kinds)
{
    const QFontMetrics metrics(font());
    QList<int> widths;
    for (TMsgDlgBtn kind : kinds)
        widths.append(ButtonWidthCalc(
            metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, MsgDlgButtonCaption(kind)).width()));
    return widths;
}

void TMessageFormBase::ButtonsCreate(const TMsgDlgButtons &kinds, int buttonSpacing, int buttonGroupWidth,
                                     int buttonHeight, int top, const QList<int> &widths)
{
    const int defaultIndex = MsgDlgDefaultButtonIndex(kinds, m_policy);
    const int cancelIndex = MsgDlgCancelButtonIndex(kinds, m_policy);
    // Example: a form 300 wide with a button group 225 wide starts the buttons at x = 37.
    int x = (width() - buttonGroupWidth) / 2;
    for (int i = 0; i < kinds.size(); ++i) {
        const TMsgDlgBtn kind = kinds[i];
        m_buttons.push_back(ButtonClassGet()(this));
        TMessageFormButtonBase &button = *m_buttons.back();
        button.NameSet(MsgDlgButtonName(kind));
        button.ParentSet(ButtonsParentGet());
        button.CaptionSet(MsgDlgButtonCaption(kind));
        button.ModalResultSet(MsgDlgButtonModalResult(kind));
        if (i == defaultIndex) {
            button.DefaultSet(true);
            button.Control()->setFocus();
        }
        // An index that matches no position marks no button as default or cancel.
        if (i == cancelIndex)
            button.CancelSet(true);
        button.BoundsSet(QRect(x, top, widths[i], buttonHeight));
        // The help button also emits helpRequested with the help context current at the time of
        // the click.
        if (kind == mbHelp)
            button.OnClickSet([this] { HelpButtonClick(); });
        x += widths[i] + buttonSpacing;
    }
}

void TMessageFormBase::CaptionSet(TMsgDlgType type)
{
    setWindowTitle(MsgDlgTypeCaption(type));
}

int TMessageFormBase::ClientHeightCalc(int iconTextHeight, int buttonHeight, int verticalMargin,
                                       int verticalSpacing)
{
    return iconTextHeight + verticalSpacing + buttonHeight + 2 * verticalMargin;
}

int TMessageFormBase::ClientWidthCalc(int iconTextWidth, int buttonGroupWidth, int horizontalMargin)
{
    // The wider of the icon-text row and the button row, plus a margin on each side.
    return std::max(iconTextWidth, buttonGroupWidth) + 2 * horizontalMargin;
}

void TMessageFormBase::AfterCreate()
{
}

void TMessageFormBase::IconCreate(TMsgDlgType type, int left, int top)
{
    bool hasIcon = false;
    const QStyle::StandardPixmap icon = TypeIcon(type, hasIcon);
    if (!hasIcon)
        return;
    auto *image = new QLabel(ContentParentGet());
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(IconSize, IconSize));
    image->setGeometry(left, top, IconSize, IconSize);
}

QWidget *TMessageFormBase::ContentParentGet()
{
    return this;
}

void TMessageFormBase::MessageLabelCreate(const QString &message, const QRect &textRect, int top, int leftMargin,
                                          int iconTextWidth)
{
    auto *label = new QLabel(ContentParentGet());
    label->setObjectName(QStringLiteral("Message"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(message);
    // The text starts after the icon and its spacing (nothing without an icon), plus the left
    // margin.
    int left = iconTextWidth - textRect.width() + leftMargin;
    if (layoutDirection() == Qt::RightToLeft) {
        // The older form mirrors within its client area, the class-based one within its whole width.
        const int width = m_policy == bpPriority ? frameGeometry().width() : this->width();
        // Example: a width of 300, left 56 and text 200 wide give a mirrored left of 44.
        left = width - left - textRect.width();
    }
    label->setGeometry(left, top, textRect.width(), textRect.height());
}

void TMessageFormBase::reject()
{
    // Closing by the window frame reports mrCancel instead of QDialog's Rejected.
    done(mrCancel);
}

void TMessageFormBase::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The first button marked cancel wins. Without one, QDialog's own handling runs, which
        // calls reject and so gives mrCancel.
        for (const auto &button : m_buttons)
            if (button->CancelGet()) {
                button->Click();
                return;
            }
    }
    QDialog::keyPressEvent(event);
}

int TMessageDialogPrompter::Prompt(const TPrompt &prompt)
{
    // Without an application, or off its thread, this raises an exception that carries the
    // message.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        throw Exception(QStringLiteral("Message boxes are shown by the main thread only: ") + prompt.message);
    TMessageForm form(prompt.policy);
    form.Build(prompt.message, prompt.type, prompt.buttons);
    if (!prompt.caption.isEmpty())
        form.setWindowTitle(prompt.caption);
    form.HelpContextSet(prompt.helpContext);
    if (!prompt.caption.isEmpty())
        form.setWindowTitle(prompt.caption);

    // QPointer becomes null if the owner is destroyed while the dialog runs, and the re-enable is
    // then skipped.
    const QPointer<QWidget> owner = qobject_cast<QWidget *>(prompt.owner);
    if (owner)
        owner->setEnabled(false);
    // The destructor re-enables the owner also when exec raises.
    struct OwnerEnabler
    {
        const QPointer<QWidget> &owner;
        ~OwnerEnabler()
        {
            if (owner)
                owner->setEnabled(true);
        }
    } enabler{owner};
    // exec returns the modal result that the clicked button or reject passed to done.
    return form.exec();
}

void MessageDialogPrompterInstall()
{
    PrompterSet(&MessageDialogPrompter());
}
