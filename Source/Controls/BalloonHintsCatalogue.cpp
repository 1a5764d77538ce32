/*
 * Looks up a control's balloon by scanning every element named after the control and taking the
 * first one that sits under a matching owner element and has both an attribute and a child.
 */
#include "Source/Controls/BalloonHintsCatalogue.h"

#include <QDomNamedNodeMap>
#include <QDomNodeList>

namespace {

bool OwnerMatches(const QDomNode &parent, const QString &ownerClassName, const QString &ownerName)
{
    if (!parent.isElement())
        return false;
    const QString owner = parent.toElement().tagName();
    // An empty owner name is excluded, so an unnamed owner matches by class name only.
    return owner == ownerClassName || (!ownerName.isEmpty() && owner == ownerName);
}

} // namespace

std::optional<TBalloonHint> BalloonHintFind(const QDomDocument &catalogue, const QString &controlName,
                                            const QString &ownerClassName, const QString &ownerName)
{
    // elementsByTagName searches the whole document at any depth in document order, so entries
    // under nested owners are found too.
    const QDomNodeList entries = catalogue.elementsByTagName(controlName);
    for (int i = 0; i < entries.count(); ++i) {
        const QDomElement entry = entries.item(i).toElement();
        if (!OwnerMatches(entry.parentNode(), ownerClassName, ownerName))
            continue;
        const QDomNamedNodeMap attributes = entry.attributes();
        const QDomNode text = entry.firstChild();
        // An entry with no attributes or no child is skipped, and the search goes on to the next
        // same-named element.
        if (attributes.isEmpty() || text.isNull())
            continue;
        // Without a title attribute, item(0) gives whichever attribute the DOM map holds first.
        const QDomNode title = attributes.contains(QStringLiteral("title")) ? attributes.namedItem(QStringLiteral("title"))
                                                                             : attributes.item(0);
        return TBalloonHint{title.nodeValue(), text.nodeValue()};
    }
    return std::nullopt;
}
