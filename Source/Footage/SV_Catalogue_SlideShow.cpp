/*
 * Drives a timed slide show over the catalogue's current list, and keeps the catalogue's folder
 * structure as sorted lists of numeric names, one per level. The slide show's setters store each
 * value, write it to the catalogue's settings when there are any, and update the timer. Each timer
 * tick moves one index through Next; at the list's end it wraps, leaves the end to the list-end
 * handling, or stops. The structure info holds, per level, a sorted name list, a current value and
 * a built folder path. NextGet and ListRangeEdgeGet step through these lists, moving to the parent
 * level when one runs out.
 */
#include "Source/Footage/SV_Catalogue_SlideShow.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <algorithm>

namespace {

// Any text that toInt accepts counts as a number; ListAdd leaves out folder names that are not
// numbers.
bool IsNumber(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

} // namespace

void TSV_SlideShowWinTimer::OnTimerSet(TTickEvent handler)
{
    // Adapts the plain tick handler to the timer's callback, which passes the timer itself.
    m_timer.OnTimerSet([handler = std::move(handler)](TWinTimer *) { handler(); });
}

// ---------------------------------------------------------------------------------------------

TSV_Catalogue_SlideShow::TSV_Catalogue_SlideShow(TSV_Catalogue *catalogue) : m_catalogue(catalogue)
{
    TimerSet(std::make_unique<TSV_SlideShowWinTimer>());
}

TSV_Catalogue_SlideShow::~TSV_Catalogue_SlideShow() = default;

void TSV_Catalogue_SlideShow::TimerSet(std::unique_ptr<ISV_SlideShowTimer> timer)
{
    m_timer = std::move(timer);
    // The timer stays disabled while its interval and handler are set, then is enabled only if the
    // show is active, so it cannot tick before DoOnTimer is attached.
    m_timer->EnabledSet(false);
    m_timer->IntervalSet(m_delay);
    m_timer->OnTimerSet([this] { DoOnTimer(); });
    m_timer->EnabledSet(m_active);
}

void TSV_Catalogue_SlideShow::Load()
{
    TSV_Settings *settings = m_catalogue->Settings();
    if (!settings)
        return;
    // Each setter writes its value back to the settings as it goes; PlaybackModeSet writes and
    // fires its event only when the mode differs.
    DelaySet(settings->ReadInteger(SV_SlideShow::Section, SV_SlideShow::Delay, SV_SlideShow::DelayDefault));
    DirectionForwardSet(settings->ReadBool(SV_SlideShow::Section, SV_SlideShow::DirectionForward,
                                           SV_SlideShow::DirectionForwardDefault));
    RepeatSet(settings->ReadBool(SV_SlideShow::Section, SV_SlideShow::Repeat, SV_SlideShow::RepeatDefault));
    PlaybackModeSet(
        settings->ReadInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, SV_SlideShow::PlaybackModeDefault));
}

void TSV_Catalogue_SlideShow::DefaultsLoad()
{
    // Going through the setters also stores the defaults in the settings.
    DelaySet(SV_SlideShow::DelayDefault);
    DirectionForwardSet(SV_SlideShow::DirectionForwardDefault);
    RepeatSet(SV_SlideShow::RepeatDefault);
    PlaybackModeSet(SV_SlideShow::PlaybackModeDefault);
}

void TSV_Catalogue_SlideShow::ActiveSet(bool value)
{
    if (value == m_active)
        return;
    m_active = value;
    m_timer->EnabledSet(value);
    if (m_onActiveChange)
        m_onActiveChange(this);
}

void TSV_Catalogue_SlideShow::DelaySet(int milliseconds)
{
    // Zero is allowed; only negative delays throw.
    if (milliseconds < 0)
        throw ERangeError(QStringLiteral("TSV_Catalogue_SlideShow.DelaySet: %1 is out of range").arg(milliseconds));
    m_delay = milliseconds;
    if (TSV_Settings *settings = m_catalogue->Settings())
        settings->WriteInteger(SV_SlideShow::Section, SV_SlideShow::Delay, milliseconds);
    m_timer->IntervalSet(milliseconds);
}

