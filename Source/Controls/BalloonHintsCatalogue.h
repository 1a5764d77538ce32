#pragma once

// The balloon hint catalogue's lookup, without widgets. The catalogue is an XML document: a root
// element; below it elements named after a form or frame class or a component name, nested as the
// windows are; below those, elements named after a control, whose first attribute is the balloon's
// title and whose first child (text or character data) is its text. Pure function; any thread. The
// document is the program's own resource.

#include <QDomDocument>
#include <QString>

#include <optional>

struct TBalloonHint
{
    QString title;
    QString text;
};

// The balloon of a control of that name whose owner has that class name or name: the first
// element named like the control, in document order, whose parent element is named like the
// owner and that has an attribute and a child. None: the control keeps its ordinary hint.
// The DOM keeps no order of attributes: an element with several takes its "title" attribute.
std::optional<TBalloonHint> BalloonHintFind(const QDomDocument &catalogue, const QString &controlName,
                                            const QString &ownerClassName, const QString &ownerName);
