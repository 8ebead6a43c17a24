// Tessari and kordex-dicom end to end with the DICOM network: the patient of
// [DICOM Patient] in the image and the section emptied, the capture stored
// on a real Orthanc server (checked through its REST interface), the outbox
// when the node is down, refuses, never answers or the program is killed.
// Every node is on the loopback interface.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

#include "network_peers.h"
#include "tessari_run_fixture.h"

namespace {

using namespace tessari_run;
using network_test::OrthancServer;
using network_test::SilentListener;

// exitCode stays -1 when the tool did not end normally or was killed at the time limit.
struct ToolResult {
    int exitCode = -1;
    std::string out, err;
};

class TessariNetworkRun : public TessariRun {
protected:
    // Set only fills the fixture's settings. Tests that start kordex-dicom directly call
    // WriteSettings afterwards, since Tool reads the file.
    void SetNode(int port, const std::string& aeTitle = OrthancServer::kAeTitle, int timeoutSeconds = 10)
    {
        Set("DICOM Network", "StoreHost", network_test::kLoopback);
        Set("DICOM Network", "StorePort", std::to_string(port));
        Set("DICOM Network", "StoreAETitle", aeTitle);
        Set("DICOM Network", "CallingAETitle", "TESSARITEST");
        Set("DICOM Network", "TimeoutSeconds", std::to_string(timeoutSeconds));
    }
    // This replaces the whole [DICOM Patient] section, so keys from an earlier call do not
    // survive.
    void SetPatient(const std::map<std::string, std::string>& keys) { settings_["DICOM Patient"] = keys; }

