#pragma once

// "Picture Preview": a manual snapshot before it is stored. The user names the picture and its
// album, may embed texts dragged over the picture, and saves it into the manual-snapshots folder
// (the album tree). The live preview hands the snapshot to the pane's save routine, which queues it
// for writing; the preview from footage writes the frame itself and can step to the camera's next
// stored frame. Names, steps and the picture are kept by widget-free units beside this one
// (SV_ManualSnapshotNaming, SV_ManualSnapshotStepper, SV_ManualSnapshotPicture).
//
// Main thread only. The Show routines own the dialog; the dialog owns the live snapshot until it
// hands it to the save routine (Cancel frees it); catalogue, pane and queue are borrowed. Typed
// names are the user's own text and are checked before any path is made of them; footage files
// are outside input, read through the capped JPEG reader on a worker (TSV_PictureLoader): the
// picture shown stays until the new one is decoded, and one that cannot be read or decoded leaves it.

#include "Source/Controls/SV_PictureLoader.h"
#include "Source/Forms/Footage/SV_ManualSnapshotPicture.h"
#include "Source/Forms/Footage/SV_TextEditor.h"
#include "xuLib/Common/DateTimeExt.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;
class TfrSV_VideoWindowCommon;
class TSV_Catalogue;
class TSV_Snapshot;
class TSV_SnapshotQueue;

// Stores a previewed live snapshot: the pane that took it, the snapshot (ownership passes), its
// queue and the chosen file name (full path). Called on the main thread.
using TSV_ManualSnapshotSaveEvent = std::function<void(TfrSV_VideoWindowCommon *pane,
    std::unique_ptr<TSV_Snapshot> snapshot, TSV_SnapshotQueue *queue, const QString &fileName)>;

class TfrmSV_ManualSnapshotPreview : public QDialog
{
    Q_OBJECT

public:
    // Pictures up to this width keep the designed form size.
    static constexpr int FitWidth = 320;
    // Height of the form around the picture.
    static constexpr int FitHeightExtra = 250;
    static constexpr int MinimumWidth = 426;
    static constexpr QSize DesignedSize{MinimumWidth, 490};
    // The time stamp's distance from the picture's left and bottom edges.
    static constexpr int TimeStampMargin = 4;

    explicit TfrmSV_ManualSnapshotPreview(QWidget *parent = nullptr);
    ~TfrmSV_ManualSnapshotPreview() override;

    // Raises the class name + ": FCatalogue is not assigned" while none is set.
    TSV_Catalogue &CatalogueGet() const;
    // Also takes the text font from the album settings and names "Save/&View Snapshots" after the
    // gallery.
    void CatalogueSet(TSV_Catalogue *catalogue);

    // The live snapshot to preview, the routine that stores it, and what it passes on.
    void SnapshotSet(const QString &cameraName, std::unique_ptr<TSV_Snapshot> snapshot,
                     TSV_ManualSnapshotSaveEvent saveCallback, TfrSV_VideoWindowCommon *pane, TSV_SnapshotQueue *queue);
    TSV_Snapshot *Snapshot() const { return m_snapshot.get(); }
    const QString &CameraName() const { return m_cameraName; }

    // The picture and album names of a picture taken at the time.
    void NamesSet(TDateTime time);
    // A new picture (the texts drawn before go), placed and fitted.
    void PictureSet(const QImage &picture);
    const TSV_ManualSnapshotPicture &Picture() const { return m_picture; }
    // The time the time stamp shows.
    TDateTime TimeStampTime() const { return m_stampTime; }
    void TimeStampTimeSet(TDateTime time) { m_stampTime = time; }

    // Shows the text on the picture as a label the user may drag, with the accept panel.
    void TextPlace(const QString &text, const TSV_TextFont &font);
    // Draws a shown text into the picture, then ChangeImageText.
    void TextEmbed();
    // Empties and hides the text label and the accept panel.
    void ChangeImageText();
    // The text the preview embeds and its font (kept for the next frame).
    const QString &ImageText() const { return m_imageText; }
    const TSV_TextFont &ImageTextFont() const { return m_textFont; }

    // Checks the names, embeds a shown text, plays the click and saves. A refused name shows why
    // and raises EAbort, with nothing saved.
    void SaveInternal();
    // The file a save writes now (the album folder is created; a taken name gets a number), asked
    // on a worker while the dialog waits (DiskAnswerWait: a disk that does not answer raises).
    QString SnapshotFileNameGet();
    // The picture to save: the shown picture with the time stamp, unless the album settings
    // switch it off.
    QImage PictureComposed();

    // Reads the file as a JPEG on a worker and shows it when decoded (FileLoaded). The save
    // buttons are off until then, and stay off when no picture shows. A file that cannot be read
    // or decoded shows why and leaves the picture shown, or none.
    virtual void LoadFile(const QString &fileName);
    // A file asked for by LoadFile is not yet decoded.
    bool ImageLoading() const { return !m_requested.isEmpty(); }
    // Hands the snapshot with the previewed picture to the save routine; raises the class name +
    // ".DoSaveInternal" without a snapshot or routine.
    virtual void DoSave();
    // A picture wider than FitWidth sets the form to its width + the minimum width - FitWidth and
    // its height + FitHeightExtra.
    virtual void FormSizeFit();

