#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <bitset>
#include <cstddef>
#include <functional>

// Dynamic array of strings (AOS) and of 32-bit integers (AOI). Indexes are 0-based; positions in
// texts are 1-based. Ranges are a start and a count, count -1 meaning to the end.
using TAOS = QStringList;
using TAOI = QList<qint32>;

// A set of the 256 character codes 0..255; characters above 255 are never members.
class TCharSet
{
public:
    TCharSet() = default;
    TCharSet(const char *members);
    TCharSet(const QString &members);

    bool contains(QChar c) const { return c.unicode() < 256 && m_bits.test(c.unicode()); }
    TCharSet &include(QChar c);
    TCharSet &includeRange(QChar first, QChar last);
    bool isEmpty() const { return m_bits.none(); }

private:
    std::bitset<256> m_bits;
};

// Range checks shared by every routine with a range (the caller name starts each error text).
bool RangeFromCountCheck(const QString &callerName, int length, int from, int &count);
bool IndexCheck(const QString &callerName, int length, int index, bool raise);
// A checked range with a direction: forward starts at from with step +1, backward at
// length - from - 1 with step -1. Returns false when there is nothing to visit.
bool RangeIterate(const QString &callerName, int length, int from, bool backward, int &count, int &start,
                  int &step);

// Arrays.
int AOS_Insert(TAOS &array, const QString &text, int index);
int AOS_Add(TAOS &array, const QString &text);
void AOS_AddArray(TAOS &array, const TAOS &items);
TAOS ArrayToAOS(std::initializer_list<QString> items);
void AOS_ElementPrefixAdd(TAOS &array, const QString &prefix, int from = 0, bool backward = false,
                          int count = -1);
void AOS_ElementsProcess(TAOS &array, const std::function<QString(const QString &)> &function, int from = 0,
                         bool backward = false, int count = -1);
void AOS_Trim(TAOS &array);
bool AOS_Find3(const TAOS &array, const QString &value, int from, int count, bool sorted, bool caseInsensitive,
               int &index);
bool AOI_Find2(const TAOI &array, qint32 value, int from, int count, bool sorted, int &index);
int AOS_IndexOf(const TAOS &array, const QString &value, int from = 0, int count = -1, bool sorted = false,
                bool caseInsensitive = false);
int AOI_IndexOf(const TAOI &array, qint32 value, int from = 0, int count = -1, bool sorted = false);
TAOS AOS_Sort2(const TAOS &array, int from = 0, int count = -1, bool caseInsensitive = false);
TAOS AOS_SubArrayGet2(const TAOS &array, int from = 0, bool trim = false, const QString &elementTemplate = {},
                      bool backward = false, int count = -1);
QString AOSToSectionString(const TAOS &array, const QString &delimiter, int count = -1, int from = 0,
                           const QString &elementTemplate = {}, bool backward = false, bool trim = false,
                           bool trailingDelimiter = false);

// Sorts the items first..last of any container through callbacks that copy one item into or out of
// a buffer of itemSize bytes and compare two such buffers (negative, 0, positive).
using TItemGetCallback = std::function<void(int index, void *buffer)>;
using TItemPutCallback = std::function<void(int index, const void *buffer)>;
using TItemsCompareCallback = std::function<int(const void *a, const void *b)>;
void ItemsSortByCallbacks(int first, int last, const TItemGetCallback &itemGet, const TItemPutCallback &itemPut,
                          const TItemsCompareCallback &compare, std::size_t itemSize, bool cache);

// Section strings and name/value arrays (name, value, name, value ...).
int SectionString_Count(const QString &text, const QString &delimiter, bool trailing = false);
TAOS SectionStringToAOS(const QString &text, const QString &delimiter, bool trailing = false, bool trim = false,
                        bool quotedFields = false, QChar quoteChar = u'"');
QString TextLinesPrefixAdd(const QString &text, const QString &prefix);
void ValuesAOS_Add(TAOS &array, const QString &name, const QString &value);
int ValuesAOS_Count(const TAOS &array);
QString ValuesAOSToSectionString(const TAOS &array, const QString &delimiter, const QString &separator);
QString ValuesAOSToValuesString(const TAOS &array);
QString ValuesStringValueGet(const QString &text, const QString &name, const QString &delimiter,
                             const QString &separator);

// Search and comparison. from is a 1-based position; count -1 means to the end.
int PosEx(const QString &sub, const QString &text, int from = 1, const TCharSet &wordDelimiters = {},
          bool wholeWord = false, int count = -1);
int PosB(const QString &sub, const QString &text, int from = 1, const TCharSet &wordDelimiters = {},
         bool wholeWord = false, int count = -1);
int PosFrom(const QString &sub, const QString &text, int from, int count = -1);
int StringSubStringCount(const QString &text, const QString &sub, bool wholeWord = false,
                         bool caseInsensitive = false, const TCharSet &wordDelimiters = {}, int count = -1,
                         int from = 1);

enum TReplaceFlag { rfReplaceAll = 0x1, rfIgnoreCase = 0x2 };
Q_DECLARE_FLAGS(TReplaceFlags, TReplaceFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TReplaceFlags)
QString StringReplaceMultiple(const QString &text, const TAOS &oldNewPairs, TReplaceFlags options,
                              int count = -1, int from = 1);

int StrCompare(const QString &a, const QString &b, bool caseInsensitive = false);
bool StrBeginsWith(const QString &text, const QString &prefix, bool caseInsensitive = false);
bool StrEndsWith(const QString &text, const QString &suffix, bool caseInsensitive = false);
bool StrPrefixRemoved(const QString &text, const QString &prefix, bool caseInsensitive, QString &result);
bool StrSuffixRemoved(const QString &text, const QString &suffix, bool caseInsensitive, QString &result);
QString StrPrefixEnsure(const QString &text, const QString &prefix, bool caseInsensitive = false);
QString StrSuffixEnsure(const QString &text, const QString &suffix, bool caseInsensitive = false);
QString StrLastCharRemove(const QString &text, QChar character);
QString StrReverse(const QString &text);
bool StrSplitAt(const QString &text, const QString &delimiter, QString &left, bool absentGoesRight,
                QString &right);

// Tags (<~Name~>), validation and conversions.
QString TagsReplace(const QString &text, const TAOS &values);
QString TagReplace(const QString &text, const QString &name, const QString &value);
bool EmailAddressCheck(const QString &address, QString &errorText);
bool FileNameCharsCheck(const QString &text);
bool StrToBoolean(const QString &text);
bool StrIsInteger(const QString &text);
bool StrIsFloat(const QString &text);
// Text is sent as Windows-1252 bytes; a character outside that code page is sent as its UTF-8 bytes.
QString URLEncode(const QString &text);
QByteArray URLEncode(const QByteArray &bytes);
QString SymbolString(QChar character, int count);
QString StrCharsReplace(const QString &text, const TCharSet &characters, QChar newCharacter);
QString StrCharReplace(const QString &text, QChar character, QChar newCharacter);
QString CharSetToStr(const TCharSet &characters);
QString StrCapitalizeWords(const QString &text);
QString RandomString(int length, QChar lowest, QChar highest);
QString IfThenStr(bool flag, const QString &a, const QString &b);
int IfThenInt(bool flag, int a, int b);
double IfThenFloat(bool flag, double a, double b);
bool FlagsAreSet(quint32 value, quint32 mask);
QString &StrAppend(QString &text, const QString &tail);
const char *StrToPCharOrNil(const QByteArray &text);
QByteArray VarByteArrayToStr(const QVariant &value);