void TSV_Catalogue_SlideShow::DirectionForwardSet(bool value)
{
    m_directionForward = value;
    if (TSV_Settings *settings = m_catalogue->Settings())
        settings->WriteBool(SV_SlideShow::Section, SV_SlideShow::DirectionForward, value);
}

void TSV_Catalogue_SlideShow::RepeatSet(bool value)
{
    m_repeat = value;
    if (TSV_Settings *settings = m_catalogue->Settings())
        settings->WriteBool(SV_SlideShow::Section, SV_SlideShow::Repeat, value);
}

void TSV_Catalogue_SlideShow::PlaybackModeSet(int mode)
{
    if (mode == m_playbackMode)
        return;
    m_playbackMode = mode;
    if (TSV_Settings *settings = m_catalogue->Settings())
        settings->WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, mode);
    if (m_onPlaybackModeChange)
        m_onPlaybackModeChange(this);
}

void TSV_Catalogue_SlideShow::OnPlaybackModeChangeSet(TShowEvent handler)
{
    m_onPlaybackModeChange = std::move(handler);
    // A new handler is called once straight away so it can match the current mode.
    if (m_onPlaybackModeChange)
        m_onPlaybackModeChange(this);
}

bool TSV_Catalogue_SlideShow::Next(bool forward)
{
    const int current = m_catalogue->CurrentIndexGet();
    // With no current index (negative), the show starts at index 0 whatever the direction.
    // Otherwise it steps by one: 4 forward gives 5, and an invalid 5 returns false so the tick
    // wraps or stops.
    const int index = current < 0 ? 0 : current + (forward ? 1 : -1);
    if (!m_catalogue->IndexValid(index))
        return false;
    m_catalogue->GoTo(index);
    return true;
}

void TSV_Catalogue_SlideShow::DoOnTimer()
{
    try {
        if (Next(m_directionForward))
            return;
        // In modes 1 and 2 the list's end went to OnListEnd, whose handler has moved on (and
        // repeats a run of minutes itself): wrapping here would jump inside the new list.
        if (m_playbackMode != 0)
            return;
        // Repeat wraps from the last item to the first when going forward, and from the first to
        // the last when going backward. A failed step anywhere else throws, and the Exception
        // handler below turns that into a stop and a log entry.
        if (m_repeat && m_catalogue->CurrentListCount() > 0) {
            if (m_catalogue->IsLast())
                m_catalogue->First();
            else if (m_catalogue->IsFirst())
                m_catalogue->Last();
            else
                throw Exception(QStringLiteral("TSV_Catalogue_SlideShow.DoOnTimer"));
            return;
        }
        Stop();
    } catch (const EAbort &) {
        Stop();
    } catch (const Exception &error) {
        Stop();
        Log(GlobalLogger(), QStringLiteral("Error in SV_Catalogue TSV_Catalogue_SlideShow: %1").arg(error.message()),
            lmtError);
        throw;
    }
}

// ---------------------------------------------------------------------------------------------

void TSV_Catalogue_StructureInfo::LevelCheck(int level) const
{
    if (level < 0 || level >= LevelCount)
        throw EAssertionFailed(QStringLiteral("TSV_Catalogue_StructureInfo: level %1 is out of range").arg(level));
}

bool TSV_Catalogue_StructureInfo::ListAdd(int level, const QString &name)
{
    LevelCheck(level);
    if (!IsNumber(name))
        return false;
    QStringList &list = m_lists[level];
    // Keeps the list sorted and unique: with 05 and 09, adding 07 inserts it between them, and
    // adding 09 again changes nothing but still returns true.
    const auto position = std::lower_bound(list.begin(), list.end(), name);
    if (position == list.end() || *position != name)
        list.insert(position, name);
    return true;
}

bool TSV_Catalogue_StructureInfo::ListContains(int level, const QString &name) const
{
    LevelCheck(level);
    // Relies on the sorted order that ListAdd keeps.
    return std::binary_search(m_lists[level].begin(), m_lists[level].end(), name);
}

