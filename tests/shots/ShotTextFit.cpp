/*
 * Finds text that a window cuts. For each visible label, button, group box or tab bar among its
 * descendants, it works out how wide the text is drawn, where the widget's style places it, and
 * how much room the widget and its clipping parents leave, then reports each spill with the pixels
 * it lacks. Each checker builds a TTextPlace and passes it to CutDescribe, which compares it with
 * VisibleRect; a word-wrapped label is checked by its height instead. Other widget types are not
 * checked.
 */
#include "tests/shots/ShotTextFit.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>

namespace {

// The text as shown: "&&" is an ampersand, a single "&" marks the shortcut and is not drawn.
QString MnemonicStripped(const QString &text)
{
    // For example, "Save && &Close" becomes "Save & Close"; a lone "&" at the end is kept.
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        shown += text.at(i);
    }
    return shown;
}

int TextWidth(const QFontMetrics &metrics, const QString &text)
{
    // Multi-line text takes the width of its widest line; "ab\nabcdef" measures as "abcdef".
    int width = 0;
    for (const QString &line : text.split(u'\n'))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

// The part of the widget, in its own coordinates, that its parents up to the window leave on
// screen; the viewport of a scroll area ends the walk, as what it clips can be scrolled to.
QRect VisibleRect(const QWidget *widget, const QWidget *window)
{
    // The widget's own rectangle in window coordinates; each parent narrows it in turn.
    const QPoint origin = widget->mapTo(window, QPoint());
    QRect visible(origin, widget->size());
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        // A parent that is a scroll area's viewport stops the walk before it clips, because the
        // user can scroll to what lies beyond it.
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent)
            break;
        visible &= QRect(parent->mapTo(window, QPoint()), parent->size());
        if (parent == window)
            break;
    }
    // Shifted back so the result is in the widget's own coordinates, like the rectangles in
    // TTextPlace.
    return visible.translated(-origin);
}

// One drawn text to check: the widget that draws it, the text as shown for the report, and the two
// rectangles CutDescribe compares.
struct TTextPlace
{
    const QWidget *widget;
    QString text;
    // Where the text is drawn, and the room the widget gives it, in the widget's coordinates.
    QRect drawn;
    QRect room;
};

// A cut text's line, or empty when it fits across its room and what is visible of its widget.
QString CutDescribe(const TTextPlace &place, const QWidget *window)
{
    // The usable span is the room narrowed to what the parents leave visible.
    const QRect visible = VisibleRect(place.widget, window);
    const int left = qMax(place.room.left(), visible.left());
    const int right = qMin(place.room.right(), visible.right());
    // The text counts as on screen only when its vertical centre lies inside the visible part.
    const bool shown = visible.height() > 0 && visible.top() <= place.drawn.center().y()
                       && place.drawn.center().y() <= visible.bottom();
    if (shown && place.drawn.left() >= left && place.drawn.right() <= right)
        return {};
    // For example, text 120 px wide in a span from 10 to 99 (90 px) lacks 30 px; text off screen
    // lacks its whole width, and a reported cut always names at least 1 px.
    const int lacking = shown ? qMax(0, place.drawn.width() - qMax(0, right - left + 1)) : place.drawn.width();
    return QStringLiteral("%1 %2 \"%3\" lacks %4 px")
        .arg(QString::fromLatin1(place.widget->metaObject()->className()), place.widget->objectName(), place.text)
        .arg(qMax(1, lacking));
}

// Places a box as wide as the text and as tall as the room, using only the horizontal alignment
// and the layout direction; 50 px centred in a room from 0 to 99 starts at 25.
QRect Aligned(const QWidget *widget, Qt::Alignment alignment, int width, const QRect &room)
{
    return QStyle::alignedRect(widget->layoutDirection(), alignment & Qt::AlignHorizontal_Mask,
                               QSize(width, room.height()), room);
}

