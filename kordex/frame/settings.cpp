// Settings: the key tables, location, reading with defaults, and the
// write-backs.
//
// Each table lists its keys in the order they are written. Reading has no
// side effects, so it goes through the same order; the only key whose read
// depends on another is RCCutOffR (its default is the RCCutOff read before
// it). The special cases of [Settings] stay as explicit code in LoadSettings:
// the geometry is applied as a whole (and refused when unusable), HomeDir is
// resolved, SensorLink is trimmed.
#include "frame/settings.h"

#include "platform/paths.h"
#include "platform/text.h"

namespace kordex {
namespace {

using platform::Field;
using platform::Range;
using S = LibrarySettings;
using G = FrameGeometry;

// The file name LocateSettingsFile looks for beside the module.
constexpr const char* kSettingsFileName = "kordex.ini";
// Named once because the table row and LoadSettings's seeding test must match this key exactly.
constexpr const char* kRcCutOffRKey = "RCCutOffR";

// Tags of the rows that the service sheet's two partial writes store.
enum : unsigned { kCutMarginRow = 1, kVResetAndCutOffRow = 2 };

// Controls: spin boxes, combos (0..entries - 1) and check boxes (0..1) of
// the service pages that edit the key.
constexpr platform::KeyRow<S> kSettingsRows[] = {
    {"ImgCutLeft", Field<&S::geometry, &G::cutLeft>(),
     "cut margin of the delivered image, left (pixels)", Range(0, 9999), 0, kCutMarginRow},
    {"ImgCutTop", Field<&S::geometry, &G::cutTop>(), "cut margin, top", Range(0, 9999), 0, kCutMarginRow},
    {"ImgCutRight", Field<&S::geometry, &G::cutRight>(), "cut margin, right", Range(0, 9999), 0, kCutMarginRow},
    {"ImgCutBottom", Field<&S::geometry, &G::cutBottom>(), "cut margin, bottom", Range(0, 9999), 0, kCutMarginRow},
    {"SaveTempAcqFrame", Field<&S::saveTempAcqFrame>(),
     "flag: keep the last acquired frame as $a_rawdark.raw / $a_rawbright.raw", Range(0, 1)},
    {"SaveTempCalFrames", Field<&S::saveTempCalFrames>(),
     "flag: write the calibration step dumps $c*.raw", Range(0, 1)},
    {"SaveTempImgProcess", Field<&S::saveTempImgProcess>(),
     "flag: write the processing step dumps $i*.raw", Range(0, 1)},
    {"NumParallelThreads", Field<&S::numParallelThreads>(),
     "threads of the row-band passes (clamped to 1..31 at use)", Range(1, 31)},
    {"FrameWidth", Field<&S::geometry, &G::frameWidth>(),
     "sensor line length in pixels (a geometry without image is refused)", Range(32, 99999)},
    {"FrameHeight", Field<&S::geometry, &G::frameHeight>(), "lines per frame", Range(32, 99999)},
    {"Rotation", Field<&S::geometry, &G::rotation>(),
     "0 none, 1 quarter turn counter-clockwise, other values clockwise", Range(0, 2)},
    {"Flip", Field<&S::geometry, &G::flip>(),
     "bits: 1 mirror left-right, 2 mirror top-bottom (after the turn)", Range(0, 3)},
    {"HomeDir", Field<&S::homeDir>(),
     "home directory (\"~\" is $HOME); empty: the library's directory; a trailing \"/\" is added",
     {}, kHomeDirCapacity},
    {"MaskAutoBPMDark", Field<&S::maskAutoBPMDark>(),
     "file mask of the dark frames of the automatic bad-pixel map", {}, kMaskCapacity},
    {"MaskAutoBPMBright", Field<&S::maskAutoBPMBright>(),
     "file mask of the bright frames of the automatic bad-pixel map", {}, kMaskCapacity},
    {"ComPort", Field<&S::comPort>(), "serial console port number; 0 or less: no serial console", Range(0, 4)},
    {"ComPortBaud", Field<&S::comPortBaud>(),
     "serial console speed: 1 = 115200 bit/s, other values 19200 bit/s", Range(0, 1)},
    {"ComPortDevice", Field<&S::comPortDevice>(),
     "serial console device node (e.g. /dev/ttyUSB0); empty: /dev/ttyS<ComPort - 1>", {}, kHomeDirCapacity},
    {"GetImagePreView", Field<&S::getImagePreView>(),
     "flag: the service sheet's get-image uses the preview window (1) or the banner window (0)", Range(0, 1)},
    {"VReset", Field<&S::vReset>(),
     "sensor reset voltage in 0.01 V, kept in the range of VResetStepBase", Range(0, 500), 0, kVResetAndCutOffRow},
    {"RCCutOff", Field<&S::rcCutOff>(),
     "corner cut-off in pixels (45-degree corners) of the RC model", Range(0, 999), 0, kVResetAndCutOffRow},
    {kRcCutOffRKey, Field<&S::rcCutOffR>(),
     "second corner cut-off; default: the value of RCCutOff", Range(0, 999), 0, kVResetAndCutOffRow},
    {"PID", Field<&S::pid>(),
     "USB product ID of the sensor (hexadecimal text); also the detector address", {}, kPidCapacity},
    {"Descramble", Field<&S::descramble>(),
     "line and column order of the transport stream: 0 none, 1 PRX-APS, 2 PRX-100, 3 RC", Range(0, 3)},
    {"VResetStepBase", Field<&S::vResetStepBase>(),
     "VReset range: 1 200..400 step 2, 2 100..300 step 2, other 0..500 step 5", Range(0, 2)},
    {"Bright61", Field<&S::bright61>(), "flag: also send the start request before a bright frame", Range(0, 1)},
    {"Invert", Field<&S::invert>(), "flag: store 4095 - value for every acquired sample", Range(0, 1)},
    {"DebugAcqDump", Field<&S::debugAcqDump>(),
     "flag: dump the raw transport pages and log every vendor request", Range(0, 1)},
    {"AveBrightTolerance", Field<&S::aveBrightTolerance>(),
     "tolerance of the mean brightness when calibration points are grouped"},
    {"IPDefaultModeNumber", Field<&S::ipDefaultModeNumber>(),
     "processing mode used when a caller passes mode 0", Range(1, 30)},
    {"IPProtContSmooth", Field<&S::ipProtContSmooth>(),
     "protective contour's averaging radius, times CR2", Range(1.5, 4.0)},
    {"IPProtContWeight", Field<&S::ipProtContWeight>(), "protective contour's weight", Range(0.25, 4.0)},
    {"IPProtDifCtlRad", Field<&S::ipProtDifCtlRad>(),
     "reference differential's averaging radius in pixels (difference control)", Range(0, 39)},
    {"LogAcqFramesDownScale", Field<&S::logAcqFramesDownScale>(),
     "down-scale step of logged acquired frames (0 or less counts as 1)", Range(1, 99)},
    {"LogAcqFramesNumBright", Field<&S::logAcqFramesNumBright>(),
     "logged bright frames: 0 off, N rotating generations, negative time-stamped", Range(-1, 9999)},
    {"LogAcqFramesNumDark", Field<&S::logAcqFramesNumDark>(),
     "logged dark frames, as LogAcqFramesNumBright", Range(-1, 9999)},
    {"Cal_SatValue", Field<&S::calSatValue>(), "calibration saturation value", Range(0, 65535)},
    {"Cal_RepValue", Field<&S::calRepValue>(), "calibration replacement value", Range(-1, 65535)},
    {"Cal_Lagrange", Field<&S::calLagrange>(),
     "flag: Lagrange interpolation between gain calibration points", Range(0, 1)},
    {"Cal_NegPixCompensation", Field<&S::calNegPixCompensation>(),
     "flag: negative-pixel compensation of the offset calibration", Range(0, 1)},
    {"SensorLink", Field<&S::sensorLink>(),
     "sensor link: usb or virtual (the simulated sensor); KORDEX_SENSOR_LINK overrides it"},
    {"ImgProcessFlags", Field<&S::imgProcessFlags>(),
     "stage bits of the service pages' processing runs: 1 despeckle, 2 grey-scale remap, 4 unsharp mask", Range(0, 7)},
};

using B = BadPixMapSettings;
// Keys of the [BadPixMap] section, read and written in this order by LoadSettings and
// WriteSettings. The two relative bright deviations carry no Range.
constexpr platform::KeyRow<B> kBadPixMapRows[] = {
    {"Radius", Field<&B::radius>(),
     "automatic bad-pixel map: radius of the bright frames' local mean", Range(0, 65535)},
    {"DarkDevLo", Field<&B::darkDevLo>(),
     "automatic bad-pixel map: dark frames' deviation below the mean", Range(0, 65535)},
    {"DarkDevHi", Field<&B::darkDevHi>(),
     "automatic bad-pixel map: dark frames' deviation above the mean", Range(0, 65535)},
    {"NumSegs", Field<&B::numSegs>(), "automatic bad-pixel map: column segments of the dark frames", Range(0, 4095)},
    {"BrightRDevLo", Field<&B::brightRDevLo>(),
     "automatic bad-pixel map: bright frames' relative deviation below the local mean"},
    {"BrightRDevHi", Field<&B::brightRDevHi>(),
     "automatic bad-pixel map: bright frames' relative deviation above the local mean"},
};

using D = DeSpeckleSettings;
// Keys of the [DeSpeckle] section, handled like kBadPixMapRows; every threshold range starts at 1.
constexpr platform::KeyRow<D> kDeSpeckleRows[] = {
    {"BPM_Enable", Field<&D::bpmEnable>(), "flag: auxiliary despeckle within the bad-pixel correction", Range(0, 1)},
    {"BPM_Threshold_2Side", Field<&D::bpmThreshold2Side>(),
     "auxiliary despeckle: threshold for two sides", Range(1, 65535)},
    {"BPM_Threshold_1Side", Field<&D::bpmThreshold1Side>(),
     "auxiliary despeckle: threshold for one side", Range(1, 65535)},
    {"LnDet_Threshold", Field<&D::lnDetThreshold>(), "standalone despeckle: threshold", Range(1, 65535)},
    {"LnDet_Type", Field<&D::lnDetType>(),
     "standalone despeckle: 0 rows and columns, 1 rows only, 2 columns only", Range(0, 2)},
};

}  // namespace

// Read-only views of the three tables in their write order, without copying them.
std::span<const platform::KeyRow<LibrarySettings>> SettingsKeys() { return kSettingsRows; }
std::span<const platform::KeyRow<BadPixMapSettings>> BadPixMapKeys() { return kBadPixMapRows; }
std::span<const platform::KeyRow<DeSpeckleSettings>> DeSpeckleKeys() { return kDeSpeckleRows; }

std::string ResolveHomeDir(std::string_view stored)
{
    // Works on a copy held to kHomeDirCapacity characters; the caller's text is untouched.
    std::string home = platform::Truncated(stored, kHomeDirCapacity);
    // An empty text becomes "/", and a text already ending in "/" is returned as truncated.
    if (home.empty() || home.back() != '/') {
        // A full text loses its last character before the slash, so the length stays at the
        // capacity: with a capacity of 8, "abcdefgh" becomes "abcdefg/".
        if (home.size() == kHomeDirCapacity) home.pop_back();
        home += '/';
    }
    return home;
}

// environmentOverride may be null, as when KORDEX_INI is unset and Lib passes getenv's result. The
// choice between it and the module's directory belongs to LocateBesideModule.
std::string LocateSettingsFile(const std::string& libraryPath, const char* environmentOverride)
{
    return platform::LocateBesideModule(libraryPath, kSettingsFileName, environmentOverride);
}

// Returns a complete LibrarySettings by value, and s starts from its member defaults. When
// warnings is not null, it only gains lines ending in "\n", the form Library's constructor splits
// into early log lines.
LibrarySettings LoadSettings(platform::ProfileFile& p, const std::string& libraryDir,
                             std::string* warnings)
{
    LibrarySettings s;
    // Every [Settings] key is read before the geometry, HomeDir and SensorLink fix-ups below,
    // which then see the stored values.
    p.SetSection("Settings");
    // Table order matters here: RCCutOff's row precedes RCCutOffR's, so the seeding test copies a
    // value already read. With the rows swapped, RCCutOffR would default to RCCutOff's built-in
    // value instead.
    for (const auto& row : kSettingsRows) {
        // RCCutOffR's default is the RCCutOff just read (its row comes later).
        if (std::string_view(row.key) == kRcCutOffRKey) s.rcCutOffR = s.rcCutOff;
        platform::ReadKey(p, row, s);
    }

    // The geometry keys were read as stored into s.geometry. They become the
    // geometry only as a whole and only when they leave a usable image;
    // otherwise the default geometry stays, with a warning.
    const FrameGeometry stored = s.geometry;
    // stored holds the keys as read. s.geometry is rebuilt from FrameGeometry's defaults and
    // derived, so it is the target ApplyGeometry works on, with stored as the request.
    s.geometry = FrameGeometry{};
    DeriveGeometry(s.geometry);
    std::string problem;
    // With warnings null, a refusal is not reported here.
    if (!ApplyGeometry(s.geometry, stored, &problem) && warnings)
        *warnings += "WRN: settings geometry refused, defaults kept: " + problem + "\n";

    // An empty HomeDir is the library's directory; the stored text is cut to
    // its capacity and always ends in "/".
    if (s.homeDir.empty()) s.homeDir = libraryDir.empty() ? "." : libraryDir;
    // Example: an empty HomeDir with an empty libraryDir becomes "." and then "./". A "~" stays
    // unexpanded here and is expanded by HomePath at use.
    s.homeDir = ResolveHomeDir(s.homeDir);

    // "virtual" is compared without the blanks a backslash may have kept.
    s.sensorLink = std::string(platform::Trim(s.sensorLink));

    // p reads from the section set last, so each SetSection comes right before its table's reads.
    p.SetSection("BadPixMap");
    platform::ReadKeys(p, kBadPixMapRows, s.badPixMap);
    p.SetSection("DeSpeckle");
    platform::ReadKeys(p, kDeSpeckleRows, s.deSpeckle);
    // badPixMap and deSpeckle inside s keep their member defaults until their sections are read.
    return s;
}

// Writes the full three tables, each under its section. Library's destructor calls this only when
// settingsChanged is set.
void WriteSettings(platform::ProfileFile& p, const LibrarySettings& s)
{
    // The same section order LoadSettings reads: Settings, BadPixMap, DeSpeckle.
    p.SetSection("Settings");
    platform::WriteKeys(p, kSettingsRows, s);
    p.SetSection("BadPixMap");
    platform::WriteKeys(p, kBadPixMapRows, s.badPixMap);
    p.SetSection("DeSpeckle");
    platform::WriteKeys(p, kDeSpeckleRows, s.deSpeckle);
}

// Writes only the rows tagged kCutMarginRow, the four ImgCut margins.
void WriteCutMargins(platform::ProfileFile& p, const LibrarySettings& s)
{
    p.SetSection("Settings");
    platform::WriteKeys(p, kSettingsRows, s, kCutMarginRow);
}

// Writes only VReset, RCCutOff and RCCutOffR, the rows tagged kVResetAndCutOffRow. It sets no
// section, so p must already be on [Settings] when this is called.
void WriteVResetAndCutOffs(platform::ProfileFile& p, const LibrarySettings& s)
{
    platform::WriteKeys(p, kSettingsRows, s, kVResetAndCutOffRow);
}

// The stored HomeDir with "~" expanded by ExpandHome and a trailing slash ensured again after
// expansion; Library::HomePath returns this.
std::string HomePath(const LibrarySettings& s)
{
    return platform::WithTrailingSlash(platform::ExpandHome(s.homeDir));
}

}  // namespace kordex
