#pragma once

// The message box built at run time: laid out like the standard message dialog, with the button
// kinds, captions and modal results of Prompter.h and a replaceable button control.

#include "xuLib/Common/Prompter.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

// Margins and sizes of the layout, all derived from the average character size of the font.
struct TMessageFormMetrics
{
    int horizontalMargin = 0;
    int verticalMargin = 0;
    int horizontalSpacing = 0;
    int verticalSpacing = 0;
    int buttonHeight = 0;
    int buttonSpacing = 0;
};

// Round(number * numerator / denominator), halves away from zero.
int MulDiv(int number, int numerator, int denominator);
// The metrics for an average character of the given width and height.
TMessageFormMetrics MessageFormMetricsCalc(QSize averageCharSize);
// Sum of the widths plus one spacing between each two; 0 for no buttons.
int ButtonGroupWidthCalc(const QList<int> &widths, int buttonSpacing);
// A caption's measured width + 8, at least 63.
int ButtonWidthCalc(int captionWidth);

// Wraps the control that stands for one button; a descendant creates the control.
class TMessageFormButtonBase
{
public:
    using TClickEvent = std::function<void()>;

    virtual ~TMessageFormButtonBase() = default;
    TMessageFormButtonBase(const TMessageFormButtonBase &) = delete;
    TMessageFormButtonBase &operator=(const TMessageFormButtonBase &) = delete;

    virtual bool CancelGet() const = 0;
    virtual void CancelSet(bool cancel) = 0;
    virtual QString CaptionGet() const = 0;
    virtual void CaptionSet(const QString &caption) = 0;
    virtual bool DefaultGet() const = 0;
    virtual void DefaultSet(bool isDefault) = 0;
    virtual int ModalResultGet() const = 0;
    virtual void ModalResultSet(int modalResult) = 0;
    virtual TClickEvent OnClickGet() const = 0;
    virtual void OnClickSet(const TClickEvent &onClick) = 0;

    // The wrapped control; raises an internal error while there is none.
    QWidget *Control() const;
    void NameSet(const QString &name);
    void ParentSet(QWidget *parent);
    void BoundsSet(const QRect &bounds);
    // Presses the button as a click would.
    virtual void Click() = 0;

protected:
    TMessageFormButtonBase() = default;
    void ControlSet(QWidget *control) { m_control = control; }

private:
    QPointer<QWidget> m_control;
};

// Creates a button wrapper whose control is owned by owner.
using TMessageFormButtonClass = std::unique_ptr<TMessageFormButtonBase> (*)(QWidget *owner);

// A push button: clicking it closes its message form with the button's modal result (unless 0)
// and then runs its click handler.
class TMessageFormButton : public TMessageFormButtonBase
{
public:
    static std::unique_ptr<TMessageFormButtonBase> Create(QWidget *owner);

    bool CancelGet() const override { return m_cancel; }
    void CancelSet(bool cancel) override { m_cancel = cancel; }
    QString CaptionGet() const override;
    void CaptionSet(const QString &caption) override;
    bool DefaultGet() const override;
    void DefaultSet(bool isDefault) override;
    int ModalResultGet() const override { return m_modalResult; }
    void ModalResultSet(int modalResult) override { m_modalResult = modalResult; }
    TClickEvent OnClickGet() const override { return m_onClick; }
    void OnClickSet(const TClickEvent &onClick) override { m_onClick = onClick; }
    void Click() override;

    QPushButton *ButtonGet() const;

private:
    explicit TMessageFormButton(QWidget *owner);
    void clicked();

    bool m_cancel = false;
    int m_modalResult = mrNone;
    TClickEvent m_onClick;
};

// The message form; the layout steps are virtual so that a descendant can change them.
class TMessageFormBase : public QDialog
{
    Q_OBJECT

public:
    explicit TMessageFormBase(TMsgDlgButtonPolicy policy, QWidget *owner = nullptr);
    ~TMessageFormBase() override;

    // Lays the form out for the message, type and buttons (in request order), centred on the screen.
    void Build(const QString &message, TMsgDlgType type, const TMsgDlgButtons &kinds);

    int HelpContext() const { return m_helpContext; }
    void HelpContextSet(int helpContext) { m_helpContext = helpContext; }
    void HelpButtonClick();
    TMsgDlgButtonPolicy Policy() const { return m_policy; }
    const std::vector<std::unique_ptr<TMessageFormButtonBase>> &Buttons() const { return m_buttons; }
    // Closing the form without a button gives mrCancel.
    void reject() override;

signals:
    // The Help button asks for the help of the form's help context.
    void helpRequested(int helpContext);

protected:
    virtual TMessageFormButtonClass ButtonClassGet() const = 0;
    virtual QWidget *ButtonsParentGet();
    virtual QList<int> ButtonWidthsGet(const TMsgDlgButtons &kinds);
    virtual void ButtonsCreate(const TMsgDlgButtons &kinds, int buttonSpacing, int buttonGroupWidth,
                               int buttonHeight, int top, const QList<int> &widths);
    virtual void CaptionSet(TMsgDlgType type);
    virtual int ClientHeightCalc(int iconTextHeight, int buttonHeight, int verticalMargin, int verticalSpacing);
    virtual int ClientWidthCalc(int iconTextWidth, int buttonGroupWidth, int horizontalMargin);
    // Runs once, before the first layout.
    virtual void AfterCreate();
    virtual void IconCreate(TMsgDlgType type, int left, int top);
    virtual QWidget *ContentParentGet();
    virtual void MessageLabelCreate(const QString &message, const QRect &textRect, int top, int leftMargin,
                                    int iconTextWidth);

    void keyPressEvent(QKeyEvent *event) override;

private:
    TMsgDlgButtonPolicy m_policy;
    int m_helpContext = 0;
    bool m_created = false;
    std::vector<std::unique_ptr<TMessageFormButtonBase>> m_buttons;
};

class TMessageForm : public TMessageFormBase
{
    Q_OBJECT

public:
    using TMessageFormBase::TMessageFormBase;

protected:
    TMessageFormButtonClass ButtonClassGet() const override { return &TMessageFormButton::Create; }
};

// Shows every prompt as a modal TMessageForm; an owner window is disabled meanwhile.
class TMessageDialogPrompter : public TPrompter
{
public:
    int Prompt(const TPrompt &prompt) override;
};

// Makes the message form the process's prompter (called by each GUI program's start-up).
void MessageDialogPrompterInstall();
