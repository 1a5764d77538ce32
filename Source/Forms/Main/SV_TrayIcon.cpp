/*
 * Backs the tray port with QSystemTrayIcon and builds the tip texts and the camera items of the
 * cameras sub-menu. The system icon turns the platform's activations into left and right clicks
 * for one stored handler. It makes its icons from the resources' tray image list on first use. The
 * camera items tag each QAction with its camera pointer in a dynamic property. Every lookup, check
 * or caption change walks the menu's actions for that tag and skips the "(Empty)" placeholder. The
 * placeholder is taken out by Add and put back when the menu empties.
 */
#include "Source/Forms/Main/SV_TrayIcon.h"

#include "Source/Resources/SV_Resources.h"
#include "xuLib/Common/StringExt.h"

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

constexpr int TrayTipLength = 63;

class TSV_SystemTrayIcon final : public ISV_TrayIcon
{
public:
    // The QSystemTrayIcon is a child of the given parent object, which frees it; the port keeps
    // only the pointer.
    explicit TSV_SystemTrayIcon(QObject *parent) : m_icon(new QSystemTrayIcon(parent))
    {
        QObject::connect(m_icon, &QSystemTrayIcon::activated, m_icon, [this](QSystemTrayIcon::ActivationReason reason) {
            // Without a handler, activations are dropped. Reasons other than a trigger or a
            // context request, such as a double click, are ignored.
            if (!m_handler)
                return;
            if (reason == QSystemTrayIcon::Trigger)
                m_handler(TClick::Left);
            else if (reason == QSystemTrayIcon::Context)
                m_handler(TClick::Right);
        });
    }

    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    void ImageSet(int index) override
    {
        // The images are converted once, on the first call. If the list still has no images after
        // loading, m_icons stays empty and the next call tries again.
        if (m_icons.isEmpty()) {
            TImageList &images = ResourcesGet()->imlTrayIcons;
            if (images.Count() == 0)
                ResourcesGet()->TrayIconsLoad();
            for (int i = 0; i < images.Count(); ++i)
                m_icons.append(QIcon(QPixmap::fromImage(images.Image(i))));
        }
        // An index outside the loaded icons leaves the current icon as it is.
        if (index >= 0 && index < m_icons.size())
            m_icon->setIcon(m_icons.at(index));
    }
    void TipSet(const QString &tip) override { m_icon->setToolTip(tip); }
    // The platform pops the menu up on a right click itself.
    void MenuSet(QMenu *menu) override { m_icon->setContextMenu(menu); }
    void Show() override { m_icon->show(); }
    void Hide() override { m_icon->hide(); }
    void ClickHandlerSet(TClickHandler handler) override { m_handler = std::move(handler); }

private:
    QSystemTrayIcon *m_icon;
    // Made once: the recording blink swaps them every second.
    QList<QIcon> m_icons;
    TClickHandler m_handler;
};

const char CameraProperty[] = "trayCamera";

} // namespace

std::unique_ptr<ISV_TrayIcon> SystemTrayIconMake(QObject *parent)
{
    return std::make_unique<TSV_SystemTrayIcon>(parent);
}

QString TrayTipText(bool controllerPresent, const QString &title, int capturing, int cameraCount)
{
    if (!controllerPresent)
        return QString();
    // Title "Cam" with 2 of 5 gives "Cam (Currently capturing 2 of 5 cameras)". A long title is
    // cut at 63 characters together with the rest, which can drop the count.
    return QStringLiteral("%1 (Currently capturing %2 of %3 cameras)")
        .arg(title, QString::number(capturing), QString::number(cameraCount))
        .left(TrayTipLength);
}

QString TrayTipFaults(const QStringList &faults)
{
    // A leading newline lets the result append straight to a tip: {"a", "b"} gives "\na\nb".
    return faults.isEmpty() ? QString() : u'\n' + faults.join(u'\n');
}

QString TrayTipSaveFailureText(const QString &tip, const QString &reason)
{
    return tip + QStringLiteral("\nRecording fails: ") + reason;
}

TSV_TrayCameraItems::TSV_TrayCameraItems(QMenu *menu) : m_menu(menu)
{
    m_empty = new QAction(QStringLiteral("(Empty)"), m_menu);
    m_empty->setObjectName(QStringLiteral("miEmpty"));
    m_empty->setEnabled(false);
    m_menu->addAction(m_empty);
}

QAction *TSV_TrayCameraItems::Add(const QString &caption, const void *camera, TToggle toggle)
{
    // Removing the placeholder when it is not in the menu does nothing, so every Add may do it.
    m_menu->removeAction(m_empty);
    auto *item = new QAction(caption, m_menu);
    item->setObjectName(QStringLiteral("mi") + RandomString(10, QLatin1Char('a'), QLatin1Char('z')));
    item->setCheckable(true);
    // The camera pointer is stored as a void* property. Here it is only compared, or passed to
    // CheckedUpdate's function.
    item->setProperty(CameraProperty, QVariant::fromValue(const_cast<void *>(camera)));
    // With a null toggle, a click changes only the item's check mark.
    QObject::connect(item, &QAction::triggered, item, [toggle = std::move(toggle)](bool checked) {
        if (toggle)
            toggle(checked);
    });
    m_menu->addAction(item);
    return item;
}

QAction *TSV_TrayCameraItems::Find(const void *camera) const
{
    for (QAction *item : m_menu->actions()) {
        if (item != m_empty && item->property(CameraProperty).value<void *>() == camera)
            return item;
    }
    return nullptr;
}

void TSV_TrayCameraItems::Remove(const void *camera)
{
    if (QAction *item = Find(camera)) {
        m_menu->removeAction(item);
        // The item's own toggle may be what removes its camera.
        item->deleteLater();
    }
    // Checked after any removal, so the placeholder returns once the last camera item is gone,
    // also when the camera was unknown.
    if (m_menu->actions().isEmpty())
        m_menu->addAction(m_empty);
}

void TSV_TrayCameraItems::CheckedSet(const void *camera, bool checked)
{
    if (QAction *item = Find(camera))
        item->setChecked(checked);
}

void TSV_TrayCameraItems::CaptionSet(const void *camera, const QString &caption)
{
    QAction *item = Find(camera);
    // An unknown camera or an unchanged caption leaves the menu untouched.
    if (item && item->text() != caption)
        item->setText(caption);
}

void TSV_TrayCameraItems::CheckedUpdate(const std::function<bool(const void *camera)> &checked)
{
    // Every camera item is set, checked or not, from the function's answer for its camera. The
    // placeholder is skipped.
    for (QAction *item : m_menu->actions()) {
        if (item != m_empty)
            item->setChecked(checked(item->property(CameraProperty).value<void *>()));
    }
}
