/*
 * Names the sections, value names and registry paths of the settings store, each with the default
 * its readers pass when a value is missing. Every constant is an inline variable, so all
 * translation units share one object. Each namespace covers one section, and a reader pairs a name
 * with its default by hand, such as SV_Purge::Interval with SV_Purge::IntervalDefault. Two helpers
 * build indexed value names for bar layouts, and SV_Camera covers values kept in per-camera
 * subkeys. Nothing here reads or writes the store, and changing a string leaves values already
 * stored under the old name unread.
 */
#pragma once

#include "Platform/Registry/Registry.h"

#include <QString>

// Every key, section and value name of the settings store, with the defaults its readers pass.
// Booleans marked "0"/"1" are ini-file Booleans; camera Booleans are stored as "True"/"False".

inline const QString &SV_RootKey = RegistryStoreRoot;
// The player's settings sit in a subkey of the same root: RegistryStoreRoot followed by \Player.
inline const QString SV_PlayerRootKey = RegistryStoreRoot + QStringLiteral("\\Player");

namespace SV_General {
// Each Section string names the group that the value names after it in the same namespace are read
// from.
inline const QString Section = QStringLiteral("General");
inline const QString AppFlags = QStringLiteral("AppFlags");
// 3 is AppFlagAskBeforeExit | AppFlagBalloonHints (1 | 2), so asking before exit and balloon hints
// start on and minimizing to the tray (4) starts off.
inline constexpr int AppFlagsDefault = 3;
// Each flag is a single bit of the AppFlags integer, so flags combine by bitwise OR.
inline constexpr int AppFlagAskBeforeExit = 1;
inline constexpr int AppFlagBalloonHints = 2;
inline constexpr int AppFlagMinimizeToTray = 4;
inline const QString UseSkin = QStringLiteral("UseSkin");
inline constexpr bool UseSkinDefault = true;
// No default constant goes with this name.
inline const QString AxisURLParams = QStringLiteral("AxisURLParams");
inline const QString Enabled_U = QStringLiteral("Enabled_U");
inline constexpr bool Enabled_UDefault = false;
// The defaults are 50 entries for the snapshot queue and 250 for the image queue, five times as
// many.
inline const QString SnapshotQueueCapacity = QStringLiteral("SnapshotQueueCapacity");
inline constexpr int SnapshotQueueCapacityDefault = 50;
inline const QString SnapshotImageQueueCapacity = QStringLiteral("SnapshotImageQueueCapacity");
inline constexpr int SnapshotImageQueueCapacityDefault = 250;
inline const QString MotionDetectorAlert = QStringLiteral("MotionDetectorAlert");
inline constexpr bool MotionDetectorAlertDefault = false;
inline const QString WatermarkInsert = QStringLiteral("WatermarkInsert");
// Watermarking starts on; WatermarkText has no default constant.
inline constexpr bool WatermarkInsertDefault = true;
inline const QString WatermarkText = QStringLiteral("WatermarkText");
} // namespace SV_General

namespace SV_Catalogue {
inline const QString Section = QStringLiteral("Catalogue");
// The same value name Root appears in SV_Recovery; only the section tells the two apart.
inline const QString Root = QStringLiteral("Root");
// The default root is this folder beside the program; manual snapshots go to SnapshotsFolder in it.
inline const QString RootFolderDefault = QStringLiteral("Kivo Rizi Footage");
// The value name and the default folder name are the same string.
inline const QString Snapshots = QStringLiteral("Snapshots");
inline const QString SnapshotsFolderDefault = QStringLiteral("Snapshots");
inline const QString SnapshotsUseGallery = QStringLiteral("SnapshotsUseGallery");
inline constexpr bool SnapshotsUseGalleryDefault = false;
// Default: today.
inline const QString DateTime = QStringLiteral("DateTime");
inline const QString GoToRecentFootage = QStringLiteral("GoToRecentFootage");
inline constexpr bool GoToRecentFootageDefault = true;
} // namespace SV_Catalogue

// Footage folders left to a disk that did not answer, for the next start to recover: "Root<N>" and
// "Snapshots<N>" hold one folder each.
namespace SV_Recovery {
inline const QString Section = QStringLiteral("Recovery");
// These share their value names with the Catalogue section and are told apart only by Section.
inline const QString Root = QStringLiteral("Root");
inline const QString Snapshots = QStringLiteral("Snapshots");
} // namespace SV_Recovery

namespace SV_SlideShow {
inline const QString Section = QStringLiteral("SlideShow");
inline const QString Delay = QStringLiteral("Delay");
inline constexpr int DelayDefault = 33;
inline const QString DirectionForward = QStringLiteral("DirectionForward");
inline constexpr bool DirectionForwardDefault = true;
inline const QString Repeat = QStringLiteral("Repeat");
// The slide show runs forward and does not repeat by default.
inline constexpr bool RepeatDefault = false;
inline const QString PlaybackMode = QStringLiteral("PlaybackMode");
inline constexpr int PlaybackModeDefault = 2;
} // namespace SV_SlideShow

