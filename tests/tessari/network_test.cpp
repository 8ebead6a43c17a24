// The DICOM network on its own: the [DICOM Network] settings, the outbox
// (complete copies, age order, a full disk) and the transfers against
// loopback nodes that store, refuse or never answer.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "network/outbox.h"
#include "network/storage_node.h"
#include "network/store_client.h"
#include "network_peers.h"
#include "output/dicom_image.h"
#include "support/temp_dir.h"

namespace tessari {
namespace {

using network_test::SilentListener;
using network_test::StoreScp;

// A substring test, so that message checks hold on a stable part of the text rather than on its
// full wording.
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A small valid image file of the intra-oral class.
std::string WriteTestImage(const test_support::TempDir& dir, const std::string& name)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. A failed write still marks the test as failed, and the caller gets the path anyway.
    // The pixel data alone is 16*16*2 = 512 bytes.
    const std::vector<std::int16_t> image(16 * 16, 500);
    DicomImageInfo info;
    info.toothIndex = 11;
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteDicomImage(path, image.data(), 16, 16, info, nullptr));
    return path;
}

// Only the port, the called AE title and the timeout vary between tests. The host is always
// loopback and the calling title is fixed.
StorageNode Node(int port, const std::string& aeTitle = "TESTSCP", int timeout = 5)
{
    StorageNode node;
    node.calledAeTitle = aeTitle;
    node.host = network_test::kLoopback;
    node.port = port;
    node.callingAeTitle = "KORDEXTEST";
    node.timeoutSeconds = timeout;
    return node;
}

// Each case is the body of the [DICOM Network] section. ReadNodeSettings must say whether a node
// is configured, name the faulty key in its problem text, and default the port.
TEST(NodeSettings, KeysAreCheckedAndDefaulted)
{
    struct Case {
        const char* section;
        bool configured;
        const char* problem;  // part of it; "" none
        int port;
    };
    // From the table: configured is true exactly when StoreHost is given, and an AE title alone is
    // neither configured nor a problem. A missing StorePort gives 104. An over-long title, a
    // backslash, a blank calling title, port 0, port 70000, a port with trailing letters and
    // timeout 0 each give a problem naming the key.
    const Case cases[] = {
        {"", false, "", 104},
        {"StoreAETitle=PACS\n", false, "", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PACS\n", true, "", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PACS\nStorePort=4242\nTimeoutSeconds=5\n", true, "", 4242},
        {"StoreHost=127.0.0.1\n", true, "StoreAETitle is missing", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=THIS-TITLE-IS-TOO-LONG\n", true, "StoreAETitle is not an AE title", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PA\\CS\n", true, "StoreAETitle is not an AE title", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PACS\nCallingAETitle=\\   \n", true, "CallingAETitle", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PACS\nStorePort=0\n", true, "StorePort", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PACS\nStorePort=70000\n", true, "StorePort", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PACS\nStorePort=42x\n", true, "StorePort", 104},
        {"StoreHost=127.0.0.1\nStoreAETitle=PACS\nTimeoutSeconds=0\n", true, "TimeoutSeconds", 104},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The file is rewritten and a fresh ProfileFile is opened for each case, so no case sees
        // the keys of the one before.
        test_support::WriteText(dir.File("kordex.ini"), std::string("[DICOM Network]\n") + c.section);
        platform::ProfileFile file(dir.File("kordex.ini"));
        const NodeSettings settings = ReadNodeSettings(file);
        EXPECT_EQ(settings.configured, c.configured);
        if (*c.problem == '\0') {
            EXPECT_EQ(settings.problem, "");
        } else {
            EXPECT_TRUE(Has(settings.problem, c.problem)) << settings.problem;
        }
        // The port is compared only for accepted sections, since the cases claim nothing about the
        // port left behind by a refused one.
        if (settings.problem.empty()) {
            EXPECT_EQ(settings.node.port, c.port);
        }
    }
}

// Queue's copies must come back from Waiting in the order Queue handed out their paths, and each
// copy must equal the source byte for byte.
TEST(Outbox, QueuesCompleteCopiesInTheOrderOfTheirArrival)
{
    test_support::TempDir dir;
    const std::string image = WriteTestImage(dir, "image.dcm");
    const Outbox outbox(dir.File("BACKUP/outbox"));
    std::vector<std::string> files;
    std::string error;
    ASSERT_TRUE(outbox.Waiting(&files, &error)) << "an outbox never made is empty";
    EXPECT_TRUE(files.empty());
    std::vector<std::string> queued(3);
    // Each Queue call writes its copy's path into the next slot, so queued records the arrival
    // order that Waiting must reproduce.
    for (std::string& path : queued) ASSERT_TRUE(outbox.Queue(image, &path, &error)) << error;
    ASSERT_TRUE(outbox.Waiting(&files, &error)) << error;
    EXPECT_EQ(files, queued);
    for (const std::string& path : files)
        EXPECT_EQ(test_support::ReadText(path), test_support::ReadText(image));
    // Only the queued files are there: no temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox.Folder()), {}), 3);
}

