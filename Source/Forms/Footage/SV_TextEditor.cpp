/*
 * A modal dialog that edits a text together with its font and colour. The memo's own font and text
 * colour hold the result. Each toolbar control changes one attribute of the memo's font, the
 * colour box sets the memo's text colour, and FontGet and ColorGet read them back. FontShow loads
 * the controls while m_showing is set, so their change signals do not write back, and then sets
 * the memo directly. TextEditorShow creates the dialog, fills it, runs it and copies the results
 * out only when OK ends it.
 */
#include "Source/Forms/Footage/SV_TextEditor.h"

#include "Source/Controls/SV_ColorBox.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr QSize DesignedSize{420, 260};

// Checkable so that btnStyleClick can read each button's state; the caption serves both as tooltip
// and as accessible name.
QToolButton *StyleButton(QToolBar *bar, const char *name, const QString &caption, const QString &glyph)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setText(glyph);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    bar->addWidget(button);
    return button;
}

} // namespace

// Point sizes offered in the list; the box is editable, so other sizes can be typed.
const QStringList TfrmSV_TextEditor::FontSizes = {
    QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
    QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"),
    QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"), QStringLiteral("36"), QStringLiteral("48")};

TfrmSV_TextEditor::TfrmSV_TextEditor(QWidget *parent)
    : QDialog(parent),
      mmImageText(new QPlainTextEdit(this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      ColorBox(new TSV_ColorBox(this)),
      barFont(new QToolBar(QStringLiteral("Font"), this)),
      cbFontName(new QFontComboBox(barFont)),
      cbFontSize(new QComboBox(barFont)),
      btnBold(nullptr),
      btnItalic(nullptr),
      btnUnderline(nullptr)
{
    setObjectName(QStringLiteral("frmSV_TextEditor"));
    setWindowTitle(QStringLiteral("Text Editor"));
    resize(DesignedSize);

    barFont->setObjectName(QStringLiteral("barFont"));
    barFont->setMovable(false);
    barFont->setFloatable(false);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    cbFontName->setToolTip(QStringLiteral("Font"));
    cbFontName->setAccessibleName(QStringLiteral("Font"));
    cbFontName->setFixedWidth(FontNameWidth);
    cbFontName->setMaxVisibleItems(FontNameLines);
    barFont->addWidget(cbFontName);
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    cbFontSize->setToolTip(QStringLiteral("Size"));
    cbFontSize->setAccessibleName(QStringLiteral("Size"));
    cbFontSize->setEditable(true);
    // A typed size is applied but never added to the list.
    cbFontSize->setInsertPolicy(QComboBox::NoInsert);
    cbFontSize->addItems(FontSizes);
    // All fifteen sizes show without scrolling.
    cbFontSize->setMaxVisibleItems(int(FontSizes.size()));
    cbFontSize->setMinimumContentsLength(3);
    barFont->addWidget(cbFontSize);
    barFont->addSeparator();
    btnBold = StyleButton(barFont, "btnBold", QStringLiteral("Bold"), QStringLiteral("B"));
    btnItalic = StyleButton(barFont, "btnItalic", QStringLiteral("Italic"), QStringLiteral("I"));
    btnUnderline = StyleButton(barFont, "btnUnderline", QStringLiteral("Underline"), QStringLiteral("U"));
    QFont glyphFont = btnBold->font();
    glyphFont.setBold(true);
    btnBold->setFont(glyphFont);
    glyphFont.setBold(false);
    glyphFont.setItalic(true);
    btnItalic->setFont(glyphFont);
    glyphFont.setItalic(false);
    glyphFont.setUnderline(true);
    btnUnderline->setFont(glyphFont);
    ResourcesGet()->BarManagerColorsApply(barFont);

    mmImageText->setObjectName(QStringLiteral("mmImageText"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // OK stays disabled until the memo holds text; a non-empty text set by TextEditorShow fires
    // textChanged and enables it.
    btnOK->setEnabled(false);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Only OK acts as the default button.
    btnCancel->setAutoDefault(false);
    ColorBox->setObjectName(QStringLiteral("ColorBox"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ColorBox);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barFont);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 6, 6, 6);
    body->addWidget(mmImageText, 1);
    body->addLayout(bottom);
    layout->addLayout(body, 1);

    // exec returns these codes, and TextEditorShow tests for mrOk.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(mmImageText, &QPlainTextEdit::textChanged, this, GuardedSlot([this] { mmImageTextChange(); }));
    connect(cbFontName, &QFontComboBox::currentFontChanged, this, GuardedSlot([this] { cbFontNameChange(); }));
    connect(cbFontSize, &QComboBox::textActivated, this, GuardedSlot([this] { cbFontSizeChange(); }));
    // Typing a size and leaving the box applies it as picking from the list does; cbFontSizeChange
    // handles the double signal.
    connect(cbFontSize->lineEdit(), &QLineEdit::editingFinished, this, GuardedSlot([this] { cbFontSizeChange(); }));
    for (QToolButton *button : {btnBold, btnItalic, btnUnderline})
        connect(button, &QToolButton::clicked, this, GuardedSlot([this] { btnStyleClick(); }));
    connect(ColorBox, &TSV_ColorBox::colorChanged, this, GuardedSlot([this] { ColorBoxChange(); }));
    mmImageText->setFocus();
}

void TfrmSV_TextEditor::reject()
{
    // Escape and the close button also end the dialog with mrCancel, the same result as Cancel.
    done(mrCancel);
}

void TfrmSV_TextEditor::FontShow(const QFont &font, const QColor &color)
{
    m_showing = true;
    // A font without a family selects the first font in the box.
    if (font.family().isEmpty())
        cbFontName->setCurrentIndex(0);
    else
        cbFontName->setCurrentFont(font);
    // Recorded before the box's text is set, so that the same text coming back through a signal is
    // not applied again.
    m_sizeText = QString::number(font.pointSize());
    cbFontSize->setEditText(m_sizeText);
    btnBold->setChecked(font.bold());
    btnItalic->setChecked(font.italic());
    btnUnderline->setChecked(font.underline());
    ColorBox->SelectedSet(color);
    m_showing = false;
    // The memo is set directly after the guard is cleared; the handlers were ignoring the control
    // changes.
    mmImageText->setFont(font);
    MemoColorSet(color);
}

QFont TfrmSV_TextEditor::FontGet() const
{
    return mmImageText->font();
}

QColor TfrmSV_TextEditor::ColorGet() const
{
    // The text colour is read back from the memo's palette, where MemoColorSet stores it.
    return mmImageText->palette().color(QPalette::Text);
}

void TfrmSV_TextEditor::MemoColorSet(const QColor &color)
{
    QPalette palette = mmImageText->palette();
    palette.setColor(QPalette::Text, color);
    mmImageText->setPalette(palette);
}

void TfrmSV_TextEditor::mmImageTextChange()
{
    // Any text at all enables OK; clearing the memo disables it again.
    btnOK->setEnabled(!mmImageText->toPlainText().isEmpty());
}

void TfrmSV_TextEditor::cbFontNameChange()
{
    // Ignored while FontShow fills the controls.
    if (m_showing)
        return;
    QFont font = mmImageText->font();
    // Only the family is taken from the box; the size and styles of the memo's font stay.
    font.setFamily(cbFontName->currentFont().family());
    mmImageText->setFont(font);
}

void TfrmSV_TextEditor::cbFontSizeChange()
{
    if (m_showing)
        return;
    // Enter in the box both ends the edit and activates the box: one change, handled once.
    const QString text = cbFontSize->currentText();
    // Enter fires both signals with the same text, so the second call returns here.
    if (text == m_sizeText)
        return;
    m_sizeText = text;
    bool ok = false;
    // Surrounding blanks are allowed: " 14 " gives 14, while "abc" raises.
    const int size = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    // Zero or a negative size is ignored; m_sizeText already holds it, so the same text entered
    // again is not checked again.
    if (size < 1)
        return;
    QFont font = mmImageText->font();
    font.setPointSize(size);
    mmImageText->setFont(font);
}

void TfrmSV_TextEditor::btnStyleClick()
{
    QFont font = mmImageText->font();
    // All three styles are set from the buttons at once, so any one button's click brings the font
    // in line with every button.
    font.setBold(btnBold->isChecked());
    font.setItalic(btnItalic->isChecked());
    font.setUnderline(btnUnderline->isChecked());
    mmImageText->setFont(font);
}

void TfrmSV_TextEditor::ColorBoxChange()
{
    MemoColorSet(ColorBox->Selected());
}

bool TextEditorShow(QString &text, QFont &font, QColor &color)
{
    // The dialog has no parent, and the unique_ptr destroys it on every return.
    auto editor = std::make_unique<TfrmSV_TextEditor>();
    // The font and colour are shown before the text is set.
    editor->FontShow(font, color);
    editor->mmImageText->setPlainText(text);
    // Any result other than mrOk leaves text, font and colour unchanged.
    if (editor->exec() != mrOk)
        return false;
    text = editor->mmImageText->toPlainText();
    font = editor->FontGet();
    color = editor->ColorGet();
    return true;
}

bool TextEditorShow(QString &text, QFont &font)
{
    // The editor starts with black text, and the chosen colour is not returned.
    QColor color = Qt::black;
    return TextEditorShow(text, font, color);
}