namespace SV_Gallery {
inline const QString Section = QStringLiteral("Gallery");
inline const QString AlbumOrganization = QStringLiteral("AlbumOrganization");
inline constexpr int AlbumOrganizationDefault = 2;
// This is a Disable flag, so its false default leaves automatic time stamps on.
inline const QString AutoTimeStampDisable = QStringLiteral("AutoTimeStampDisable");
inline constexpr bool AutoTimeStampDisableDefault = false;
// NextOptionUnit and NextOptionValue both default to 1.
inline const QString NextOptionUnit = QStringLiteral("NextOptionUnit");
inline constexpr int NextOptionUnitDefault = 1;
inline const QString NextOptionValue = QStringLiteral("NextOptionValue");
inline constexpr int NextOptionValueDefault = 1;
inline const QString SeparateFolders = QStringLiteral("SeparateFolders");
inline constexpr bool SeparateFoldersDefault = false;
inline const QString SingleAlbumName = QStringLiteral("SingleAlbumName");
inline const QString SingleAlbumNameDefault = QStringLiteral("Kivo Rizi Album");
// Also a Disable flag: the false default leaves sound on.
inline const QString SoundDisable = QStringLiteral("SoundDisable");
inline constexpr bool SoundDisableDefault = false;
inline const QString TextEditorFontSize = QStringLiteral("TextEditorFontSize");
inline constexpr int TextEditorFontSizeDefault = 10;
inline const QString TextEditorFontName = QStringLiteral("TextEditorFontName");
inline const QString TextEditorFontColor = QStringLiteral("TextEditorFontColor");
inline constexpr int TextEditorFontColorDefault = 0xFFFF00;
inline const QString TextEditorFontStyle = QStringLiteral("TextEditorFontStyle");
// The font style defaults to 0, and TextEditorFontName has no default constant.
inline constexpr int TextEditorFontStyleDefault = 0;
} // namespace SV_Gallery

namespace SV_Purge {
inline const QString Section = QStringLiteral("Purge");
inline const QString CheckInterval = QStringLiteral("CheckInterval");
inline constexpr int CheckIntervalDefault = 3600000;
inline const QString Enabled = QStringLiteral("Enabled");
inline constexpr bool EnabledDefault = true;
inline const QString Confirm = QStringLiteral("Confirm");
// Purging is on by default and runs without asking for confirmation.
inline constexpr bool ConfirmDefault = false;
// 0 month, 1 week, 2 day.
inline const QString IntervalUnit = QStringLiteral("IntervalUnit");
// Read with the unit list above, the defaults 2 and 2 give an interval of two days.
inline constexpr int IntervalUnitDefault = 2;
inline const QString Interval = QStringLiteral("Interval");
inline constexpr int IntervalDefault = 2;
inline const QString DiskFreeSpaceMin = QStringLiteral("DiskFreeSpaceMin");
inline constexpr int DiskFreeSpaceMinDefault = 250;
inline const QString DateLastRun = QStringLiteral("DateLastRun");
// The last-run date is a double with a 0 default, like LastUpgradeCheck.
inline constexpr double DateLastRunDefault = 0;
} // namespace SV_Purge

namespace SV_Archive {
inline const QString Section = QStringLiteral("Archive");
// DestFolder, DateFrom, DateTo and DatePeriod have no default constants.
inline const QString DestFolder = QStringLiteral("DestFolder");
inline const QString WithPlayer = QStringLiteral("WithPlayer");
// By default the player goes into the archive with the footage.
inline constexpr bool WithPlayerDefault = true;
// Default: the dialog's preset; 1 is CD.
inline const QString DestType = QStringLiteral("DestType");
inline const QString DateFrom = QStringLiteral("DateFrom");
inline const QString DateTo = QStringLiteral("DateTo");
inline const QString DatePeriod = QStringLiteral("DatePeriod");
} // namespace SV_Archive

namespace SV_Upgrade {
inline const QString Section = QStringLiteral("Upgrade");
inline const QString LastUpgradeCheck = QStringLiteral("LastUpgradeCheck");
// Stored as a double with a 0 default, like Purge's DateLastRun.
inline constexpr double LastUpgradeCheckDefault = 0;
// 1 lets the updater fetch the setup program over plain http; https only otherwise.
inline const QString AllowHttpDownload = QStringLiteral("AllowHttpDownload");
inline constexpr int AllowHttpDownloadDefault = 0;
} // namespace SV_Upgrade

