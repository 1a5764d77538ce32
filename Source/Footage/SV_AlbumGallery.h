#pragma once

#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/DurableFiles.h"

#include <QString>

class TSV_Catalogue;

// Text editor font style bits.
constexpr int FontStyleBold = 1;
constexpr int FontStyleItalic = 2;
constexpr int FontStyleUnderline = 4;

// How manual snapshots are named when they go into the photo album (section Gallery). Every setter
// writes its key on every call, so loading writes back what it read.
class TSV_AlbumGallery
{
public:
    enum TAlbumOrganization { aoDay = 0, aoWeek = 1, aoMonth = 2, aoYear = 3, aoSingle = 4 };

    explicit TSV_AlbumGallery(TSV_Catalogue *catalogue) : m_catalogue(catalogue) {}

    // The font values keep theirs.
    void DefaultsLoad();
    // Nothing without a settings store. Stored style bits are added to the current style.
    void Load();

    int AlbumOrganization() const { return m_albumOrganization; }
    void AlbumOrganizationSet(int value);
    bool AutoTimeStampDisable() const { return m_autoTimeStampDisable; }
    void AutoTimeStampDisableSet(bool value);
    int NextOptionUnit() const { return m_nextOptionUnit; }
    void NextOptionUnitSet(int value);
    int NextOptionValue() const { return m_nextOptionValue; }
    void NextOptionValueSet(int value);
    bool SeparateFolders() const { return m_separateFolders; }
    void SeparateFoldersSet(bool value);
    const QString &SingleAlbumName() const { return m_singleAlbumName; }
    void SingleAlbumNameSet(const QString &value);
    bool SoundDisable() const { return m_soundDisable; }
    void SoundDisableSet(bool value);
    int TextEditorFontSize() const { return m_textEditorFontSize; }
    void TextEditorFontSizeSet(int value);
    const QString &TextEditorFontName() const { return m_textEditorFontName; }
    void TextEditorFontNameSet(const QString &value);
    int TextEditorFontColor() const { return m_textEditorFontColor; }
    void TextEditorFontColorSet(int value);
    // Bits FontStyleBold, FontStyleItalic, FontStyleUnderline.
    int TextEditorFontStyle() const { return m_textEditorFontStyle; }
    void TextEditorFontStyleSet(int style);

    // The album of a picture taken at the time: "yy mmm dd" (day), "yy mmm DD-DD" of the week's
    // Sunday and the Sunday after (week), "yy mmm" (month), "yy" (year) or the single album's
    // name; with appendTitle a non-empty title follows after a blank. Month names are the
    // locale's short names. An unknown organisation raises.
    static void AlbumNameGet(int organization, const QString &title, QString &name, bool appendTitle,
                             const QString &singleAlbumName, TDateTime time);
    // "yy_ddd_mmm_dd_hhmmssAM/PM" on the 12-hour clock.
    static QString PictureNameGet(TDateTime time);

    // The most bytes of a picture's file name, ".jpg" included: the temporary it is written under
    // first has a longer name, which must fit a file name too.
    static constexpr int PictureFileNameBytesMax = NewFileNameBytesMax;
    // The most bytes of an album's name, a folder's.
    static constexpr int AlbumNameBytesMax = 255;
    // Whether a name the user typed fits in bytes: a picture's with ".jpg" appended unless it ends
    // so (in any case), an album's as it is.
    static bool PictureNameFits(const QString &name);
    static bool AlbumNameFits(const QString &name);
    // What the user is told of a name that does not fit (what: "Picture" or "Album").
    static QString NameTooLongText(const QString &what);

private:
    void IntegerWrite(const QString &key, int value);
    void BoolWrite(const QString &key, bool value);
    void StringWrite(const QString &key, const QString &value);

    TSV_Catalogue *m_catalogue;
    int m_albumOrganization = 0;
    bool m_autoTimeStampDisable = false;
    int m_nextOptionUnit = 0;
    int m_nextOptionValue = 0;
    bool m_separateFolders = false;
    QString m_singleAlbumName;
    bool m_soundDisable = false;
    int m_textEditorFontSize = 0;
    QString m_textEditorFontName;
    int m_textEditorFontColor = 0;
    int m_textEditorFontStyle = 0;
};
