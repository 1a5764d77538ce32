/*
 * Drives the footage text editor dialog through its widgets and checks what they show and what
 * they change. Most tests build a TfrmSV_TextEditor directly, load it with FontShow (through
 * ShowAt) and read the result back through FontGet and ColorGet. The later tests go through
 * TextEditorShow instead: a modal dialog driver acts on the dialog once it is open, and a scripted
 * prompter answers any message box. The size and colour boxes are driven by typing and Return, or
 * by setting the index and then emitting the activation signal that a user pick would send.
 */
#include "Source/Forms/Footage/SV_TextEditor.h"

#include "Source/Controls/SV_ColorBox.h"
#include "Source/Resources/SV_Resources.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/ScriptedPrompter.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The editor's bar takes its colours from the resources module: each test frees it.
class TfrmSV_TextEditorTest : public ::testing::Test
{
protected:
    void TearDown() override { ResourcesFree(); }

    // Types into the size box as a user would: selectAll makes the typed text replace the current
    // size, and Return commits the edit.
    static void SizeType(TfrmSV_TextEditor &editor, const QString &text)
    {
        QLineEdit *edit = editor.cbFontSize->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Shows the editor with the application's font at the size, in black.
    static void ShowAt(TfrmSV_TextEditor &editor, int pointSize)
    {
        QFont start = editor.font();
        start.setPointSize(pointSize);
        // FontShow loads the font and the colour into the boxes before the window appears; later
        // checks compare FontGet against this starting font.
        editor.FontShow(start, Qt::black);
        editor.show();
    }

    // findText returns -1 when no entry has the name, so a result of 1 or more also proves the
    // entry comes after Custom... at index 0.
    static int ColorIndex(const TSV_ColorBox *box, const QString &name)
    {
        return box->findText(name);
    }
};

} // namespace

