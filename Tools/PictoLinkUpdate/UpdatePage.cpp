/*
 * Reads the update page's values: the default programs, the "applist" string split into class and
 * name pairs, and whether "Action canceled" appears as a whole word.
 */
#include "Tools/PictoLinkUpdate/UpdatePage.h"

#include "Source/Base/SV_Global.h"

#include <QRegularExpression>

TAOS UpdateProgramsDefault()
{
    return {QStringLiteral("TfrmSV_Main"), SV_ApplicationName};
}

TAOS AppListParse(const QString &value)
{
    TAOS programs;
    for (const QString &item : value.split(QLatin1Char('|'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Example: "A=x|B" gives A, x, B and an empty name.
        if (equals < 0)
            programs << item << QString();
        else
            programs << item.left(equals) << item.mid(equals + 1);
    }
    return programs;
}

bool ActionCanceledShown(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("(?<![\\p{L}\\p{N}_])Action canceled(?![\\p{L}\\p{N}_])"));
    return word.match(text).hasMatch();
}
