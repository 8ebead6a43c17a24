// kordex-dicom: the DICOM network of the captures from the command line --
// sends the outbox to the storage node, checks the node with a C-ECHO and
// lists what waits.
//
//   kordex-dicom send
//   kordex-dicom echo
//   kordex-dicom list
//   kordex-dicom --help | --version
//
// It works with the same settings file as Tessari: $KORDEX_INI, else
// "kordex.ini" beside libkordex.so as Tessari finds it (the program's
// directory, or "../lib" beside it) or in that directory's parent; the node
// is its [DICOM Network], the outbox "<HomeDir>/BACKUP/outbox/". The library
// itself is not loaded.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "library/kordex_api.h"
#include "network/outbox.h"
#include "network/storage_node.h"
#include "network/store_client.h"
#include "output/output_names.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/program_arguments.h"
#include "platform/text.h"

#ifndef KORDEX_TOOLS_VERSION
#error "KORDEX_TOOLS_VERSION (the project's four-part version) must be defined by the build"
#endif

namespace {

constexpr const char* kProgram = "kordex-dicom";

// Exit status.
constexpr int kExitDone = 0;     // sent everything / the node answered / listed
constexpr int kExitWaiting = 1;  // files still wait, or the node did not answer
constexpr int kExitUsage = 2;    // wrong arguments; nothing was done
constexpr int kExitNoNode = 3;   // [DICOM Network] names no usable node
constexpr int kExitOutbox = 4;   // the outbox cannot be read

constexpr const char* kSynopsis =
    "usage: kordex-dicom send\n"
    "       kordex-dicom echo\n"
    "       kordex-dicom list\n"
    "       kordex-dicom --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "The DICOM network of Tessari's captures: the storage node of the section\n"
    "[DICOM Network] and the outbox <HomeDir>/BACKUP/outbox/ of the settings file\n"
    "($KORDEX_INI, else kordex.ini beside libkordex.so as Tessari finds it).\n"
    "\n"
    "commands:\n"
    "  send   send the files of the outbox to the node by C-STORE, oldest first; a\n"
    "         file leaves the outbox only when the node confirmed its store\n"
    "  echo   ask the node for a C-ECHO\n"
    "  list   list the files of the outbox, oldest first\n"
    "\n"
    "options:\n"
    "  -h, --help   print this text and exit\n"
    "  --version    print the program's name and version and exit\n"
    "\n"
    "exit status:\n"
    "  0  done: every file stored, the node answered, or the list printed\n"
    "  1  files still wait in the outbox, or the node did not answer\n"
    "  2  wrong arguments; nothing was done\n"
    "  3  [DICOM Network] names no usable node\n"
    "  4  the outbox cannot be read\n";

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\n%s", kProgram, problem.c_str(), kSynopsis);
    return kExitUsage;
}

struct Places {
    std::string settingsFile;
    std::string outbox;
};

// The settings file and the outbox, found as described above.
Places FindPlaces()
{
    const std::string program = platform::ModulePath(reinterpret_cast<const void*>(&FindPlaces));
    const std::string programDir = platform::DirectoryOf(program) + "/";
    std::string library = tessari::KordexLibrary::CandidatePath(programDir);
    if (platform::DirectoryOf(library).empty()) library = program;  // left to the system search
    Places places;
    places.settingsFile = platform::LocateBesideModule(library, "kordex.ini", std::getenv("KORDEX_INI"));
    platform::ProfileFile file(places.settingsFile);
    const kordex::LibrarySettings settings = kordex::LoadSettings(file, platform::DirectoryOf(library) + "/", nullptr);
    places.outbox = tessari::OutboxFolder(tessari::OutputFolder(kordex::HomePath(settings)));
    return places;
}

// The node, or the exit status and its report when there is none.
bool UsableNode(const Places& places, tessari::StorageNode* node, int* status)
{
    platform::ProfileFile file(places.settingsFile);
    const tessari::NodeSettings settings = tessari::ReadNodeSettings(file);
    if (!settings.configured || !settings.problem.empty()) {
        std::fprintf(stderr, "%s: [%s] of %s: %s\n", kProgram, tessari::kNetworkSection, places.settingsFile.c_str(),
                     settings.configured ? settings.problem.c_str() : "StoreHost names no storage node");
        *status = kExitNoNode;
        return false;
    }
    *node = settings.node;
    return true;
}

void PrintLine(const std::string& line)
{
    // Reports go to standard error, what was done to standard output.
    const bool error = line.rfind("ERR: ", 0) == 0;
    std::fprintf(error ? stderr : stdout, "%s\n", line.c_str());
}

int Send(const Places& places)
{
    tessari::StorageNode node;
    int status = kExitDone;
    if (!UsableNode(places, &node, &status)) return status;
    const tessari::Outbox outbox(places.outbox);
    const tessari::SendSummary summary = outbox.SendWaiting(node, PrintLine);
    if (summary.listFailed) return kExitOutbox;
    std::printf("%d stored, %d waiting in %s\n", summary.stored, summary.waiting, outbox.Folder().c_str());
    return summary.waiting == 0 ? kExitDone : kExitWaiting;
}

int Echo(const Places& places)
{
    tessari::StorageNode node;
    int status = kExitDone;
    if (!UsableNode(places, &node, &status)) return status;
    const tessari::TransferResult result = tessari::EchoNode(node);
    PrintLine(result.outcome == tessari::TransferOutcome::Done ? result.text : "ERR: " + result.text);
    return result.outcome == tessari::TransferOutcome::Done ? kExitDone : kExitWaiting;
}

// "<name>  <bytes> bytes  <patient ID>  <patient name>  <SOP instance UID>"
std::string Describe(const std::string& path)
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    std::string line = platform::Format("%s  %llu bytes", platform::FileNameOf(path).c_str(),
                                        static_cast<unsigned long long>(error ? 0 : bytes));
    DcmFileFormat file;
    // Long values (the pixels) stay on the disk.
    const OFCondition status = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 1024);
    if (status.bad()) return line + "  (unreadable: " + status.text() + ")";
    for (const DcmTagKey& tag : {DCM_PatientID, DCM_PatientName, DCM_SOPInstanceUID}) {
        OFString value;
        file.getDataset()->findAndGetOFString(tag, value);
        line += "  " + std::string(value.empty() ? "-" : value.c_str());
    }
    return line;
}

int List(const Places& places)
{
    const tessari::Outbox outbox(places.outbox);
    std::vector<std::string> files;
    std::string error;
    if (!outbox.Waiting(&files, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return kExitOutbox;
    }
    for (const std::string& file : files) std::printf("%s\n", Describe(file).c_str());
    std::printf("%zu file(s) wait in %s\n", files.size(), outbox.Folder().c_str());
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv)
{
    // --help and --version before a "--" win over everything else.
    const std::string usage = std::string(kSynopsis) + kHelp;
    const std::string version = std::string(kProgram) + " " + KORDEX_TOOLS_VERSION + "\n";
    if (platform::AnswerInfoRequest(argc, argv, usage.c_str(), version.c_str())) return kExitDone;
    if (argc < 2) return Usage("a command is missing");
    if (argc > 2) return Usage(platform::Format("unexpected argument %s", argv[2]));
    const std::string command = argv[1];
    if (command != "send" && command != "echo" && command != "list")
        return Usage(platform::Format("unknown command %s", command.c_str()));
    const Places places = FindPlaces();
    if (command == "send") return Send(places);
    if (command == "echo") return Echo(places);
    return List(places);
}