TEST_F(TfrmSV_TextEditorTest, KeepsItsCaptionsBoxesAndItems)
{
    TfrmSV_TextEditor editor;
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Text Editor"));
    EXPECT_EQ(editor.btnOK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(editor.btnOK->isDefault());
    EXPECT_EQ(editor.btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(editor.barFont->windowTitle(), QStringLiteral("Font"));
    EXPECT_EQ(editor.cbFontName->toolTip(), QStringLiteral("Font"));
    EXPECT_EQ(editor.cbFontName->maxVisibleItems(), 12);
    EXPECT_EQ(editor.cbFontName->width(), 142);
    EXPECT_EQ(editor.cbFontSize->toolTip(), QStringLiteral("Size"));
    // Joins every size entry with spaces, so a single comparison checks both the order and that
    // there is no extra entry.
    QStringList sizes;
    for (int i = 0; i < editor.cbFontSize->count(); ++i)
        sizes.append(editor.cbFontSize->itemText(i));
    EXPECT_EQ(sizes.join(u' '), QStringLiteral("8 9 10 11 12 14 16 18 20 22 24 26 28 36 48"));
    EXPECT_EQ(editor.btnBold->toolTip(), QStringLiteral("Bold"));
    EXPECT_EQ(editor.btnItalic->toolTip(), QStringLiteral("Italic"));
    EXPECT_EQ(editor.btnUnderline->toolTip(), QStringLiteral("Underline"));
    // Each style button must toggle, because the font's bold, italic and underline follow the
    // button's checked state.
    for (QToolButton *button : {editor.btnBold, editor.btnItalic, editor.btnUnderline})
        EXPECT_TRUE(button->isCheckable());
    EXPECT_EQ(editor.ColorBox->itemText(0), QStringLiteral("Custom..."));
    // These are sample names from each group of colours; the << name part labels a failure with
    // the missing colour.
    for (const char *name : {"Black", "Maroon", "Aqua", "White", "Money Green", "Medium Gray", "BtnFace", "InfoBk"})
        EXPECT_GE(ColorIndex(editor.ColorBox, QString::fromLatin1(name)), 1) << name;
    // The total is the Custom entry, plus 16 and 4 named entries, plus one per system colour, so
    // the box holds nothing else.
    EXPECT_EQ(editor.ColorBox->count(), 1 + 16 + 4 + int(TSV_ColorBox::SystemColors().size()));
}

TEST_F(TfrmSV_TextEditorTest, NamedColoursAreShownByNameWhateverTheirModel)
{
    TSV_ColorBox box;
    EXPECT_EQ(box.currentText(), QStringLiteral("Black"));
    // The same colour given as RGB floats, HSV or CMYK must still match its named entry; a colour
    // with no entry falls to Custom....
    const struct
    {
        QColor color;
        const char *name;
    } cases[] = {
        {QColor::fromRgbF(0, 0, 0), "Black"},
        {QColor(Qt::black).toHsv(), "Black"},
        {QColor::fromRgb(0xFF, 0x00, 0x00).toCmyk(), "Red"},
        {QColor(1, 2, 3), "Custom..."},
    };
    for (const auto &c : cases) {
        box.SelectedSet(c.color);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(c.name)) << c.name;
    }
}

TEST_F(TfrmSV_TextEditorTest, OkIsOnOnlyWhileTheMemoHoldsText)
{
    TfrmSV_TextEditor editor;
    editor.show();
    EXPECT_FALSE(editor.btnOK->isEnabled());
    QTest::keyClicks(editor.mmImageText, QStringLiteral("Rex"));
    EXPECT_TRUE(editor.btnOK->isEnabled());
    editor.mmImageText->selectAll();
    QTest::keyClick(editor.mmImageText, Qt::Key_Delete);
    EXPECT_FALSE(editor.btnOK->isEnabled());
    // A single space counts as text: the memo's content is not trimmed before the check.
    editor.mmImageText->setPlainText(QStringLiteral(" "));
    EXPECT_TRUE(editor.btnOK->isEnabled());
}

TEST_F(TfrmSV_TextEditorTest, EveryBoxAndButtonChangesTheMemoFontAtOnce)
{
    TfrmSV_TextEditor editor;
    ShowAt(editor, 10);
    EXPECT_EQ(editor.cbFontSize->currentText(), QStringLiteral("10"));

    // A typed size takes effect on Return. The visibility check shows that Return in the size box
    // does not fire the default OK button and close the dialog.
    SizeType(editor, QStringLiteral("24"));
    EXPECT_EQ(editor.FontGet().pointSize(), 24);
    EXPECT_TRUE(editor.isVisible());
    // A pick from the list is simulated by setting the index and then emitting textActivated with
    // the same text, as the combo box does for a user choice.
    editor.cbFontSize->setCurrentIndex(editor.cbFontSize->findText(QStringLiteral("36")));
    emit editor.cbFontSize->textActivated(QStringLiteral("36"));
    EXPECT_EQ(editor.FontGet().pointSize(), 36);

    // Bold and underline go on while italic stays off, so each button changes only its own
    // attribute; a second click on bold clears it again.
    editor.btnBold->click();
    editor.btnUnderline->click();
    EXPECT_TRUE(editor.FontGet().bold());
    EXPECT_FALSE(editor.FontGet().italic());
    EXPECT_TRUE(editor.FontGet().underline());
    editor.btnBold->click();
    EXPECT_FALSE(editor.FontGet().bold());

    // Only setCurrentIndex is called here, so a change of index alone must update the family.
    // QFont(family).family() is compared because QFont may resolve the name it is given, and the
    // size of 36 must survive the change.
    const QString family = editor.cbFontName->itemText(editor.cbFontName->count() - 1);
    editor.cbFontName->setCurrentIndex(editor.cbFontName->count() - 1);
    EXPECT_EQ(editor.FontGet().family(), QFont(family).family());
    EXPECT_EQ(editor.FontGet().pointSize(), 36);

    // Red is picked by index and activation, and ColorGet must return its RGB value 255, 0, 0.
    const int red = ColorIndex(editor.ColorBox, QStringLiteral("Red"));
    editor.ColorBox->setCurrentIndex(red);
    emit editor.ColorBox->activated(red);
    EXPECT_EQ(editor.ColorGet(), QColor(255, 0, 0));

    // CustomColorAsk is replaced with a lambda, so choosing Custom... at index 0 yields 1, 2, 3
    // without opening a colour dialog.
    editor.ColorBox->CustomColorAsk = [](const QColor &) { return QColor(1, 2, 3); };
    editor.ColorBox->setCurrentIndex(0);
    emit editor.ColorBox->activated(0);
    EXPECT_EQ(editor.ColorGet(), QColor(1, 2, 3));
}

TEST_F(TfrmSV_TextEditorTest, ASizeThatIsNoNumberRaisesTheConversionError)
{
    TfrmSV_TextEditor editor;
    ShowAt(editor, 12);
    // The prompter records each message box and answers the first one with OK.
    TScriptedPrompter prompter({mrOk});
    SizeType(editor, QStringLiteral("big"));
    // ASSERT ends the test before first() is read if no prompt came.
    ASSERT_GE(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Prompts().first().type, mtError);
    EXPECT_EQ(prompter.Prompts().first().message, QStringLiteral("'big' is not a valid integer value"));
    // The failed conversion leaves the font at its earlier size of 12.
    EXPECT_EQ(editor.FontGet().pointSize(), 12);
}

TEST_F(TfrmSV_TextEditorTest, ShowReturnsTextFontAndColourOnOkOnly)
{
    // TextEditorShow takes the text, font and colour by reference and writes them back only when
    // OK closes the dialog.
    QString text = QStringLiteral("Rex");
    QFont font = QApplication::font();
    font.setPointSize(14);
    QColor color(0, 255, 255);
    // The driver runs this lambda on the modal dialog once it opens. It checks that the inputs
    // were loaded, appends to the text, turns italic on and presses OK.
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *editor = qobject_cast<TfrmSV_TextEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->mmImageText->toPlainText(), QStringLiteral("Rex"));
        EXPECT_EQ(editor->cbFontSize->currentText(), QStringLiteral("14"));
        // The colour 0, 255, 255 matches the named Aqua entry, so the box shows that name rather
        // than Custom....
        EXPECT_EQ(editor->ColorBox->currentText(), QStringLiteral("Aqua"));
        EXPECT_EQ(editor->FontGet().pointSize(), 14);
        editor->mmImageText->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->mmImageText, QStringLiteral(" the cat"));
        editor->btnItalic->click();
        editor->btnOK->click();
    }});
    ASSERT_TRUE(TextEditorShow(text, font, color));
    EXPECT_EQ(text, QStringLiteral("Rex the cat"));
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(font.pointSize(), 14);
    // The colour comes back unchanged because nothing in the dialog touched it.
    EXPECT_EQ(color, QColor(0, 255, 255));

    // Cancel and Esc in the memo change nothing.
    driver.Then([](QWidget *dialog) {
        auto *editor = qobject_cast<TfrmSV_TextEditor *>(dialog);
        editor->mmImageText->setPlainText(QStringLiteral("gone"));
        editor->btnCancel->click();
    });
    EXPECT_FALSE(TextEditorShow(text, font, color));
    driver.Then([](QWidget *dialog) {
        auto *editor = qobject_cast<TfrmSV_TextEditor *>(dialog);
        editor->mmImageText->setPlainText(QStringLiteral("gone"));
        editor->mmImageText->setFocus();
        // Esc is sent to the memo, not to the dialog, so the dialog must close even when the key
        // starts in the text box.
        QTest::keyClick(editor->mmImageText, Qt::Key_Escape);
    });
    // The overload without a colour also returns false, and the text keeps the value from the OK
    // run.
    EXPECT_FALSE(TextEditorShow(text, font));
    EXPECT_EQ(text, QStringLiteral("Rex the cat"));
}

TEST_F(TfrmSV_TextEditorTest, AFontWithoutANameShowsTheFirstName)
{
    TfrmSV_TextEditor editor;
    // The box is moved off the first entry beforehand, so an index of 0 afterwards proves that
    // FontShow set it.
    editor.cbFontName->setCurrentIndex(editor.cbFontName->count() - 1);
    QFont unnamed;
    // Both the families list and the single family are cleared, so family() is empty, as the
    // ASSERT confirms before the font is used.
    unnamed.setFamilies({});
    unnamed.setFamily(QString());
    ASSERT_TRUE(unnamed.family().isEmpty());
    editor.FontShow(unnamed, Qt::black);
    EXPECT_EQ(editor.cbFontName->currentIndex(), 0);
}
