// Tessari end to end: the program's command line, its outputs, its signals
// and its failures.
#include "tessari_run_fixture.h"

namespace {

using namespace tessari_run;
using test_support::ReadText;
using test_support::WriteText;

// IPMolarUp applies to tooth 16, and -p 2 picks its second entry, 12, so the log names [IP12]; the
// log echoes the options upper-cased. With DumpTemps set, the raw side files are expected in
// BACKUP too.
TEST_F(TessariRun, ToothAndEntryChooseTheMode)
{
    Set("Capture application", "IPMolarUp", "11 12 13");
    Set("Capture application", "DumpTemps", "1");
    const RunResult run = Run({"-t", "16", "-p", "2"});
    ExpectSuccess(run);
    EXPECT_NE(Log().find("use [IP12] (entry 2 in IPMolarUp=11 12 13, tooth_index 16)"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Command line: -T 16 -P 2"), std::string::npos);

    // The bitmap, the raw side files and the DICOM image of the same result.
    const std::vector<std::uint8_t> bmp = ReadBytes(Output("image.bmp"));
    // 1078 = 14-byte file header + 40-byte info header + 256 four-byte palette entries of an 8-bit
    // BMP; offsets 18 and 22 hold its width and height.
    ASSERT_GT(bmp.size(), 1078u);
    EXPECT_EQ(Get32(bmp, 18), kCutWidth);
    EXPECT_EQ(Get32(bmp, 22), kCutHeight);
    EXPECT_TRUE(std::filesystem::exists(Output("$raw910x688.raw")));
    // Two bytes per pixel: 2 × 688 × 910 = 1,252,160 bytes.
    EXPECT_EQ(std::filesystem::file_size(Output("$cap688x910.raw")), 2u * kCutWidth * kCutHeight);
    const std::vector<std::uint8_t> enh = ReadBytes(Output("$enh688x910.raw"));
    ASSERT_EQ(enh.size(), 2u * kCutWidth * kCutHeight);

    const std::string dcm = Output("image.dcm");
    ASSERT_TRUE(std::filesystem::exists(dcm));
    // Both DICOM toolkit commands must exit 0 on the file; the single quotes keep a path with
    // spaces as one argument.
    EXPECT_EQ(std::system(("dciodvfy '" + dcm + "' > /dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system(("dcmdump '" + dcm + "' > /dev/null 2>&1").c_str()), 0);
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(dcm.c_str()).good());
    const Uint16* pixels = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(file.getDataset()->findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
    ASSERT_EQ(count, static_cast<unsigned long>(kCutWidth) * kCutHeight);
    // Each DICOM pixel must equal the enhanced raw value read as signed 16-bit little-endian, with
    // negatives clamped to 0: bytes FF FF give -1 and so 0, bytes 34 12 give 4660.
    for (unsigned long i = 0; i < count; ++i) {
        const auto v = static_cast<std::int16_t>(enh[2 * i] | (enh[2 * i + 1] << 8));
        ASSERT_EQ(pixels[i], static_cast<Uint16>(v < 0 ? 0 : v)) << i;
    }
    OFString comments;
    file.getDataset()->findAndGetOFString(DCM_ImageComments, comments);
    EXPECT_NE(comments.find("SIMULATED"), OFString_npos);
    // The calibration set is empty: the image says what it was not corrected for.
    for (const char* note : {"not offset-corrected: dark.raw missing", "not gain-corrected: no gain points",
                             "no bad-pixel correction: BPM.raw and BPMM.raw missing"})
        EXPECT_NE(comments.find(note), OFString_npos) << note << " in " << comments;
    DcmItem* tooth = nullptr;
    // The first item of the anatomic structure sequence carries the tooth's code value.
    ASSERT_TRUE(file.getDataset()->findAndGetSequenceItem(DCM_PrimaryAnatomicStructureSequence, tooth, 0).good());
    OFString code;
    tooth->findAndGetOFString(DCM_CodeValue, code);
    EXPECT_EQ(code, "865995000");  // FDI 16
}

// Tooth 19 is refused before any capture: stderr and the log carry the text, and no bitmap
// appears.
TEST_F(TessariRun, WrongToothFailsWithoutCapture)
{
    const RunResult run = Run({"-T19"});
    ExpectFailure(run);
    EXPECT_NE(run.stdErr.find("Wrong tooth index 19"), std::string::npos) << run.stdErr;
    EXPECT_NE(Log().find("Error message dispayed: Wrong tooth index 19"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Output("image.bmp")));
}

// -T0 takes the IPReIndex list, and without -P the first entry, 5, so the log names [IP5].
TEST_F(TessariRun, ToothZeroUsesTheReIndexList)
{
    Set("Capture application", "IPReIndex", "5 6");
    const RunResult run = Run({"-T0"});
    ExpectSuccess(run);
    EXPECT_NE(Log().find("use [IP5] (entry 1 in IPReIndex=5 6, tooth_index 0)"), std::string::npos);
}

// IPFrontUp has one entry, so -P2 asks for an entry past its end.
TEST_F(TessariRun, MissingEntryFails)
{
    Set("Capture application", "IPFrontUp", "3");
    const RunResult run = Run({"-T11", "-P2"});
    ExpectFailure(run);
    EXPECT_NE(run.stdErr.find("Can't find entry#2 in IPFrontUp=3"), std::string::npos) << run.stdErr;
}

// With -P-1 the captured frame is still dumped, but enhancement, the bitmap and the DICOM image
// are skipped.
TEST_F(TessariRun, NegativeModeSkipsProcessingAndTheBitmap)
{
    Set("Capture application", "DumpTemps", "1");
    const RunResult run = Run({"-P-1"});
    ExpectSuccess(run);
    EXPECT_TRUE(std::filesystem::exists(Output("$cap688x910.raw")));
    EXPECT_FALSE(std::filesystem::exists(Output("$enh688x910.raw")));
    EXPECT_FALSE(std::filesystem::exists(Output("image.bmp")));
    EXPECT_FALSE(std::filesystem::exists(Output("image.dcm")));
}

// -F writes only the raw frame, with "910x688.raw" appended to the given name
// (.../out/a910x688.raw). It makes no bitmap and no information file, and the log has no
// "Calibration done".
TEST_F(TessariRun, RawFileOnlyWithSizeSuffix)
{
    const std::string name = dir_.Path() + "/out/a";
    std::filesystem::create_directories(dir_.Path() + "/out");
    const RunResult run = Run({QString::fromStdString("-F" + name)});
    ExpectSuccess(run);
    EXPECT_EQ(std::filesystem::file_size(name + "910x688.raw"), 2u * 910 * 688);
    EXPECT_FALSE(std::filesystem::exists(Output("image.bmp")));
    EXPECT_FALSE(std::filesystem::exists(home_ + "DG_IF.ini"));  // only after a full capture
    EXPECT_EQ(Log().find("Calibration done"), std::string::npos);
}

TEST_F(TessariRun, BitmapCropMargins)
{
    struct Case {
        const char* key;
        const char* value;
        int width, height;
    };
    // BMPCropLeft 8 trims 688 − 8 = 680 columns; BMPCropTop -10 adds rows, 910 + 10 = 920.
    const Case cases[] = {{"BMPCropLeft", "8", 680, 910}, {"BMPCropTop", "-10", 688, 920}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // settings_ persists across the loop, so both keys are reset before each case sets its
        // own.
        Set("Capture application", "BMPCropLeft", "0");
        Set("Capture application", "BMPCropTop", "0");
        Set("Capture application", c.key, c.value);
        ExpectSuccess(Run({}));
        const std::vector<std::uint8_t> bmp = ReadBytes(Output("image.bmp"));
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(Get32(bmp, 18), c.width);
        EXPECT_EQ(Get32(bmp, 22), c.height);
        // BMP rows are padded to a multiple of 4: (680 + 3) & ~3 = 680 and (688 + 3) & ~3 = 688.
        const std::size_t stride = (static_cast<std::size_t>(c.width) + 3) & ~std::size_t{3};
        EXPECT_EQ(stride, static_cast<std::size_t>(c.width));  // 680 and 688 need no padding
        // For the second case: 1078 + 688 × 920 = 634,038 bytes.
        ASSERT_EQ(bmp.size(), 1078u + stride * c.height);
        // A positive BMP height stores rows bottom-up, so file rows 910 to 919 are the added rows
        // at the image's top, each byte 127.
        if (c.height == 920) {
            // The image's top rows are the file's last rows: the grey strip.
            for (std::size_t row = 910; row < 920; ++row)
                for (std::size_t x = 0; x < stride; ++x) ASSERT_EQ(bmp[1078 + row * stride + x], 127) << row;
        }
        EXPECT_NE(Log().find(std::string("Crop 688x910 l:") + (c.width == 680 ? "8,t:0" : "0,t:-10")), std::string::npos);
    }
}

TEST_F(TessariRun, DicomInformationFile)
{
    Set("Capture application", "DICOMPixSpacing", "0.02\\0.02");
    ExpectSuccess(Run({}));
    const std::string info = ReadText(home_ + "DG_IF.ini");
    // The information file must carry the image size 910 rows by 688 columns, 8-bit pixels, and
    // the configured spacing in both spacing tags.
    for (const char* line : {"[DICOM_GATEWAY]", "0008_0060=IO", "0018_0015=TOOTH", "0018_5101=AP", "0028_0010=910",
                             "0028_0011=688", "0028_0030=0.02\\0.02", "0028_0100=8", "0028_0101=8", "0028_1050=127",
                             "0028_1051=256", "0002_0013=Halvard.Co.LTD Radiography Imager",
                             "0008_1030=Intra-oral X-Ray Image", "0018_1164=0.02\\0.02", "0020_0013=1"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

// A spacing that is not two backslash-separated numbers does not fail the run: both files get
// 0.0333333\0.0333333 instead, and the log carries a warning.
TEST_F(TessariRun, ARefusedPixelSpacingIsRefusedForTheImageAndTheInformationFile)
{
    Set("Capture application", "DICOMPixSpacing", "0.02 mm");
    ExpectSuccess(Run({}));
    const std::string info = ReadText(home_ + "DG_IF.ini");
    EXPECT_NE(info.find("0028_0030=0.0333333\\0.0333333"), std::string::npos) << info;
    EXPECT_NE(info.find("0018_1164=0.0333333\\0.0333333"), std::string::npos) << info;
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(Output("image.dcm").c_str()).good());
    OFString spacing;
    file.getDataset()->findAndGetOFStringArray(DCM_ImagerPixelSpacing, spacing);
    EXPECT_EQ(spacing, "0.0333333\\0.0333333");
    EXPECT_NE(Log().find("WRN: DICOMPixSpacing \"0.02 mm\" is not two numbers"), std::string::npos) << Log();
}

TEST_F(TessariRun, ReadingItsSettingsWritesNoKeyOfTheLibrary)
{
    // The sensor link comes from [Settings] (no environment variable): a USB
    // sensor that is not there, so the run fails; kordex.ini gains nothing
    // in [Settings].
    settings_["Settings"].erase("SensorLink");
    virtualByEnvironment_ = false;
    ExpectFailure(Run({}));
    // Reads the file back after the run: Found false means [Settings] still has no SensorLink key,
    // as WriteSettings left it.
    platform::ProfileFile ini(IniPath());
    ini.SetSection("Settings");
    ini.ReadString("SensorLink", "");
    EXPECT_FALSE(ini.Found()) << ReadText(IniPath());
}

// --help and --version print to stdout and exit 0, with no broadcast, no event and no log file.
TEST_F(TessariRun, HelpAndVersionAnswerWithoutTheLibrary)
{
    for (const char* arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        const RunResult run = Run({arg});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.stdOut.find(std::string(arg) == "--help" ? "Usage: tessari" : "tessari 1."), std::string::npos)
            << run.stdOut;
        EXPECT_TRUE(run.broadcasts.empty());
        EXPECT_FALSE(EventSet(okEvent_));
        EXPECT_FALSE(EventSet(errorEvent_));
        EXPECT_FALSE(std::filesystem::exists(home_ + "Log/EU00.log")) << "no library, no log";
    }
}

TEST_F(TessariRun, ASwitchInsideAFileNameTakesNoRadiograph)
{
    // "-d" inside the name is no dark frame: the run waits for the shot
    // (ShotDelayMs) and writes the raw bright frame.
    const std::string name = dir_.Path() + "/patient-doe.raw";
    ExpectSuccess(Run({QString::fromStdString("-F" + name)}));
    EXPECT_EQ(std::filesystem::file_size(name), 2u * 910 * 688);
    // The log's acquisition line is checked for the flags of a plain bright-frame capture.
    EXPECT_NE(Log().find("Acqusition flags=1h"), std::string::npos) << Log();
    // -F without a name and -T without a number are refused.
    for (const char* line : {"-F", "-T"}) {
        SCOPED_TRACE(line);
        const RunResult run = Run({line});
        ExpectFailure(run);
        EXPECT_NE(run.stdErr.find("Wrong command line"), std::string::npos) << run.stdErr;
        EXPECT_EQ(Log().find("Acqusition"), std::string::npos) << "no capture";
    }
}

// The first run writes no information file. The second fails on tooth 19, yet an existing
// DG_IF.ini stays, whereas with the default name a failure removes it, as the next test shows.
TEST_F(TessariRun, EmptyDicomInfoFileIsNeitherWrittenNorDeleted)
{
    Set("Capture application", "DICOMInfoFile", "\\");  // a lone backslash is the empty text
    ExpectSuccess(Run({}));
    EXPECT_FALSE(std::filesystem::exists(home_ + "DG_IF.ini"));
    WriteText(home_ + "DG_IF.ini", "[DICOM_GATEWAY]\n");
    ExpectFailure(Run({"-T19"}));
    EXPECT_TRUE(std::filesystem::exists(home_ + "DG_IF.ini"));
}

// With the default information file name, a failed run deletes a stale DG_IF.ini and a stale PACS
// copy.
TEST_F(TessariRun, StaleInformationAndPacsFilesGoAfterAFailure)
{
    const std::string pacs = dir_.Path() + "/pacs.bmp";
    Set("Capture application", "PACS_SaveFileName", pacs);
    WriteText(home_ + "DG_IF.ini", "[DICOM_GATEWAY]\n0028_0010=1\n");
    WriteText(pacs, "old");
    ExpectFailure(Run({"-T19"}));
    EXPECT_FALSE(std::filesystem::exists(home_ + "DG_IF.ini"));
    EXPECT_FALSE(std::filesystem::exists(pacs));
}

TEST_F(TessariRun, AResultThatCannotBeWrittenFailsTheRun)
{
    // A full disk (a link to /dev/full) or a folder that cannot be made: the
    // run fails with the file's text, the failure event and broadcast, exit
    // 1, and no information file.
    const struct {
        const char* name;
        const char* fullFile;    // a result file made a link to /dev/full
        bool backupIsAFile;      // the output folder cannot be made
        bool infoIsAFolder;      // the information file cannot be written
        bool rawToFull;          // -F names a link to /dev/full
        const char* text;        // the error, after "can't create "
    } cases[] = {
        {"image.bmp on a full disk", "image.bmp", false, false, false, "BACKUP/image.bmp"},
        {"image.dcm on a full disk", "image.dcm", false, false, false, "BACKUP/image.dcm"},
        {"no output folder", nullptr, true, false, false, "BACKUP/image.bmp"},
        {"no information file", nullptr, false, true, false, "DG_IF.ini"},
        {"-F on a full disk", nullptr, false, false, true, nullptr},  // the -F name itself
    };
    // Each case starts with BACKUP and DG_IF.ini removed. Writes through a link to /dev/full fail
    // with ENOSPC.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_ + "BACKUP");
        std::filesystem::remove_all(home_ + "DG_IF.ini");
        if (c.fullFile) {
            std::filesystem::create_directories(home_ + "BACKUP");
            std::filesystem::create_symlink("/dev/full", Output(c.fullFile));
        }
        // BACKUP is a regular file, so the output folder cannot be created.
        if (c.backupIsAFile) WriteText(home_ + "BACKUP", "not a folder");
        if (c.infoIsAFolder) std::filesystem::create_directories(home_ + "DG_IF.ini");
        const std::string rawFile = dir_.Path() + "/scan.raw";
        std::filesystem::remove(rawFile);
        if (c.rawToFull) std::filesystem::create_symlink("/dev/full", rawFile);
        const RunResult run = c.rawToFull ? Run({QString::fromStdString("-F" + rawFile)}) : Run({});
        ExpectFailure(run);
        // The expected path is the home-relative result or, for -F, the raw file's own path.
        const std::string expected = "can't create " + (c.text ? home_ + c.text : rawFile);
        EXPECT_NE(run.stdErr.find(expected), std::string::npos) << run.stdErr;
        // Except when DG_IF.ini is itself a folder, a failed write leaves no information file.
        if (!c.infoIsAFolder) {
            EXPECT_FALSE(std::filesystem::exists(home_ + "DG_IF.ini"));
        }
        if (c.fullFile) {
            // rfind(".", 0) == 0 means the name starts with a dot; no such entry may remain beside
            // the links.
            for (const auto& entry : std::filesystem::directory_iterator(home_ + "BACKUP"))
                EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "a temporary file was left: " << entry.path();
        }
    }
    // Removes the folder and DG_IF.ini left by the last case.
    std::filesystem::remove_all(home_ + "BACKUP");
    std::filesystem::remove_all(home_ + "DG_IF.ini");
}

// The PACS copy must match the bitmap byte for byte. The two broadcasts come in order: the final
// one first, then the PACS one with 0 as first argument.
TEST_F(TessariRun, PacsCopyAndItsBroadcast)
{
    const std::string pacs = dir_.Path() + "/pacs.bmp";
    Set("Capture application", "PACS_SaveFileName", pacs);
    Set("Capture application", "PACS_FinalBroadcastMsg", "Tessari test PACS");
    const RunResult run = Run({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadBytes(pacs), ReadBytes(Output("image.bmp")));
    ASSERT_EQ(run.broadcasts.size(), 2u);
    EXPECT_EQ(run.broadcasts[0].name, broadcastName_);
    EXPECT_EQ(run.broadcasts[1].name, "Tessari test PACS");
    EXPECT_EQ(run.broadcasts[1].first, 0);
}

TEST_F(TessariRun, BroadcastCancelsTheWaitForTheShot)
{
    // A 60 s shot delay matches Run's timeout, so only the cancel broadcasts can end the run in
    // time; after filtering, the program must have sent no broadcast.
    Set("Virtual Sensor", "ShotDelayMs", "60000");
    const RunResult run = Run({}, /*cancelWhileRunning=*/true);
    ExpectFailure(run, /*broadcast=*/false);
    EXPECT_NE(run.stdErr.find("Abort acquisition"), std::string::npos) << run.stdErr;
    EXPECT_FALSE(std::filesystem::exists(Output("image.bmp")));
}

// A virtual sensor fault fails the run with the usual failure signals, and the log shows an error
// message.
TEST_F(TessariRun, DeviceFaultFailsWithTheLibraryText)
{
    Set("Virtual Sensor", "Fault", "missing");
    const RunResult run = Run({});
    ExpectFailure(run);
    EXPECT_NE(Log().find("Error message dispayed: "), std::string::npos);
}

}  // namespace
