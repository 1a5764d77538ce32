/*
 * Parses XML text into a DOM document. A failure becomes an EXMLLoadError whose message carries
 * the context, an error code, the parser's reason and the line and column.
 */
#include "xuLib/Common/XMLExt.h"

#include <QXmlStreamReader>

void XMLDocumentLoad(QDomDocument &document, const QString &text, const QString &context)
{
    QString reason;
    int line = 0;
    int column = 0;
    if (document.setContent(text, &reason, &line, &column))
        return;
    // The document's parser gives no error code; a stream reader over the same text gives its kind.
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    // The code is the stream reader's error enum value. If the stream reader finds no error where
    // the document parser did, CustomError is used.
    const int code = reader.hasError() ? int(reader.error()) : int(QXmlStreamReader::CustomError);
    QString message;
    if (!context.isEmpty())
        message = context + QStringLiteral(": ");
    const QString where = QStringLiteral("%1 (line %2, column %3)")
                              .arg(reason, QString::number(line), QString::number(column));
    message += QStringLiteral("Failed to load XML document from string.\r\nErrorCode: %1,\r\nReason: %2")
                   .arg(QString::number(code), where);
    throw EXMLLoadError(message);
}
