#pragma once

// "Text Editor": edits the text a manual snapshot embeds, its font and colour. The bar "Font" holds
// the font-name box, the size box and the bold, italic and underline buttons; the colour box sits
// beside OK and Cancel. Every choice changes the memo's font at once. Main thread only; the
// dialog is owned by TextEditorShow. The size box's text is the user's own: a text that is no
// whole number raises the conversion error through the error guard.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class QComboBox;
class QFontComboBox;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;

// The colour box: "Custom..." (the colour chosen last in the colour dialog) first, then the
// standard, extended and system colours under their names. Main thread.
class TSV_ColorBox;

class TfrmSV_TextEditor : public QDialog
{
    Q_OBJECT

public:
    // The size box's items.
    static const QStringList FontSizes;
    // The name box's width and number of lines.
    static constexpr int FontNameWidth = 142;
    static constexpr int FontNameLines = 12;

    explicit TfrmSV_TextEditor(QWidget *parent = nullptr);

    // The boxes, buttons and memo show the font and colour.
    void FontShow(const QFont &font, const QColor &color);
    QFont FontGet() const;
    QColor ColorGet() const;

    // Closing the dialog without a button gives mrCancel.
    void reject() override;

    QPlainTextEdit *mmImageText;
    // Default; enabled only while the memo holds text; closes with mrOk.
    QPushButton *btnOK;
    QPushButton *btnCancel;
    TSV_ColorBox *ColorBox;
    QToolBar *barFont;
    QFontComboBox *cbFontName;
    QComboBox *cbFontSize;
    QToolButton *btnBold;
    QToolButton *btnItalic;
    QToolButton *btnUnderline;

private:
    void mmImageTextChange();
    void cbFontNameChange();
    // Raises EConvertError "'text' is not a valid integer value" for a text that is no number.
    void cbFontSizeChange();
    void btnStyleClick();
    void ColorBoxChange();
    void MemoColorSet(const QColor &color);

    // Set while the boxes are being filled, so that their change handlers leave the memo alone.
    bool m_showing = false;
    // The size text handled last.
    QString m_sizeText;
};

// Shows the editor with the text, font and colour; on OK they take the editor's and the result is
// true.
bool TextEditorShow(QString &text, QFont &font, QColor &color);
// The same for the text and font alone (the memo starts black).
bool TextEditorShow(QString &text, QFont &font);