TEST(Outbox, AFileThatCannotBeCopiedWhollyIsNotQueued)
{
    test_support::TempDir dir;
    const std::string image = WriteTestImage(dir, "image.dcm");
    const Outbox outbox(dir.File("outbox"));
    std::string error;
    // A full disk: in a child whose files may not grow beyond 512 bytes.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Once RLIMIT_FSIZE is exceeded, the kernel sends SIGXFSZ, which by default ends the
        // process. Ignoring it makes the write fail with EFBIG instead, whose text is File too
        // large.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{512, 512};
        // 512 bytes is no more than the pixel data alone, so with the header added the copy cannot
        // finish.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string queued, reason;
        const bool ok = outbox.Queue(image, &queued, &reason);
        // The child reports only through its exit status: 0 when Queue failed with a reason naming
        // the source and the system error. _exit skips the atexit handlers and gtest state copied
        // by fork.
        _exit(!ok && Has(reason, "can't queue " + image) && Has(reason, "File too large") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the queueing did not fail as it should";
    std::vector<std::string> files;
    // Back in the parent, with no limit in force: neither a queued file nor a partial one may be
    // left, and the folder count of 0 covers both.
    ASSERT_TRUE(outbox.Waiting(&files, &error));
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox.Folder()), {}), 0) << "a temporary file was left";

    // An outbox that is a file, and a source that is missing.
    test_support::WriteText(dir.File("blocked"), "not a folder");
    // The outbox path is a plain file. Queue fails, and Waiting fails with a reason, unlike the
    // empty success for a folder that was never made.
    const Outbox blocked(dir.File("blocked"));
    std::string queued;
    EXPECT_FALSE(blocked.Queue(image, &queued, &error));
    EXPECT_TRUE(Has(error, "can't queue")) << error;
    std::vector<std::string> none;
    EXPECT_FALSE(blocked.Waiting(&none, &error));
    EXPECT_TRUE(Has(error, "not a folder")) << error;
    // A missing source fails on the real outbox, and the system's error text reaches the reason.
    EXPECT_FALSE(outbox.Queue(dir.File("missing.dcm"), &queued, &error));
    EXPECT_TRUE(Has(error, "No such file")) << error;
}

// The refusing nodes: storescp that refuses every association, and one
// whose profile accepts CT images only.
constexpr const char* kCtOnlyProfile =
    "[[TransferSyntaxes]]\n[Uncompressed]\nTransferSyntax1 = LittleEndianExplicit\n"
    "TransferSyntax2 = LittleEndianImplicit\n"
    "[[PresentationContexts]]\n[CtOnly]\nPresentationContext1 = CTImageStorage\\Uncompressed\n"
    "[[Profiles]]\n[Default]\nPresentationContexts = CtOnly\n";