namespace SV_Server {
inline const QString Section = QStringLiteral("Server");
inline const QString AccountStatus = QStringLiteral("AccountStatus");
// AccountStatus and AutoConnect are ints, not bools; AutoConnect defaults to 1.
inline constexpr int AccountStatusDefault = 0;
inline const QString AutoConnect = QStringLiteral("AutoConnect");
inline constexpr int AutoConnectDefault = 1;
inline const QString UserName = QStringLiteral("UserName");
// The stored value name is the short "ct", not the constant's name, so renaming the constant is
// harmless but changing the string is not.
inline const QString ClientToken = QStringLiteral("ct");
// ServerHost and UserName have no default constants.
inline const QString ServerHost = QStringLiteral("ServerHost");
inline const QString ServerPort = QStringLiteral("ServerPort");
inline constexpr int ServerPortDefault = 21332;
// 0 is off.
inline const QString NonConnectAlertInterval_Value = QStringLiteral("NonConnectAlertInterval_Value");
// With the 0 default the alert is off, and the unit default 0 is hours.
inline constexpr int NonConnectAlertInterval_ValueDefault = 0;
// 0 hour, 1 day, 2 week.
inline const QString NonConnectAlertInterval_Unit = QStringLiteral("NonConnectAlertInterval_Unit");
inline constexpr int NonConnectAlertInterval_UnitDefault = 0;
// A token that the init request accepts in place of a per-account one; empty means none.
inline const QString ServiceToken = QStringLiteral("ServiceToken");
} // namespace SV_Server

namespace SV_EmailAlerts {
inline const QString Section = QStringLiteral("EmailAlerts");
inline const QString Enabled = QStringLiteral("Enabled");
// E-mail alerts start off.
inline constexpr bool EnabledDefault = false;
// Five minutes as a day fraction.
inline const QString MaxFrequency = QStringLiteral("MaxFrequency");
// 0.00347222 is about 1/288 of a day, and 1/288 × 1440 minutes = 5 minutes.
inline constexpr double MaxFrequencyDefault = 0.00347222;
inline const QString AlertDelayFrameCount = QStringLiteral("AlertDelayFrameCount");
// The alert delay defaults to 0 frames.
inline constexpr int AlertDelayFrameCountDefault = 0;
inline const QString SMTPAuthRequired = QStringLiteral("SMTPAuthRequired");
inline constexpr bool SMTPAuthRequiredDefault = false;
inline const QString SMTPHost = QStringLiteral("SMTPHost");
inline const QString SMTPPort = QStringLiteral("SMTPPort");
// 25 is the standard SMTP port, and no authentication is assumed by default.
inline constexpr int SMTPPortDefault = 25;
inline const QString SMTPUser = QStringLiteral("SMTPUser");
// Scrambled.
inline const QString SMTPPwd = QStringLiteral("SMTPPwd");
inline const QString MsgRcptAddress = QStringLiteral("MsgRcptAddress");
inline const QString MsgSubject = QStringLiteral("MsgSubject");
// The default subject and body contain <~CameraName~>-style tokens; the body separates its two
// lines with \r\n.
inline const QString MsgSubjectDefault = QStringLiteral("Kivo Rizi Alert (<~CameraName~> - <~MotionTimeStamp~>)");
inline const QString MsgBody = QStringLiteral("MsgBody");
inline const QString MsgBodyDefault = QStringLiteral(
    "Camera <~CameraName~> has detected a motion on <~MotionTimeStamp~>\r\nSnapshot time: <~SnapshotTimeStamp~>");
inline const QString MsgFrom = QStringLiteral("MsgFrom");
inline const QString MsgSender = QStringLiteral("MsgSender");
inline const QString IncludeLink = QStringLiteral("IncludeLink");
inline const QString IncludePicture = QStringLiteral("IncludePicture");
inline const QString IncludeText = QStringLiteral("IncludeText");
// A single default serves all three Include values, so the link, the picture and the text are all
// included unless set otherwise.
inline constexpr bool IncludeDefault = true;
} // namespace SV_EmailAlerts

namespace SV_Bounds {
inline const QString Section = QStringLiteral("Bounds");
// The bar layout, under each program's own key (the main program's is \Software\Xarn\Kivo\Bounds\BarManager).
inline const QString BarManagerSection = QStringLiteral("Bounds\\BarManager");
// With BarCount 0 there are no bars to read, so no BarName or BarItems value is asked for.
inline const QString BarCount = QStringLiteral("BarCount");
inline constexpr int BarCountDefault = 0;
// Bar N of the layout (from 0): its name and its items.
inline QString BarName(int bar) { return QStringLiteral("Bar%1Name").arg(bar); }
// BarItems(2) gives "Bar2Items", which pairs with BarName(2)'s "Bar2Name".
inline QString BarItems(int bar) { return QStringLiteral("Bar%1Items").arg(bar); }
} // namespace SV_Bounds

