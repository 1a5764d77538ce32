/*
 * Keeps a bar button in step with the action it carries. ActionSet follows that action's changed
 * signal, and every setter ends in Update, which rebuilds the texts, image and states from the
 * action or from the button's own values. Triggering the button triggers the action.
 */
#include "Source/Forms/Shared/SV_BarButton.h"

#include "Source/Forms/Shared/SV_MainBars.h"

namespace {

// A toolbar button's text: the caption without its mnemonic marks, its blanks kept (Qt's own
// button text would trim them).
QString ButtonText(const QString &caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A mark is dropped and the character after it kept, so "Sa&ve" gives "Save" and "&&"
        // gives one "&". A lone "&" at the end stays.
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        text.append(caption.at(i));
    }
    return text;
}

} // namespace

TSV_BarButton::TSV_BarButton(const QString &name, QObject *parent) : QAction(parent)
{
    setObjectName(name);
    // The QPointer is null once the carried action is destroyed, so a deleted action is skipped.
    connect(this, &QAction::triggered, this, [this] {
        if (m_action)
            m_action->trigger();
    });
}

void TSV_BarButton::ActionSet(QAction *action)
{
    if (m_action == action)
        return;
    // Drops the old action's link so its changes stop updating this button.
    disconnect(m_actionChanged);
    m_action = action;
    if (action)
        m_actionChanged = connect(action, &QAction::changed, this, &TSV_BarButton::Update);
    Update();
}

void TSV_BarButton::CaptionSet(const QString &caption)
{
    m_caption = caption;
    Update();
}

void TSV_BarButton::CaptionPad()
{
    m_padded = true;
    Update();
}

void TSV_BarButton::ImageSet(const QIcon &image)
{
    m_image = image;
    Update();
}

void TSV_BarButton::Update()
{
    QString caption = m_action ? m_action->text() : m_caption;
    if (m_padded)
        caption = BarCaptionPad(caption);
    setText(caption);
    setIconText(ButtonText(caption));
    setIcon(m_image.isNull() && m_action ? m_action->icon() : m_image);
    if (m_action) {
        setToolTip(m_action->toolTip());
        setStatusTip(m_action->statusTip());
        setEnabled(m_action->isEnabled());
        setVisible(m_action->isVisible());
        // A checkable command's menu item shows its check.
        if (m_action->isCheckable()) {
            setCheckable(true);
            setChecked(m_action->isChecked());
        }
    }
}