// Each kind of failure maps to its TransferOutcome. No listener, a rejected association and a peer
// that never answers make the node unusable. A refused presentation context refuses only this
// file.
TEST(StoreClient, EachFailureHasItsOutcomeAndDcmtksText)
{
    test_support::TempDir dir;
    const std::string image = WriteTestImage(dir, "image.dcm");
    test_support::WriteText(dir.File("ct-only.cfg"), kCtOnlyProfile);
    const SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    StoreScp refusing({"--refuse"});
    StoreScp ctOnly({"--config-file", dir.File("ct-only.cfg"), "Default"});
    // Both storescp processes must be up before the cases run. Otherwise the refusal cases would
    // see a refused connection instead of their own outcome.
    ASSERT_TRUE(refusing.Ready() && ctOnly.Ready());
    struct Case {
        const char* name;
        StorageNode node;
        TransferOutcome outcome;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"nothing listens", Node(network_test::FreePort()), TransferOutcome::NodeUnusable,
         {"no association with TESTSCP@127.0.0.1:", "Connection refused"}},
        {"association refused", Node(refusing.Port()), TransferOutcome::NodeUnusable,
         {"Association Rejected", "Rejected Permanent"}},
        {"SOP class refused", Node(ctOnly.Port()), TransferOutcome::FileRefused,
         {"refused the SOP class 1.2.840.10008.5.1.4.1.1.1.3"}},
        {"never answers", Node(silent.Port(), "TESTSCP", 1), TransferOutcome::NodeUnusable, {"timeout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransferResult result = StoreFile(c.node, image);
        EXPECT_EQ(result.outcome, c.outcome) << result.text;
        for (const std::string& text : c.texts) EXPECT_TRUE(Has(result.text, text)) << result.text;
        // The echo is checked only for unusable nodes. The node that refuses just the SOP class is
        // not echoed.
        if (c.outcome == TransferOutcome::NodeUnusable) {
            const TransferResult echo = EchoNode(c.node);
            EXPECT_EQ(echo.outcome, TransferOutcome::NodeUnusable) << echo.text;
        }
    }
    // This node would reject the association, yet the expected outcome is FileUnreadable, so the
    // unreadable file decides the outcome.
    const TransferResult unreadable = StoreFile(Node(refusing.Port()), dir.File("missing.dcm"));
    EXPECT_EQ(unreadable.outcome, TransferOutcome::FileUnreadable) << unreadable.text;
}

TEST(StoreClient, ANodeThatAcceptsStoresAndAnswersTheEcho)
{
    test_support::TempDir dir;
    const std::string image = WriteTestImage(dir, "image.dcm");
    StoreScp node;
    ASSERT_TRUE(node.Ready());
    const TransferResult echo = EchoNode(Node(node.Port()));
    EXPECT_EQ(echo.outcome, TransferOutcome::Done) << echo.text;
    // The echo text is matched whole: called AE title, host, port and the words after them.
    EXPECT_EQ(echo.text, "TESTSCP@127.0.0.1:" + std::to_string(node.Port()) + " answered the C-ECHO");
    const TransferResult store = StoreFile(Node(node.Port()), image);
    EXPECT_EQ(store.outcome, TransferOutcome::Done) << store.text << node.Log();
    EXPECT_TRUE(Has(store.text, "stored ")) << store.text;
    // Exactly one entry in the node's received folder shows the store arrived once.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(node.Received().Path()), {}), 1);
}

// SendWaiting walks the waiting files and deletes only those the node stored. The summary and the
// log lines show why the others stay.
TEST(Outbox, ASendPassRemovesOnlyWhatTheNodeConfirmed)
{
    test_support::TempDir dir;
    const std::string image = WriteTestImage(dir, "image.dcm");
    const Outbox outbox(dir.File("outbox"));
    std::string queued, error;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(outbox.Queue(image, &queued, &error)) << error;
    std::vector<std::string> lines;
    const NetworkLog log = [&lines](const std::string& line) { lines.push_back(line); };
    std::vector<std::string> files;

    // Nothing listens: the pass stops at the first file, both wait.
    SendSummary summary = outbox.SendWaiting(Node(network_test::FreePort()), log);
    EXPECT_TRUE(summary.nodeUnusable);
    EXPECT_EQ(summary.stored, 0);
    EXPECT_EQ(summary.waiting, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Has(lines[0], "ERR: " + outbox.Folder())) << lines[0];
    EXPECT_TRUE(Has(lines[0], "waits in the outbox: no association")) << lines[0];

    // A node that refuses the class: every file is tried, every file stays.
    test_support::WriteText(dir.File("ct-only.cfg"), kCtOnlyProfile);
    StoreScp ctOnly({"--config-file", dir.File("ct-only.cfg"), "Default"});
    ASSERT_TRUE(ctOnly.Ready());
    lines.clear();
    // A class refusal concerns only the file, so the pass goes on. That gives one line per file,
    // nothing removed and nodeUnusable false.
    summary = outbox.SendWaiting(Node(ctOnly.Port()), log);
    EXPECT_FALSE(summary.nodeUnusable);
    EXPECT_EQ(summary.waiting, 2);
    EXPECT_EQ(lines.size(), 2u);
    ASSERT_TRUE(outbox.Waiting(&files, &error));
    EXPECT_EQ(files.size(), 2u);

    // A node that stores: both go, oldest first, and the outbox is empty.
    StoreScp node;
    ASSERT_TRUE(node.Ready());
    // before keeps the age order of the waiting files, so stored line i can be matched to the file
    // sent in position i.
    const std::vector<std::string> before = files;
    lines.clear();
    summary = outbox.SendWaiting(Node(node.Port()), log);
    EXPECT_EQ(summary.stored, 2);
    EXPECT_EQ(summary.waiting, 0);
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // rfind from position 0 is a prefix test: the line must begin with INFO: stored.
        EXPECT_EQ(lines[i].rfind("INFO: stored ", 0), 0u) << lines[i];
        EXPECT_TRUE(Has(lines[i], " on TESTSCP@127.0.0.1:" + std::to_string(node.Port()) + " (" + before[i] + ")"))
            << lines[i];
    }
    ASSERT_TRUE(outbox.Waiting(&files, &error));
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace tessari