// Values of a camera's subkey Cameras\NNNN, all strings.
namespace SV_Camera {
// Here Section names the parent key that holds each camera's own subkey.
inline const QString Section = QStringLiteral("Cameras");
// This is the highest camera index.
inline constexpr int IndexMax = 999;
inline const QString ID = QStringLiteral("ID");
// 1 network camera, 2 USB camera.
inline const QString Type = QStringLiteral("Type");
inline constexpr int TypeNetwork = 1;
inline constexpr int TypeUSB = 2;
inline const QString Deleted = QStringLiteral("Deleted");
inline const QString Name = QStringLiteral("Name");
// Only network cameras have a default name constant.
inline const QString NameNetworkDefault = QStringLiteral("Network Camera");
inline const QString Location = QStringLiteral("Location");
inline const QString MDL_Enabled = QStringLiteral("MDL_Enabled");
// Missing or empty reads as true.
inline const QString Visible = QStringLiteral("Visible");
inline const QString FirstAdded = QStringLiteral("FirstAdded");
inline const QString LastRemoved = QStringLiteral("LastRemoved");
inline const QString Resolution = QStringLiteral("Resolution");
inline constexpr int ResolutionDefault = 15728960;
inline const QString Mode = QStringLiteral("Mode");
// Mode and Mode_U share ModeDefault 0.
inline const QString Mode_U = QStringLiteral("Mode_U");
inline constexpr int ModeDefault = 0;
inline const QString Interval = QStringLiteral("Interval");
// The interval defaults are qint64: 333 and, for motion detection, 250; the _U variants default to
// 60000 and 250.
inline constexpr qint64 IntervalDefault = 333;
inline const QString MD_Interval = QStringLiteral("MD_Interval");
inline constexpr qint64 MD_IntervalDefault = 250;
inline const QString Interval_U = QStringLiteral("Interval_U");
inline constexpr qint64 Interval_UDefault = 60000;
inline const QString MD_Interval_U = QStringLiteral("MD_Interval_U");
inline constexpr qint64 MD_Interval_UDefault = 250;
inline const QString UTEnabled = QStringLiteral("UTEnabled");
inline const QString TimeTable = QStringLiteral("TimeTable");
// The default is a string of 168 '0' characters.
inline const QString TimeTableDefault = QString(168, u'0');
// Integer text "0"/"1", unlike the other camera Booleans.
inline const QString EmailAlertsEnabled = QStringLiteral("EmailAlertsEnabled");
inline const QString LastEmailSent = QStringLiteral("LastEmailSent");
inline const QString SkipFramesCount = QStringLiteral("SkipFramesCount");
inline constexpr int SkipFramesCountDefault = 0;
inline const QString VWFlags = QStringLiteral("VWFlags");
inline constexpr int VWFlagsDefault = 3;
// The recording motion detector; the e-mail-alert detector's copies carry EA_Prefix.
inline const QString EA_Prefix = QStringLiteral("EA_");
inline const QString MD_MotionBlast_Method = QStringLiteral("MD_MotionBlast_Method");
inline constexpr int MD_MotionBlast_MethodDefault = 0;
inline const QString MD_Preview_Color = QStringLiteral("MD_Preview_Color");
inline constexpr int MD_Preview_ColorDefault = 0xFFFFFF;
inline const QString MD_PDM = QStringLiteral("MD_PDM");
inline constexpr int MD_PDMDefault = 1;
inline const QString MD_Threshold_Changed = QStringLiteral("MD_Threshold_Changed");
inline constexpr int MD_Threshold_ChangedDefault = 2;
inline const QString MD_Time_Unchanged = QStringLiteral("MD_Time_Unchanged");
inline constexpr int MD_Time_UnchangedDefault = 8000;
// The e-mail-alert detector's unchanged time.
inline constexpr int EA_MD_Time_UnchangedFixed = 500;
inline const QString MD_Threshold_Frame = QStringLiteral("MD_Threshold_Frame");
inline constexpr int MD_Threshold_FrameDefault = 2;
inline const QString MD_Threshold_MotionBlast = QStringLiteral("MD_Threshold_MotionBlast");
inline constexpr int MD_Threshold_MotionBlastDefault = 20;
inline const QString MD_Threshold_Pixel = QStringLiteral("MD_Threshold_Pixel");
// The pixel threshold defaults to 9, the frame and changed thresholds to 2, and the motion-blast
// threshold to 20.
inline constexpr int MD_Threshold_PixelDefault = 9;
inline const QString URL = QStringLiteral("URL");
inline const QString Port = QStringLiteral("Port");
// 80 is the standard HTTP port; the camera's URL and UserName have no default constants.
inline constexpr int PortDefault = 80;
inline const QString UserName = QStringLiteral("UserName");
// Scrambled.
inline const QString Password = QStringLiteral("Password");
} // namespace SV_Camera
