/*
 * Runs the picture preview of a manual snapshot: the user edits picture and album names, places a
 * text label over the picture, accepts it into the picture and saves. Because imgPreview sits at
 * pnlMovable's origin, a point of pnlMovable is the same pixel of the picture, so the text and
 * time-stamp labels' geometry is reused when they are drawn into the saved picture. The base form
 * hands the composed picture with the snapshot to the save callback; the Ext form loads footage
 * files, writes JPEG files and steps through footage with TSV_ManualSnapshotStepper. CatalogueSet
 * must precede any catalogue use.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"

#include "Source/Controls/SV_ClickSound.h"
#include "Source/Controls/SV_DiskWait.h"
#include "Source/Controls/SV_JpegPicture.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_SnapshotFile.h"
#include "Source/Forms/Footage/SV_ManualSnapshotNaming.h"
#include "Source/Forms/Footage/SV_ManualSnapshotNotFound.h"
#include "Source/Forms/Footage/SV_ManualSnapshotStepper.h"
#include "Source/Forms/Shared/SV_NameLengthLimit.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The top panel's fixed height; Layout centres labels and edits vertically inside it.
constexpr int TopPanelHeight = 33;
constexpr int LabelLeft = 2;
constexpr int LabelGap = 2;
constexpr int NameEditGap = 5;
constexpr int AlbumEditGap = 10;
const QColor ImagePanelColor(128, 128, 128);
// Used both for the preview's stamp label and for the stamp drawn into the saved picture, so the
// two look alike.
const QColor TimeStampColor(255, 255, 0);
constexpr int TimeStampPointSize = 10;

QPushButton *ButtonMake(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // No button becomes Enter's target by taking focus; only Accept is made default.
    button->setAutoDefault(false);
    return button;
}

QLabel *LabelMake(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TfrmSV_ManualSnapshotPreview::TfrmSV_ManualSnapshotPreview(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      pnlTop(new QWidget(this)),
      lblSnapshotName(LabelMake(pnlTop, "lblSnapshotName", QStringLiteral("&Picture Name"))),
      ledSnapshotName(new QLineEdit(pnlTop)),
      lblAlbumName(LabelMake(pnlTop, "lblAlbumName", QStringLiteral("A&lbum Name"))),
      ledAlbumName(new QLineEdit(pnlTop)),
      pnlImage(new QScrollArea(this)),
      pnlMovable(new QWidget(pnlImage)),
      imgPreview(LabelMake(pnlMovable, "imgPreview", QString())),
      lblImageText(LabelMake(pnlMovable, "lblImageText", QString())),
      lblTimeStamp(LabelMake(pnlMovable, "lblTimeStamp", QStringLiteral("Time Stamp"))),
      pnlBottom(new QWidget(this)),
      btnSave(ButtonMake(pnlBottom, "btnSave", QStringLiteral("&Save"))),
      btnCancel(ButtonMake(pnlBottom, "btnCancel", QStringLiteral("&Cancel"))),
      btnSaveAndView(ButtonMake(pnlBottom, "btnSaveAndView", QStringLiteral("Save/&View Snapshots"))),
      btnAddText(ButtonMake(pnlBottom, "btnAddText", QStringLiteral("Add &Text"))),
      pnlAccept(new QWidget(pnlBottom)),
      btnAccept(ButtonMake(pnlAccept, "btnAccept", QStringLiteral("&Accept"))),
      btnDecline(ButtonMake(pnlAccept, "btnDecline", QStringLiteral("&Decline"))),
      m_loader(new TSV_PictureLoader(this))
{
    setObjectName(QStringLiteral("frmSV_ManualSnapshotPreview"));
    setWindowTitle(QStringLiteral("Picture Preview"));
    setMinimumWidth(MinimumWidth);
    resize(DesignedSize);

    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(TopPanelHeight);
    ledSnapshotName->setObjectName(QStringLiteral("ledSnapshotName"));
    ledAlbumName->setObjectName(QStringLiteral("ledAlbumName"));
    // The edits get the same fit checks and messages that ManualSnapshotNameValidate applies when
    // saving.
    NameLengthLimitSet(ledSnapshotName, &TSV_AlbumGallery::PictureNameFits,
                       TSV_AlbumGallery::NameTooLongText(QStringLiteral("Picture")));
    NameLengthLimitSet(ledAlbumName, &TSV_AlbumGallery::AlbumNameFits,
                       TSV_AlbumGallery::NameTooLongText(QStringLiteral("Album")));
    // Alt+P and Alt+L move focus to the edits.
    lblSnapshotName->setBuddy(ledSnapshotName);
    lblAlbumName->setBuddy(ledAlbumName);

    // The picture stays centred in the grey panel and scrolls where the form is smaller than it.
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->setFrameShape(QFrame::NoFrame);
    pnlImage->setFocusPolicy(Qt::NoFocus);
    pnlImage->setAlignment(Qt::AlignCenter);
    QWidget *viewport = pnlImage->viewport();
    viewport->setBackgroundRole(QPalette::Window);
    viewport->setAutoFillBackground(true);
    QPalette grey = viewport->palette();
    grey.setColor(QPalette::Window, ImagePanelColor);
    viewport->setPalette(grey);
    pnlMovable->setObjectName(QStringLiteral("pnlMovable"));
    pnlImage->setWidget(pnlMovable);
    imgPreview->move(0, 0);
    // Zero margin and indent, top-left alignment and word wrap match TextDraw's flags, so the
    // accepted text is drawn where the label showed it.
    lblImageText->setAttribute(Qt::WA_TranslucentBackground);
    lblImageText->setTextFormat(Qt::PlainText);
    lblImageText->setWordWrap(true);
    lblImageText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblImageText->setMargin(0);
    lblImageText->setIndent(0);
    lblImageText->setCursor(Qt::OpenHandCursor);
    // The filter lets the user drag the text with the left button (see eventFilter).
    lblImageText->installEventFilter(this);
    lblImageText->hide();
    lblTimeStamp->setAttribute(Qt::WA_TranslucentBackground);
    lblTimeStamp->setTextFormat(Qt::PlainText);
    lblTimeStamp->setMargin(0);
    lblTimeStamp->setIndent(0);
    QFont stampFont = lblTimeStamp->font();
    stampFont.setPointSize(TimeStampPointSize);
    stampFont.setBold(true);
    lblTimeStamp->setFont(stampFont);
    QPalette stampPalette = lblTimeStamp->palette();
    stampPalette.setColor(QPalette::WindowText, TimeStampColor);
    lblTimeStamp->setPalette(stampPalette);
    lblTimeStamp->hide();

    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlAccept->setObjectName(QStringLiteral("pnlAccept"));
    HintSet(btnAddText, QStringLiteral("Embed text"));
    HintSet(btnAccept, QStringLiteral("Accept Text(Alt + A)"));
    HintSet(btnDecline, QStringLiteral("Decline Text(Alt + D)"));
    // Enter accepts a placed text.
    btnAccept->setDefault(true);
    auto *acceptRow = new QHBoxLayout(pnlAccept);
    acceptRow->setContentsMargins(0, 0, 0, 0);
    acceptRow->addWidget(btnAccept);
    acceptRow->addWidget(btnDecline);
    pnlAccept->hide();
    // Two rows, so that the form's minimum width holds every button: the text tools above, the
    // closing buttons below.
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(btnAddText);
    textRow->addWidget(pnlAccept);
    textRow->addStretch(1);
    // Kept so BottomButtonInsert can add buttons to the closing row.
    m_bottomRow = new QHBoxLayout;
    m_bottomRow->addWidget(btnSave);
    m_bottomRow->addWidget(btnSaveAndView);
    m_bottomRow->addStretch(1);
    m_bottomRow->addWidget(btnCancel);
    auto *bottomRows = new QVBoxLayout(pnlBottom);
    bottomRows->setContentsMargins(6, 4, 6, 6);
    bottomRows->setSpacing(4);
    bottomRows->addLayout(textRow);
    bottomRows->addLayout(m_bottomRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(pnlImage, 1);
    layout->addWidget(pnlBottom);

    connect(btnSave, &QPushButton::clicked, this, GuardedSlot([this] { btnSaveClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, GuardedSlot([this] { reject(); }));
    connect(btnSaveAndView, &QPushButton::clicked, this, GuardedSlot([this] { btnSaveAndViewClick(); }));
    connect(btnAddText, &QPushButton::clicked, this, GuardedSlot([this] { btnAddTextClick(); }));
    connect(btnAccept, &QPushButton::clicked, this, GuardedSlot([this] { btnAcceptClick(); }));
    connect(btnDecline, &QPushButton::clicked, this, GuardedSlot([this] { btnDeclineClick(); }));
    // Each finished load reaches PictureLoaded, which drops those no longer awaited.
    m_loader->OnLoaded = [this](const TSV_LoadedPicture &loaded) { GuardedCall([&] { PictureLoaded(loaded); }); };
}

TfrmSV_ManualSnapshotPreview::~TfrmSV_ManualSnapshotPreview() = default;

TSV_Catalogue &TfrmSV_ManualSnapshotPreview::CatalogueGet() const
{
    // Every method that needs the catalogue goes through here, so using the form before
    // CatalogueSet raises instead of reading through null.
    if (!m_catalogue)
        throw Exception(QString::fromLatin1(metaObject()->className()) + QStringLiteral(": FCatalogue is not assigned"));
    return *m_catalogue;
}

void TfrmSV_ManualSnapshotPreview::CatalogueSet(TSV_Catalogue *catalogue)
{
    m_catalogue = catalogue;
    // The album settings' font is where the first Add Text starts; a null catalogue raises here,
    // after m_catalogue has been set.
    m_textFont = TextFontLoad(CatalogueGet().AlbumGallery());
    // Without a main form there is no gallery caption: the designed one stays.
    const QString gallery = GalleryCaptionGet();
    if (!gallery.isEmpty())
        btnSaveAndView->setText(QStringLiteral("Save/&") + gallery);
}

void TfrmSV_ManualSnapshotPreview::SnapshotSet(const QString &cameraName, std::unique_ptr<TSV_Snapshot> snapshot,
                                               TSV_ManualSnapshotSaveEvent saveCallback, TfrSV_VideoWindowCommon *pane,
                                               TSV_SnapshotQueue *queue)
{
    m_cameraName = cameraName;
    m_snapshot = std::move(snapshot);
    m_saveCallback = std::move(saveCallback);
    m_pane = pane;
    m_queue = queue;
    // Without a snapshot, as in the Ext form, the stamp time is left for TimeStampTimeSet.
    if (m_snapshot)
        m_stampTime = m_snapshot->CaptureTime();
}

void TfrmSV_ManualSnapshotPreview::NamesSet(TDateTime time)
{
    // Overwrites whatever the user typed into both edits.
    const TSV_ManualSnapshotNames names = ManualSnapshotNamesGet(CatalogueGet().AlbumGallery(), m_cameraName, time);
    ledSnapshotName->setText(names.picture);
    ledAlbumName->setText(names.album);
}

void TfrmSV_ManualSnapshotPreview::PictureSet(const QImage &picture)
{
    // BaseSet drops earlier texts and the stamp.
    m_picture.BaseSet(picture);
    imgPreview->setPixmap(QPixmap::fromImage(m_picture.Shown()));
    imgPreview->resize(m_picture.Size());
    // pnlMovable is sized by hand to the picture, so the scroll area scrolls over exactly the
    // picture.
    pnlMovable->resize(m_picture.Size());
    // Comes after the sizes are set, since the stamp is placed from the picture's height.
    TimeStampShow();
    Layout();
    FormSizeFit();
}

void TfrmSV_ManualSnapshotPreview::FormSizeFit()
{
    const QSize picture = m_picture.Size();
    // Only a picture wider than FitWidth grows the form: one 200 pixels wider than FitWidth makes
    // the form 200 wider than MinimumWidthGet(), and as high as the picture plus FitHeightExtra;
    // narrower pictures keep the form's size.
    if (picture.width() > FitWidth)
        resize(picture.width() + MinimumWidthGet() - FitWidth, picture.height() + FitHeightExtra);
}

void TfrmSV_ManualSnapshotPreview::Layout()
{
    const int labelsWidth = lblSnapshotName->sizeHint().width() + lblAlbumName->sizeHint().width();
    // The two edits share what the labels leave, less 10 each: a form 800 wide with labels 150
    // wide gives 315 per edit, never below zero.
    const int editWidth = std::max(0, (width() - labelsWidth) / 2 - 10);
    const int editHeight = ledSnapshotName->sizeHint().height();
    const int editTop = (TopPanelHeight - editHeight) / 2;
    const auto labelPlace = [](QLabel *label, int left) {
        const QSize hint = label->sizeHint();
        label->setGeometry(left, (TopPanelHeight - hint.height()) / 2, hint.width(), hint.height());
    };
    labelPlace(lblSnapshotName, LabelLeft);
    // right() is the label's last pixel, so +1 starts just after it.
    ledSnapshotName->setGeometry(lblSnapshotName->geometry().right() + 1 + NameEditGap, editTop, editWidth, editHeight);
    labelPlace(lblAlbumName, ledSnapshotName->geometry().right() + 1 + LabelGap);
    ledAlbumName->setGeometry(lblAlbumName->geometry().right() + 1 + AlbumEditGap, editTop, editWidth, editHeight);

    // Keeps the stamp at the picture's bottom-left corner after a resize.
    lblTimeStamp->move(TimeStampMargin, pnlMovable->height() - lblTimeStamp->height() - TimeStampMargin);
}

void TfrmSV_ManualSnapshotPreview::TimeStampShow()
{
    // The stamp shows only with a catalogue, with the album setting allowing it, and with a
    // picture.
    const bool on = m_catalogue && !m_catalogue->AlbumGallery().AutoTimeStampDisable() && !m_picture.Empty();
    if (on) {
        lblTimeStamp->setText(DateTimeToStr(m_stampTime));
        // Sized to its text before it is placed, since its top comes from its own height.
        lblTimeStamp->adjustSize();
        lblTimeStamp->move(TimeStampMargin, m_picture.Size().height() - lblTimeStamp->height() - TimeStampMargin);
        lblTimeStamp->raise();
    }
    lblTimeStamp->setVisible(on);
}

QImage TfrmSV_ManualSnapshotPreview::PictureComposed()
{
    // Re-reads the setting, so a stamp switched off meanwhile is not saved.
    TimeStampShow();
    TSV_PictureText stamp;
    // isVisibleTo tells whether the label would show with the form, whatever the form's own state;
    // a hidden stamp leaves the text empty, which TextDraw skips.
    if (lblTimeStamp->isVisibleTo(this))
        stamp = {lblTimeStamp->text(), lblTimeStamp->font(), TimeStampColor, lblTimeStamp->geometry()};
    m_picture.TimeStampSet(stamp);
    return m_picture.Composed();
}

void TfrmSV_ManualSnapshotPreview::TextPlace(const QString &text, const TSV_TextFont &font)
{
    // Kept so the next Add Text opens with this text and font.
    m_imageText = text;
    m_textFont = font;
    // A text placed for the first time starts at TextMargin / 2 from the top-left (5, 5); a
    // changed text keeps its place, clamped again since its size may differ.
    const bool first = lblImageText->isHidden();
    lblImageText->setEnabled(true);
    lblImageText->setFont(font.font);
    QPalette palette = lblImageText->palette();
    palette.setColor(QPalette::WindowText, font.color);
    lblImageText->setPalette(palette);
    lblImageText->setText(text);
    const QSize size = TextSizeGet(text, font.font, m_picture.Size());
    lblImageText->resize(size);
    const QPoint wanted = first ? QPoint(TextMargin / 2, TextMargin / 2) : lblImageText->pos();
    lblImageText->move(TextPositionKeep(wanted, size, m_picture.Size()));
    lblImageText->show();
    lblImageText->raise();
    pnlAccept->show();
}

void TfrmSV_ManualSnapshotPreview::TextEmbed()
{
    // Only a visible label with text goes into the picture; either way the label and accept panel
    // go, while m_imageText stays for the next editor or picture.
    if (!lblImageText->isHidden() && !lblImageText->text().isEmpty()) {
        m_picture.TextAdd({lblImageText->text(), lblImageText->font(),
                           lblImageText->palette().color(QPalette::WindowText), lblImageText->geometry()});
        imgPreview->setPixmap(QPixmap::fromImage(m_picture.Shown()));
    }
    ChangeImageText();
}

void TfrmSV_ManualSnapshotPreview::ChangeImageText()
{
    lblImageText->clear();
    lblImageText->hide();
    pnlAccept->hide();
}

QString TfrmSV_ManualSnapshotPreview::SnapshotFileNameGet()
{
    const QString folder = CatalogueGet().Snapshots();
    const QString fileName = DiskAnswerGet<QString>(
        this, folder,
        [folder, album = ledAlbumName->text(), picture = ledSnapshotName->text(), taken = ManualSnapshotNamesHandedOut()] {
            return ManualSnapshotFileNameMake(folder, album, picture, taken);
        });
    // Handed out on the main thread once found, so a later save cannot get the same file before
    // this one is written.
    ManualSnapshotFileNameHandOut(fileName);
    return fileName;
}

void TfrmSV_ManualSnapshotPreview::SaveInternal()
{
    // Both names are checked before anything changes; a refused name raises EAbort, and nothing is
    // embedded or saved.
    ManualSnapshotNameValidate(QStringLiteral("Picture"), ledSnapshotName->text());
    ManualSnapshotNameValidate(QStringLiteral("Album"), ledAlbumName->text());
    // A text still being placed is drawn in as if accepted.
    TextEmbed();
    ClickSoundPlay(CatalogueGet().AlbumGallery().SoundDisable());
    DoSave();
}

void TfrmSV_ManualSnapshotPreview::DoSave()
{
    // The snapshot is moved into the callback below, so a second save by the same base form raises
    // here.
    if (!m_snapshot || !m_saveCallback)
        throw Exception(QString::fromLatin1(metaObject()->className()) + QStringLiteral(".DoSaveInternal"));
    // The name comes first: a folder that cannot be made raises while the snapshot is still held.
    const QString fileName = SnapshotFileNameGet();
    const QImage bgr = PictureBGR(PictureComposed());
    // The view points into bgr's pixels, which stay alive until PictureAssign returns.
    m_snapshot->PictureAssign(PictureBGRView(bgr));
    m_saveCallback(m_pane, std::move(m_snapshot), m_queue, fileName);
}

QImage TfrmSV_ManualSnapshotPreview::FileRead(const QString &fileName)
{
    return JpegDecode(SnapshotFileRead(fileName));
}

void TfrmSV_ManualSnapshotPreview::LoadFile(const QString &fileName)
{
    // Remembers which load is awaited; a newer LoadFile replaces it.
    m_requested = fileName;
    m_loader->Retain({fileName});
    // Saving stays off until a picture is loaded.
    SaveButtonsEnable(false);
    // The lambda captures nothing and reads only the key, so it touches no part of the form.
    m_loader->Load(fileName, [](const QString &key) {
        TSV_LoadedPicture loaded;
        loaded.picture = FileRead(key);
        return loaded;
    });
}

void TfrmSV_ManualSnapshotPreview::PictureLoaded(const TSV_LoadedPicture &loaded)
{
    // A result for an earlier request that arrives after a newer one is ignored.
    if (loaded.key != m_requested)
        return;
    m_requested.clear();
    if (loaded.error.isEmpty())
        FileLoaded(loaded.picture);
    // The buttons come back before an error is raised, enabled whenever some picture, even an
    // earlier one, is shown.
    SaveButtonsEnable(!m_picture.Empty());
    if (!loaded.error.isEmpty())
        throw Exception(loaded.error);
}

// The Ext form overrides this to also reset names, times and the text.
void TfrmSV_ManualSnapshotPreview::FileLoaded(const QImage &picture)
{
    PictureSet(picture);
}

void TfrmSV_ManualSnapshotPreview::SaveButtonsEnable(bool on)
{
    for (QPushButton *button : {btnSave, btnSaveAndView, btnAddText})
        button->setEnabled(on);
}

void TfrmSV_ManualSnapshotPreview::reject()
{
    // Clears the pending text so that nothing carries over.
    m_imageText.clear();
    ChangeImageText();
    // The close box, Escape and Cancel all give mrCancel.
    done(mrCancel);
}

void TfrmSV_ManualSnapshotPreview::BottomButtonInsert(int index, QPushButton *button)
{
    // The row is Save, Save/View, a stretch and Cancel; index 2 puts a button after Save/View,
    // before the stretch.
    m_bottomRow->insertWidget(index, button);
}

void TfrmSV_ManualSnapshotPreview::btnSaveClick()
{
    SaveInternal();
    // mrOk tells ManualSnapshotPreviewShow that a picture was saved.
    done(mrOk);
}

void TfrmSV_ManualSnapshotPreview::btnSaveAndViewClick()
{
    SaveInternal();
    done(mrOk);
    // The folder comes from the album name the user typed; whether it is a folder is checked on a
    // worker while the form waits.
    const QString folder = CatalogueGet().SnapshotsFolder(ledAlbumName->text());
    TSV_Catalogue::FolderOpen(folder, DiskAnswerGet<bool>(parentWidget(), folder, [folder] { return TSV_Catalogue::FolderIs(folder); }));
}

void TfrmSV_ManualSnapshotPreview::btnAddTextClick()
{
    // A label still on the picture is drawn in first; the editor then opens with the last text and
    // font.
    TextEmbed();
    QString text = m_imageText;
    TSV_TextFont font = m_textFont;
    // Cancelling the editor places nothing and stores no font.
    if (!TextEditorShow(text, font.font, font.color))
        return;
    TextPlace(text, font);
    // The chosen font becomes the album settings' font, so later previews start with it.
    TextFontStore(CatalogueGet().AlbumGallery(), font);
}

void TfrmSV_ManualSnapshotPreview::btnAcceptClick()
{
    TextEmbed();
}

void TfrmSV_ManualSnapshotPreview::btnDeclineClick()
{
    m_imageText.clear();
    ChangeImageText();
}

void TfrmSV_ManualSnapshotPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the name edits sharing the new width.
    Layout();
}

void TfrmSV_ManualSnapshotPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The form is centred on the primary screen at the first show only, so later shows keep where
    // the user moved it.
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // frameGeometry includes the title bar, so the whole window is centred.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmSV_ManualSnapshotPreview::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each activation re-reads the stamp setting, so a change made while the form was inactive
    // shows at once.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        GuardedCall([this] { TimeStampShow(); });
}

void TfrmSV_ManualSnapshotPreview::keyPressEvent(QKeyEvent *event)
{
    // The accept panel's Decline is the cancel button while it shows.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && pnlAccept->isVisibleTo(this)) {
        btnDecline->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmSV_ManualSnapshotPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lblImageText)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The grab point is in the label's coordinates and stays valid while the label moves with
        // the mouse.
        m_grabPoint = mouse->position().toPoint();
        lblImageText->setCursor(Qt::ClosedHandCursor);
        // Consumed, so the label does nothing else with the press.
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            break;
        // The label moves by how far the mouse left the grab point: grabbed at (10, 10) and now at
        // (25, 12), it moves 15 right and 2 down, then is kept inside the picture.
        const QPoint wanted = lblImageText->pos() + mouse->position().toPoint() - m_grabPoint;
        lblImageText->move(TextPositionKeep(wanted, lblImageText->size(), m_picture.Size()));
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The release is passed on, not consumed.
        lblImageText->setCursor(Qt::OpenHandCursor);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TfrmSV_ManualSnapshotPreviewExt::TfrmSV_ManualSnapshotPreviewExt(QWidget *parent)
    : TfrmSV_ManualSnapshotPreview(parent),
      btnSaveAndNext(new QPushButton(QStringLiteral("Save/Preview &Next"), pnlBottom))
{
    setObjectName(QStringLiteral("frmSV_ManualSnapshotPreviewExt"));
    setMinimumWidth(MinimumWidth);
    resize(DesignedSize);
    btnSaveAndNext->setObjectName(QStringLiteral("btnSaveAndNext"));
    btnSaveAndNext->setAutoDefault(false);
    // Goes after Save/View and before the stretch.
    BottomButtonInsert(2, btnSaveAndNext);
    connect(btnSaveAndNext, &QPushButton::clicked, this, GuardedSlot([this] { StepNext(true); }));
}

void TfrmSV_ManualSnapshotPreviewExt::CameraSet(const QString &name, const QString &number)
{
    // The Ext form has no snapshot and no callback, because its DoSave writes the file itself.
    SnapshotSet(name, nullptr, {}, nullptr, nullptr);
    // The camera number is what StepNext's stepper searches the footage for.
    m_cameraNumber = number;
}

void TfrmSV_ManualSnapshotPreviewExt::NextHintSet()
{
    const TSV_AlbumGallery &gallery = CatalogueGet().AlbumGallery();
    // The hint is the step value and the unit's name, separated by a blank.
    HintSet(btnSaveAndNext, QString::number(TSV_ManualSnapshotStepper::StepValue(gallery.NextOptionValue())) + u' ' +
                                TSV_ManualSnapshotStepper::UnitName(gallery.NextOptionUnit()));
}

void TfrmSV_ManualSnapshotPreviewExt::LoadFile(const QString &fileName)
{
    // The time is taken from the file name before loading, so FileLoaded can stamp and name the
    // picture.
    m_requestedTime = TSV_CatalogueBase::FileNameToDateTime(fileName);
    TfrmSV_ManualSnapshotPreview::LoadFile(fileName);
}

void TfrmSV_ManualSnapshotPreviewExt::FileLoaded(const QImage &picture)
{
    // Set before PictureSet, whose TimeStampShow draws the stamp from it.
    TimeStampTimeSet(m_requestedTime);
    PictureSet(picture);
    m_imageTime = m_requestedTime;
    // Later steps start from this picture's time.
    m_searchTime = m_requestedTime;
    NamesSet(m_requestedTime);
    // A text kept from the previous picture is placed again on the new one, at the top-left, since
    // the label was hidden when the text was embedded.
    if (!ImageText().isEmpty())
        TextPlace(ImageText(), ImageTextFont());
}

void TfrmSV_ManualSnapshotPreviewExt::SaveButtonsEnable(bool on)
{
    TfrmSV_ManualSnapshotPreview::SaveButtonsEnable(on);
    btnSaveAndNext->setEnabled(on);
}

void TfrmSV_ManualSnapshotPreviewExt::DoSave()
{
    // The snapshot and callback are not used: the composed picture is encoded here at the snapshot
    // JPEG quality.
    const QString fileName = SnapshotFileNameGet();
    const QImage bgr = PictureBGR(PictureComposed());
    TJPEGImage jpeg;
    jpeg.CompressionQualitySet(TSV_Snapshot::JpegQuality);
    jpeg.Assign(PictureBGRView(bgr));
    // Written on a worker while the dialog waits, as the name was found.
    const QString folder = CatalogueGet().Snapshots();
    // The encoded bytes, the folder and the name are copied into the lambda, which writes below
    // the snapshots folder on a worker.
    DiskAnswerWait(this, folder, [data = jpeg.Data(), folder, fileName] { NewFileBelowWrite(data, folder, fileName); });
}

void TfrmSV_ManualSnapshotPreviewExt::FormSizeFit()
{
    TfrmSV_ManualSnapshotPreview::FormSizeFit();
    // Never lower than MinimumHeight, whatever the picture.
    if (height() < MinimumHeight)
        resize(width(), MinimumHeight);
}

void TfrmSV_ManualSnapshotPreviewExt::StepNext(bool forward)
{
    const TSV_AlbumGallery &gallery = CatalogueGet().AlbumGallery();
    TSV_ManualSnapshotStepper stepper(CatalogueGet(), m_cameraNumber);
    stepper.PositionSet(m_searchTime);
    TSV_ManualSnapshotStepper::TState state = stepper.Step(gallery.NextOptionUnit(), gallery.NextOptionValue(), forward);
    // Each minute without a frame asks the user; m_searchTime follows the stepper, so after a stop
    // the next press goes on from where the search got.
    while (state == TSV_ManualSnapshotStepper::msNotFound) {
        m_searchTime = stepper.Position();
        state = stepper.Answer(ManualSnapshotNotFoundAsk(stepper.Target(), this));
    }
    switch (state) {
    case TSV_ManualSnapshotStepper::msFound: {
        // The current picture is saved only when a next one was found; a refused name aborts
        // before the next one is loaded.
        SaveInternal();
        LoadFile(stepper.File());
        break;
    }
    case TSV_ManualSnapshotStepper::msEndOfFootage:
        // At the end of footage nothing is saved.
        MessageDlgEx(QStringLiteral("End of footage"), mtInformation, {mbOK}, 0);
        break;
    case TSV_ManualSnapshotStepper::msIdle:
    case TSV_ManualSnapshotStepper::msNotFound:
    case TSV_ManualSnapshotStepper::msStopped:
        break;
    }
}

// ---------------------------------------------------------------------------------------------

bool ManualSnapshotPreviewShow(TSV_Catalogue *catalogue, const QString &cameraName,
                               std::unique_ptr<TSV_Snapshot> snapshot, TSV_ManualSnapshotSaveEvent saveCallback,
                               TfrSV_VideoWindowCommon *pane, TSV_SnapshotQueue *queue)
{
    if (!saveCallback)
        throw EAssertionFailed(QStringLiteral("Assertion failure (SV_ManualSnapshotPreview, line 117)"));
    if (!snapshot)
        throw EAssertionFailed(QStringLiteral("ManualSnapshotPreviewShow: no snapshot"));
    auto form = std::make_unique<TfrmSV_ManualSnapshotPreview>();
    form->CatalogueSet(catalogue);
    // The picture is copied out before the snapshot is moved into the form.
    const QImage picture = FramePicture(snapshot->Bitmap());
    form->SnapshotSet(cameraName, std::move(snapshot), std::move(saveCallback), pane, queue);
    // The names come from the current time, while the stamp shows the capture time.
    form->NamesSet(DateTimeNow());
    form->PictureSet(picture);
    return form->exec() == mrOk;
}

void ManualSnapshotFromFootageShow(TSV_Catalogue *catalogue, const QString &fileName)
{
    auto form = std::make_unique<TfrmSV_ManualSnapshotPreviewExt>();
    // A null catalogue raises inside CatalogueSet before CurrentCamera is reached.
    form->CatalogueSet(catalogue);
    const TSV_Catalogue_Camera *camera = catalogue->CurrentCamera();
    if (!camera)
        throw Exception(QStringLiteral("Camera.Name is empty"));
    form->CameraSet(camera->Name(), TSV_CatalogueBase::CameraNumberFromFileName(fileName));
    // The load runs while exec shows the form; the save buttons stay disabled until it ends.
    form->LoadFile(fileName);
    form->NextHintSet();
    form->exec();
}