    // Closes with mrCancel; the shown text goes.
    void reject() override;

    QWidget *pnlTop;
    QLabel *lblSnapshotName;
    QLineEdit *ledSnapshotName;
    QLabel *lblAlbumName;
    QLineEdit *ledAlbumName;
    QScrollArea *pnlImage;
    QWidget *pnlMovable;
    QLabel *imgPreview;
    QLabel *lblImageText;
    QLabel *lblTimeStamp;
    QWidget *pnlBottom;
    QPushButton *btnSave;
    QPushButton *btnCancel;
    QPushButton *btnSaveAndView;
    QPushButton *btnAddText;
    QWidget *pnlAccept;
    QPushButton *btnAccept;
    QPushButton *btnDecline;

protected:
    // The designed minimum width of the form.
    virtual int MinimumWidthGet() const { return MinimumWidth; }
    // Places the name edits and puts the time stamp at the picture's bottom.
    void Layout();
    // The time stamp layer: its text and place, hidden when the album settings switch it off.
    void TimeStampShow();
    // The picture of a JPEG file; runs on a worker.
    static QImage FileRead(const QString &fileName);
    // Shows the decoded picture of the file asked for last.
    virtual void FileLoaded(const QImage &picture);
    // Switches the buttons that work on the shown picture.
    virtual void SaveButtonsEnable(bool on);
    // Buttons of the bottom row, left to right; a descendant adds its own.
    void BottomButtonInsert(int index, QPushButton *button);

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btnSaveClick();
    void btnSaveAndViewClick();
    void btnAddTextClick();
    void btnAcceptClick();
    void btnDeclineClick();
    void PictureLoaded(const TSV_LoadedPicture &loaded);

    TSV_PictureLoader *m_loader;
    // The file asked for and not yet decoded.
    QString m_requested;
    TSV_Catalogue *m_catalogue = nullptr;
    QString m_cameraName;
    std::unique_ptr<TSV_Snapshot> m_snapshot;
    TSV_SnapshotQueue *m_queue = nullptr;
    TSV_ManualSnapshotSaveEvent m_saveCallback;
    TfrSV_VideoWindowCommon *m_pane = nullptr;
    TSV_ManualSnapshotPicture m_picture;
    TDateTime m_stampTime = 0;
    QString m_imageText;
    TSV_TextFont m_textFont;
    // Where the mouse took the text label, in the label's coordinates.
    QPoint m_grabPoint;
    bool m_centred = false;
    QHBoxLayout *m_bottomRow = nullptr;
};

// The preview of a stored footage frame.
class TfrmSV_ManualSnapshotPreviewExt : public TfrmSV_ManualSnapshotPreview
{
    Q_OBJECT

public:
    static constexpr int MinimumWidth = 533;
    static constexpr int MinimumHeight = 533;
    static constexpr QSize DesignedSize{MinimumWidth, MinimumHeight};

    explicit TfrmSV_ManualSnapshotPreviewExt(QWidget *parent = nullptr);

    // The camera the frames are of: its name and three-digit number.
    void CameraSet(const QString &name, const QString &number);
    const QString &CameraNumber() const { return m_cameraNumber; }
    // The shown frame's capture time, taken from its file name.
    TDateTime ImageTime() const { return m_imageTime; }
    // The hint of "Save/Preview &Next": the album's "next" value, a blank and its unit's name.
    void NextHintSet();

    // Reads the frame; its capture time, taken from the name first (a name without one raises),
    // names the picture and stamps it when it shows, and a text kept from the frame before is
    // placed on it again.
    void LoadFile(const QString &fileName) override;
    // Writes the picture as a JPEG of quality 50.
    void DoSave() override;
    // Also raises the height to at least MinimumHeight.
    void FormSizeFit() override;

    // Saves the shown frame and shows the camera's next one by the album's "next" setting, asking
    // whether to go on past minutes without frames; "End of footage" when there is none.
    void StepNext(bool forward);

    QPushButton *btnSaveAndNext;

protected:
    int MinimumWidthGet() const override { return MinimumWidth; }
    void FileLoaded(const QImage &picture) override;
    void SaveButtonsEnable(bool on) override;

private:
    QString m_cameraNumber;
    TDateTime m_requestedTime = 0;
    TDateTime m_imageTime = 0;
    // Where the next step starts: the shown frame's time, or the last minute found empty.
    TDateTime m_searchTime = 0;
};

// Modal "Picture Preview" of a live snapshot; true when saved. Cancel frees the snapshot.
bool ManualSnapshotPreviewShow(TSV_Catalogue *catalogue, const QString &cameraName,
                               std::unique_ptr<TSV_Snapshot> snapshot, TSV_ManualSnapshotSaveEvent saveCallback,
                               TfrSV_VideoWindowCommon *pane, TSV_SnapshotQueue *queue);
// Modal preview of a stored footage frame (full path of the JPEG) of the catalogue's current
// camera; raises "Camera.Name is empty" without one.
void ManualSnapshotFromFootageShow(TSV_Catalogue *catalogue, const QString &fileName);