void LabelCheck(const QLabel *label, const QWidget *window, QStringList &cuts)
{
    // Labels with no text or with a pixmap are skipped, since neither draws text to cut.
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const QFontMetrics metrics(label->font());
    QString text = label->text();
    int width = 0;
    // Rich text, set as such or guessed from the text, is measured by laying it out in a document
    // without margins, and the report quotes its plain text.
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        text = document.toPlainText();
        width = int(std::ceil(document.idealWidth()));
    } else {
        // Only a label with a buddy has its "&" marks stripped before it is measured.
        if (label->buddy())
            text = MnemonicStripped(text);
        width = TextWidth(metrics, text);
    }
    // The room is the contents rectangle shrunk by the label's margin on every side.
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (label->wordWrap()) {
        // A wrapped text needs its height instead.
        const int height = label->heightForWidth(label->width());
        if (height > label->height())
            cuts.append(QStringLiteral("%1 %2 \"%3\" lacks %4 px of height")
                            .arg(QString::fromLatin1(label->metaObject()->className()), label->objectName(), text)
                            .arg(height - label->height()));
        return;
    }
    // A negative indent is replaced by half the width of an "x" when the label has a frame, and by
    // 0 otherwise.
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(u'x') / 2 : 0;
    if (label->alignment() & Qt::AlignLeft)
        room.setLeft(room.left() + indent);
    else if (label->alignment() & Qt::AlignRight)
        room.setRight(room.right() - indent);
    // The text is placed by the label's own alignment inside the indented room.
    const QString cut = CutDescribe({label, text, Aligned(label, label->alignment(), width, room), room}, window);
    if (!cut.isEmpty())
        cuts.append(cut);
}

// The text and icon of a button, drawn together in its contents.
int ButtonTextWidth(const QAbstractButton *button)
{
    int width = TextWidth(QFontMetrics(button->font()), MnemonicStripped(button->text()));
    // An icon adds its width plus 4 px of spacing to the text.
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    return width;
}

void ButtonCheck(const QAbstractButton *button, const QWidget *window, QStringList &cuts)
{
    if (button->text().isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QRect room;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Default and auto-default push buttons get the style feature that sizes their contents
    // rectangle for that look, and their text is centred in it.
    if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        alignment = Qt::AlignHCenter;
    } else if (qobject_cast<const QCheckBox *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<const QRadioButton *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    } else if (const auto *tool = qobject_cast<const QToolButton *>(button)) {
        // Tool buttons that show only an icon draw no text and are skipped.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        // A tool button draws what its size hint holds.
        room = button->rect();
        // The size hint's width is centred in the whole button, so a cut is reported when the
        // button is narrower than its hint.
        const QString cut = CutDescribe(
            {button, MnemonicStripped(button->text()), Aligned(button, Qt::AlignHCenter, tool->sizeHint().width(), room), room},
            window);
        if (!cut.isEmpty())
            cuts.append(cut);
        return;
    } else {
        // Other button types are not checked.
        return;
    }
    const QString cut = CutDescribe(
        {button, MnemonicStripped(button->text()), Aligned(button, alignment, ButtonTextWidth(button), room), room}, window);
    if (!cut.isEmpty())
        cuts.append(cut);
}

void GroupBoxCheck(const QGroupBox *box, const QWidget *window, QStringList &cuts)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    // The option is filled from the box's title, alignment, check box and flat look, so the style
    // places the title label as it would for drawing.
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The label rectangle the style gives is checked against the whole box.
    const QString cut = CutDescribe({box, MnemonicStripped(box->title()), label, box->rect()}, window);
    if (!cut.isEmpty())
        cuts.append(cut);
}

void TabBarCheck(const QTabBar *bar, const QWidget *window, QStringList &cuts)
{
    // With its scroll arrows showing, the tabs scroll: none is cut.
    for (const QToolButton *arrow : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (arrow->isVisibleTo(bar))
            return;
    }
    // The style's horizontal tab padding is added to each tab's text width, as are any icon and 4
    // px of spacing below.
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = MnemonicStripped(bar->tabText(i));
        int width = TextWidth(metrics, text) + space;
        if (!bar->tabIcon(i).isNull())
            width += bar->iconSize().width() + 4;
        const QRect tab = bar->tabRect(i);
        const QRect drawn = Aligned(bar, Qt::AlignHCenter, width, tab);
        // The room is the tab's rectangle clipped to the bar, so a tab reaching past the bar's
        // edge counts as cut.
        const QString cut = CutDescribe({bar, text, drawn, tab.intersected(bar->rect())}, window);
        if (!cut.isEmpty())
            cuts.append(cut);
    }
}

} // namespace

QStringList ShotTextCutsFind(QWidget *window)
{
    QStringList cuts;
    // Every descendant is checked, not only direct children; labels are tested first, then
    // buttons, group boxes and tab bars.
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        // Hidden widgets and those without a size are skipped, since they show no text.
        if (!widget->isVisibleTo(window) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            LabelCheck(label, window, cuts);
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            ButtonCheck(button, window, cuts);
        else if (const auto *box = qobject_cast<const QGroupBox *>(widget))
            GroupBoxCheck(box, window, cuts);
        else if (const auto *bar = qobject_cast<const QTabBar *>(widget))
            TabBarCheck(bar, window, cuts);
    }
    return cuts;
}