    std::string OutboxFolder() const { return home_ + "BACKUP/outbox/"; }
    // Only .dcm files count, so a leftover temporary file would not show. A missing folder reads
    // as an empty outbox.
    std::vector<std::string> Outbox() const
    {
        std::vector<std::string> files;
        if (!std::filesystem::is_directory(OutboxFolder())) return files;
        for (const auto& entry : std::filesystem::directory_iterator(OutboxFolder()))
            if (entry.path().extension() == ".dcm") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // True while the section is still in the settings file. Every run here expects it removed,
    // whatever the outcome.
    bool PatientSectionLeft() const
    {
        return platform::ProfileFile(IniPath()).ReadSectionText("DICOM Patient").has_value();
    }
    std::string ImageTag(const DcmTagKey& tag) const
    {
        DcmFileFormat file;
        OFString value;
        // A file that fails to load, or a missing tag, yields an empty string, so absence and an
        // empty value look the same.
        if (file.loadFile(Output("image.dcm").c_str()).good()) file.getDataset()->findAndGetOFStringArray(tag, value);
        return value.c_str();
    }

    // kordex-dicom with the run's settings file.
    ToolResult Tool(const QStringList& args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // KORDEX_INI points the tool at this run's settings, and HOME points it at the temporary
        // folder.
        env.insert("KORDEX_INI", QString::fromStdString(IniPath()));
        env.insert("HOME", QString::fromStdString(dir_.Path()));
        process.setProcessEnvironment(env);
        process.start(KORDEX_DICOM_PROGRAM, args);
        ToolResult result;
        // After 60 seconds the process is killed and reaped, so no tool process outlives the test.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "kordex-dicom did not end";
            return result;
        }
        // A crash counts as -1, so a crash is never mistaken for exit code 0.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput().toStdString();
        result.err = process.readAllStandardError().toStdString();
        return result;
    }
};

QJsonDocument Json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

// The simplified tags of every instance Orthanc holds.
std::vector<QJsonObject> StoredInstances(const OrthancServer& orthanc)
{
    std::vector<QJsonObject> instances;
    for (const QJsonValue id : Json(orthanc.Get("/instances")).array())
        instances.push_back(Json(orthanc.Get("/instances/" + id.toString().toStdString() + "/simplified-tags")).object());
    return instances;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(TessariNetworkRun, TheCaptureReachesThePacsWithItsPatient)
{
    OrthancServer orthanc;
    ASSERT_TRUE(orthanc.Start()) << orthanc.Log();
    SetNode(orthanc.DicomPort());
    const std::map<std::string, std::string> patient = {
        {"PatientName", "Doe^Jane"},          {"PatientID", "KX-0042"},
        {"PatientBirthDate", "19800229"},     {"PatientSex", "F"},
        {"AccessionNumber", "ACC-42"},        {"StudyInstanceUID", "1.2.826.0.1.3680043.8.498.4242"},
        {"ReferringPhysicianName", "Smith^Anna"}, {"StudyDescription", "Bitewing right"},
    };
    SetPatient(patient);
    Set("Capture application", "IPMolarUp", "1");
    ExpectSuccess(Run({"-T16"}));
    // The run must empty [DICOM Patient] once the values are in the image.
    EXPECT_FALSE(PatientSectionLeft()) << ReadText(IniPath());
    // An empty outbox means the copy was stored and removed within the same run.
    EXPECT_TRUE(Outbox().empty());
    const std::string sopInstance = ImageTag(DCM_SOPInstanceUID);
    // The stored line names the image's own SOP Instance UID, read back from image.dcm, and the
    // node as AE@host:port.
    EXPECT_TRUE(Has(Log(), "INFO: stored " + sopInstance + " on KXPACS@127.0.0.1:" +
                               std::to_string(orthanc.DicomPort())))
        << Log();
    EXPECT_EQ(std::system(("dciodvfy '" + Output("image.dcm") + "' > /dev/null 2>&1").c_str()), 0);

    // Orthanc files it under the patient and the study that were given.
    const QJsonArray patients = Json(orthanc.Get("/patients")).array();
    ASSERT_EQ(patients.size(), 1) << orthanc.Get("/patients");
    const QJsonArray studies = Json(orthanc.Get("/studies")).array();
    ASSERT_EQ(studies.size(), 1);
    const QJsonObject study = Json(orthanc.Get("/studies/" + studies[0].toString().toStdString())).object();
    EXPECT_EQ(study["MainDicomTags"].toObject()["StudyInstanceUID"].toString().toStdString(),
              "1.2.826.0.1.3680043.8.498.4242");
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientID"].toString().toStdString(), "KX-0042");
    const std::vector<QJsonObject> instances = StoredInstances(orthanc);
    ASSERT_EQ(instances.size(), 1u);
    // Every [DICOM Patient] key is also the keyword in the simplified tags, so each value is
    // compared as given.
    for (const auto& [key, value] : patient)
        EXPECT_EQ(instances[0][QString::fromStdString(key)].toString().toStdString(), value) << key;
    EXPECT_EQ(instances[0]["SOPInstanceUID"].toString().toStdString(), sopInstance);
}

TEST_F(TessariNetworkRun, RefusedPatientValuesAreLeftOutAndTheSectionIsEmptiedAlways)
{
    // No node: the patient's part alone, on a run that succeeds and one that fails.
    const std::map<std::string, std::string> hostile = {
        {"PatientName", "Doe\\Jane"},
        {"PatientID", "KX\x01" "42"},
        {"PatientBirthDate", "20230231"},
        {"PatientSex", "Unspecified"},
        {"ReferringPhysicianName", std::string(70, 'R')},
        {"StudyInstanceUID", "1.2.abc"},
    };
    SetPatient(hostile);
    Set("Capture application", "IPMolarUp", "1");
    ExpectSuccess(Run({"-T16"}));
    EXPECT_FALSE(PatientSectionLeft()) << ReadText(IniPath());
    for (const auto& [key, value] : hostile) {
        EXPECT_TRUE(Has(Log(), "WRN: [DICOM Patient] " + key + " ")) << key << "\n" << Log();
        // The values must not reach the log in any form, only the key names.
        EXPECT_FALSE(Has(Log(), value)) << "the log names the key, not the patient's value";
    }
    for (const DcmTagKey& tag : {DCM_PatientName, DCM_PatientID, DCM_PatientBirthDate, DCM_PatientSex,
                                 DCM_ReferringPhysicianName})
        EXPECT_EQ(ImageTag(tag), "") << DcmTag(tag).getTagName();
    // Unlike the patient tags, the StudyInstanceUID tag is filled even though its value was
    // refused.
    EXPECT_FALSE(ImageTag(DCM_StudyInstanceUID).empty());
    const std::string verify = Output("verify.txt");
    // The exit status is ignored; only Error in the captured text fails the check.
    std::system(("dciodvfy '" + Output("image.dcm") + "' > '" + verify + "' 2>&1").c_str());
    EXPECT_FALSE(Has(ReadText(verify), "Error")) << ReadText(verify);
    EXPECT_TRUE(Outbox().empty()) << "no node, nothing queued";

    SetPatient({{"PatientName", "Roe^Richard"}});
    // A failing run must empty the section too.
    ExpectFailure(Run({"-T19"}));
    EXPECT_FALSE(PatientSectionLeft()) << ReadText(IniPath());
}

TEST_F(TessariNetworkRun, ACaptureWhileThePacsIsDownWaitsAndGoesAtTheNextRun)
{
    OrthancServer orthanc;  // not started yet
    // DicomPort is known before Start, so the settings can point at a node that is not yet
    // listening.
    SetNode(orthanc.DicomPort());
    SetPatient({{"PatientID", "FIRST"}});
    ExpectSuccess(Run({}));
    const std::vector<std::string> waiting = Outbox();
    ASSERT_EQ(waiting.size(), 1u);
    // The queued copy equals the output image byte for byte.
    EXPECT_EQ(ReadBytes(waiting[0]), ReadBytes(Output("image.dcm")));
    EXPECT_TRUE(Has(Log(), "ERR: " + waiting[0] + " waits in the outbox: no association with KXPACS@127.0.0.1:"))
        << Log();

    ASSERT_TRUE(orthanc.Start()) << orthanc.Log();
    SetPatient({{"PatientID", "SECOND"}});
    ExpectSuccess(Run({}));
    // The second run first reports the file left by the first. Both patient IDs stored shows the
    // old copy and the new capture both went.
    EXPECT_TRUE(Has(Log(), "INFO: 1 file(s) wait in the outbox")) << Log();
    EXPECT_TRUE(Outbox().empty()) << Log();
    std::set<std::string> ids;
    for (const QJsonObject& instance : StoredInstances(orthanc)) ids.insert(instance["PatientID"].toString().toStdString());
    EXPECT_EQ(ids, (std::set<std::string>{"FIRST", "SECOND"})) << Log();
}

TEST_F(TessariNetworkRun, ANodeThatFailsChangesNothingButTheOutbox)
{
    OrthancServer orthanc;
    ASSERT_TRUE(orthanc.Start()) << orthanc.Log();
    const SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    struct Case {
        const char* name;
        int port;
        const char* aeTitle;
        int timeout;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"association refused", orthanc.DicomPort(), "WRONGAE", 10,
         {"DUL Association Rejected", "Called AE Title Not Recognized"}},
        {"time-out", silent.Port(), OrthancServer::kAeTitle, 1, {"timeout"}},
        {"wrong port", network_test::FreePort(), OrthancServer::kAeTitle, 10, {"Connection refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outbox is cleared per case, so each case expects exactly the one copy of its own
        // run.
        std::filesystem::remove_all(OutboxFolder());
        SetNode(c.port, c.aeTitle, c.timeout);
        ExpectSuccess(Run({}));
        EXPECT_TRUE(std::filesystem::exists(Output("image.dcm")));
        EXPECT_EQ(Outbox().size(), 1u);
        for (const std::string& text : c.texts) EXPECT_TRUE(Has(Log(), text)) << Log();
    }
    // No case may put anything on Orthanc, including the one that reached it with the wrong AE
    // title.
    EXPECT_TRUE(Json(orthanc.Get("/instances")).array().isEmpty());
}

TEST_F(TessariNetworkRun, AKilledTransferLeavesTheImageForKordexDicom)
{
    const SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    // A 60-second timeout keeps the run waiting on the silent node long enough to be ended
    // mid-transfer.
    SetNode(silent.Port(), OrthancServer::kAeTitle, 60);
    SetPatient({{"PatientID", "KILLED"}});
    // Killed while it waits for the node's answer.
    const RunResult run = Run({}, false, [&] { return !Outbox().empty() && silent.Connected(); });
    EXPECT_EQ(run.exitCode, -1) << "killed";
    // okEvent_ must already be set, so the outcome reaches the caller before the network transfer
    // and survives the kill.
    EXPECT_TRUE(EventSet(okEvent_)) << "the outcome was signalled before the transfer";
    const std::vector<std::string> waiting = Outbox();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(ReadBytes(waiting[0]), ReadBytes(Output("image.dcm")));

    const ToolResult list = Tool({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // list prints the file name and the patient ID, each with two spaces as a column separator,
    // then a count line.
    EXPECT_TRUE(Has(list.out, std::filesystem::path(waiting[0]).filename().string() + "  ")) << list.out;
    EXPECT_TRUE(Has(list.out, "  KILLED  ")) << list.out;
    EXPECT_TRUE(Has(list.out, "1 file(s) wait in " + OutboxFolder())) << list.out;

    // The node is down: the file stays.
    OrthancServer orthanc;
    SetNode(orthanc.DicomPort());
    WriteSettings();
    ToolResult send = Tool({"send"});
    // Exit code 1 means the node failed; the file stays and the outbox is unchanged.
    EXPECT_EQ(send.exitCode, 1) << send.out << send.err;
    EXPECT_TRUE(Has(send.err, "waits in the outbox")) << send.err;
    EXPECT_EQ(Outbox(), waiting);
    EXPECT_EQ(Tool({"echo"}).exitCode, 1);

    ASSERT_TRUE(orthanc.Start()) << orthanc.Log();
    const ToolResult echo = Tool({"echo"});
    EXPECT_EQ(echo.exitCode, 0) << echo.err;
    EXPECT_TRUE(Has(echo.out, "KXPACS@127.0.0.1:" + std::to_string(orthanc.DicomPort()) + " answered the C-ECHO"))
        << echo.out;
    send = Tool({"send"});
    EXPECT_EQ(send.exitCode, 0) << send.out << send.err;
    // The summary counts one stored and none waiting, and names the folder.
    EXPECT_TRUE(Has(send.out, "1 stored, 0 waiting in " + OutboxFolder())) << send.out;
    EXPECT_TRUE(Outbox().empty());
    const std::vector<QJsonObject> instances = StoredInstances(orthanc);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0]["PatientID"].toString().toStdString(), "KILLED");
}

TEST_F(TessariNetworkRun, AnImageThatCannotBeQueuedIsSentFromTheOutputFolder)
{
    OrthancServer orthanc;
    ASSERT_TRUE(orthanc.Start()) << orthanc.Log();
    SetNode(orthanc.DicomPort());
    std::filesystem::create_directories(home_ + "BACKUP");
    // A plain file takes the outbox's place, so queueing fails. The run must still send image.dcm
    // directly from the output folder.
    WriteText(home_ + "BACKUP/outbox", "not a folder");
    ExpectSuccess(Run({}));
    EXPECT_TRUE(Has(Log(), "ERR: can't queue " + Output("image.dcm"))) << Log();
    EXPECT_TRUE(Has(Log(), "INFO: stored ")) << Log();
    EXPECT_EQ(Json(orthanc.Get("/instances")).array().size(), 1);
}

TEST_F(TessariNetworkRun, KordexDicomAnswersItsCommandLine)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* out;
        const char* err;
    };
    // Exit codes as tested: 0 for success or help, 2 for command-line errors, 3 for unusable
    // settings. The send and echo tests above add 1 for a node that fails.
    const Case cases[] = {
        {{"--help"}, 0, "usage: kordex-dicom send", ""},
        {{"list", "--version"}, 0, "kordex-dicom 1.", ""},
        {{}, 2, "", "a command is missing"},
        {{"sned"}, 2, "", "unknown command sned"},
        {{"send", "now"}, 2, "", "unexpected argument now"},
        {{"send"}, 3, "", "StoreHost names no storage node"},
        {{"echo"}, 3, "", "StoreHost names no storage node"},
        {{"list"}, 0, "0 file(s) wait in ", ""},
    };
    WriteSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(" ").toStdString());
        const ToolResult result = Tool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_TRUE(Has(result.out, c.out)) << result.out;
        EXPECT_TRUE(Has(result.err, c.err)) << result.err;
    }
    Set("DICOM Network", "StoreHost", network_test::kLoopback);
    // Both StorePort and StoreAETitle are unusable here. The reported problem is the missing
    // title, with exit code 3.
    Set("DICOM Network", "StorePort", "none");
    WriteSettings();
    const ToolResult wrong = Tool({"send"});
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_TRUE(Has(wrong.err, "StoreAETitle is missing")) << wrong.err;
}

}  // namespace