const QStringList &TSV_Catalogue_StructureInfo::List(int level) const
{
    LevelCheck(level);
    return m_lists[level];
}

void TSV_Catalogue_StructureInfo::ListClear(int level)
{
    LevelCheck(level);
    m_lists[level].clear();
}

void TSV_Catalogue_StructureInfo::ListsClear()
{
    for (QStringList &list : m_lists)
        list.clear();
}

QString TSV_Catalogue_StructureInfo::ListValueGet(int level) const
{
    LevelCheck(level);
    return m_values[level];
}

void TSV_Catalogue_StructureInfo::ListValueSet(int level, const QString &text)
{
    LevelCheck(level);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Incorrect structure"));
    // Levels other than the year are padded to two digits, so 7 becomes 07; the year text is kept
    // as given.
    m_values[level] = level == cspYear ? text : QString::asprintf("%2.2u", unsigned(value));
}

void TSV_Catalogue_StructureInfo::ListEdgeGet(int level, bool last, QString &name) const
{
    LevelCheck(level);
    const QStringList &list = m_lists[level];
    if (list.isEmpty())
        throw Exception(QStringLiteral("Count = 0"));
    name = last ? list.last() : list.first();
}

QString TSV_Catalogue_StructureInfo::DIRGet(int level) const
{
    if (level < 0 || level >= FolderCount || m_folders[level].isEmpty())
        throw Exception(QStringLiteral("DIRGet internal error, index %1").arg(level));
    return m_folders[level];
}

void TSV_Catalogue_StructureInfo::DIRSet(int level, const QString &name)
{
    if (level < 0 || level >= FolderCount)
        throw Exception(QStringLiteral("DIRSet internal error, index %1").arg(level));
    // Level 0 hangs from the catalogue root and each deeper level from the level above, so levels
    // must be set from 0 downwards; an unset parent or an empty root throws.
    const QString parent = level == 0 ? m_catalogue->Root() : m_folders[level - 1];
    if (parent.isEmpty())
        throw Exception(QStringLiteral("DIRSet internal error, index %1").arg(level));
    m_folders[level] = PathBackslashAdd(parent) + name + u'/';
}

QString TSV_Catalogue_StructureInfo::ListNext(int level, bool forward) const
{
    // Returns empty when the current value is not in the list or sits at its edge in the chosen
    // direction; the level is not checked here.
    const QString &value = m_values[level];
    if (value.isEmpty())
        throw Exception(QStringLiteral("TSV_Catalogue_StructureInfo.ListNext : AStr = ''"));
    const QStringList &list = m_lists[level];
    const qsizetype position = list.indexOf(value);
    if (position < 0)
        return QString();
    const qsizetype next = position + (forward ? 1 : -1);
    return next >= 0 && next < list.size() ? list[next] : QString();
}

void TSV_Catalogue_StructureInfo::NextGet(int level, bool forward, QString &name, int &foundLevel)
{
    LevelCheck(level);
    // When this level's value is at its list's edge, the level one number lower is tried, and
    // foundLevel tells the caller which level moved. Once level 0 is passed, the show is stopped
    // and ESlideShowEnd is thrown.
    for (int current = level; current >= 0; --current) {
        const QString next = ListNext(current, forward);
        if (!next.isEmpty()) {
            name = next;
            foundLevel = current;
            return;
        }
    }
    m_catalogue->SlideShow().Stop();
    throw ESlideShowEnd();
}

void TSV_Catalogue_StructureInfo::ListRangeEdgeGet(int level, bool forward, QString &name) const
{
    LevelCheck(level);
    const QStringList &list = m_lists[level];
    qsizetype index = list.indexOf(name);
    if (index < 0)
        throw Exception(QStringLiteral("TSV_Catalogue_StructureInfo.ListRangeEdgeInternalGet: LInd = -1"));
    const int step = forward ? 1 : -1;
    // Extends while the neighbours are consecutive numbers: in 10, 11, 12, 15, starting at 11
    // gives 12 forward and 10 backward.
    while (index + step >= 0 && index + step < list.size()
           && list[index + step].toInt() - list[index].toInt() == step)
        index += step;
    name = list[index];
}
