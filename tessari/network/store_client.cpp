/*
 * Talks to the DICOM storage node through DCMTK's DcmSCU: StoreFile sends one file with a C-STORE
 * and EchoNode checks the node with a C-ECHO. Each returns a TransferResult whose outcome tells a
 * file that can't be read or that the node refuses apart from a node that can't be used, and
 * SendWaiting uses that to go on or stop. DCMTK's network log is routed once to
 * CollectingAppender. A MessageScope points the thread-local collector at its own vector for one
 * call, and With appends the collected lines to the result text.
 */
#include "network/store_client.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <mutex>
#include <vector>

#include "platform/text.h"

namespace tessari {

namespace {

// Matched by CollectingAppender as a prefix of a log message.
constexpr const char* kRejected = "Association Rejected";

// DCMTK's network messages of the running call, collected on its thread.
thread_local std::vector<std::string>* tCollected = nullptr;

class CollectingAppender : public dcmtk::log4cplus::Appender {
public:
    // destructorImpl is the log4cplus appender's own shutdown, called from the derived destructor;
    // close has nothing of its own to release.
    ~CollectingAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override
    {
        // Messages that arrive outside a MessageScope, or on a thread without one, are dropped.
        if (!tCollected) return;
        // DcmSCU tells a rejection's reason in a debug message only.
        const std::string message = event.getMessage().c_str();
        // rfind from position 0 tests whether the message starts with kRejected; this test is the
        // only way a debug message gets through.
        if (event.getLogLevel() >= dcmtk::log4cplus::WARN_LOG_LEVEL || message.rfind(kRejected, 0) == 0)
            tCollected->push_back(message);
    }
};

// Routes the messages of DCMTK's network module to the collector instead of
// standard error (only warnings, errors and the reason of a rejection are
// kept); other modules keep their output.
void RouteNetworkMessages()
{
    static std::once_flag once;
    // call_once adds the appender just once per process, however many calls or threads use it. The
    // DEBUG level lets the rejection message reach append, and turning off additivity keeps dcmnet
    // messages away from the parent loggers' output.
    std::call_once(once, [] {
        dcmtk::log4cplus::Logger logger = dcmtk::log4cplus::Logger::getInstance("dcmtk.dcmnet");
        logger.setLogLevel(dcmtk::log4cplus::DEBUG_LOG_LEVEL);
        logger.setAdditivity(false);
        logger.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new CollectingAppender));
    });
}

// Collects DCMTK's network messages while it lives.
class MessageScope {
public:
    MessageScope()
    {
        RouteNetworkMessages();
        tCollected = &messages_;
    }
    // Clearing the pointer when the scope ends makes later network messages be dropped instead of
    // written into a destroyed vector.
    ~MessageScope() { tCollected = nullptr; }
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

    // text, then DCMTK's messages, each line once, joined by "; ".
    std::string With(std::string text) const
    {
        // Each message is split into lines that are trimmed and skipped when empty, equal to text,
        // ending in ':' or already seen. With text "T" and the messages "a\nb" and "b", the result
        // is "T; a; b".
        std::vector<std::string> seen;
        for (const std::string& message : messages_) {
            std::size_t begin = 0;
            // The <= lets the text after the last newline be read, and a trailing newline only
            // yields an empty line that is skipped.
            while (begin <= message.size()) {
                std::size_t end = message.find('\n', begin);
                if (end == std::string::npos) end = message.size();
                const std::string line(platform::Trim(std::string_view(message).substr(begin, end - begin)));
                begin = end + 1;
                if (line.empty() || line == text || line.back() == ':') continue;
                bool again = false;
                for (const std::string& s : seen) again = again || s == line;
                if (again) continue;
                seen.push_back(line);
                text += "; " + line;
            }
        }
        return text;
    }

private:
    std::vector<std::string> messages_;
};

TransferResult Result(TransferOutcome outcome, std::string text)
{
    return TransferResult{outcome, std::move(text)};
}

void Configure(DcmSCU& scu, const StorageNode& node)
{
    // One timeout serves the connection, the association exchange and each DIMSE answer;
    // DIMSE_NONBLOCKING makes DcmSCU apply the DIMSE timeout. ReadNodeSettings accepts only ports
    // 1..65535, which fit Uint16.
    scu.setAETitle(node.callingAeTitle.c_str());
    scu.setPeerAETitle(node.calledAeTitle.c_str());
    scu.setPeerHostName(node.host.c_str());
    scu.setPeerPort(static_cast<Uint16>(node.port));
    scu.setConnectionTimeout(node.timeoutSeconds);
    scu.setACSETimeout(static_cast<Uint32>(node.timeoutSeconds));
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    scu.setDIMSETimeout(static_cast<Uint32>(node.timeoutSeconds));
}

// Opens the association; a failure's text names the node.
OFCondition Associate(DcmSCU& scu, const StorageNode& node, const MessageScope& messages, std::string* text)
{
    // initNetwork must come before negotiateAssociation, and a failure of either carries the
    // node's description and the collected messages.
    OFCondition status = scu.initNetwork();
    if (status.good()) status = scu.negotiateAssociation();
    if (status.bad())
        *text = messages.With(platform::Format("no association with %s: %s", Describe(node).c_str(), status.text()));
    return status;
}

}  // namespace

TransferResult StoreFile(const StorageNode& node, const std::string& path)
{
    MessageScope messages;
    DcmFileFormat file;
    OFCondition status = file.loadFile(path.c_str());
    DcmDataset* dataset = file.getDataset();
    OFString sopClass, sopInstance;
    if (status.good()) status = dataset->findAndGetOFString(DCM_SOPClassUID, sopClass);
    if (status.good()) status = dataset->findAndGetOFString(DCM_SOPInstanceUID, sopInstance);
    // An unreadable file, or one without a SOP class or instance UID, ends here as FileUnreadable
    // before any network use.
    if (status.bad())
        return Result(TransferOutcome::FileUnreadable, messages.With(platform::Format("%s: %s", path.c_str(), status.text())));
    const std::string fileSyntax = DcmXfer(dataset->getOriginalXfer()).getXferID();

    DcmSCU scu;
    Configure(scu, node);
    // The data go as stored, or converted to an uncompressed syntax the
    // node prefers.
    scu.setDatasetConversionMode(OFTrue);
    // The proposed syntaxes are the file's own first, then explicit and implicit little endian
    // without repeating it. A file in explicit little endian proposes explicit, then implicit.
    OFList<OFString> syntaxes;
    syntaxes.push_back(fileSyntax.c_str());
    for (const char* uncompressed : {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax})
        if (fileSyntax != uncompressed) syntaxes.push_back(uncompressed);
    scu.addPresentationContext(sopClass, syntaxes);

    std::string text;
    status = Associate(scu, node, messages, &text);
    // The node answered but accepted no context for the class, so the file is refused rather than
    // the node, and a send pass goes on with the next file.
    if (status == NET_EC_NoAcceptablePresentationContexts)
        return Result(TransferOutcome::FileRefused,
                      messages.With(platform::Format("%s refused the SOP class %s: %s", Describe(node).c_str(),
                                                     sopClass.c_str(), status.text())));
    if (status.bad()) return Result(TransferOutcome::NodeUnusable, text);
    // 0 means the negotiation left no context for the class with the file's syntax, and the
    // association is then released in good order.
    const T_ASC_PresentationContextID context = scu.findAnyPresentationContextID(sopClass, fileSyntax.c_str());
    if (context == 0) {
        scu.releaseAssociation();
        return Result(TransferOutcome::FileRefused,
                      messages.With(platform::Format("%s refused the SOP class %s", Describe(node).c_str(), sopClass.c_str())));
    }
    Uint16 response = 0;
    // An empty OFFilename makes DcmSCU send the dataset already loaded in memory.
    status = scu.sendSTORERequest(context, OFFilename(), dataset, response);
    if (status.bad()) {
        // A broken transfer aborts rather than releases and counts as an unusable node, which
        // stops the send pass.
        scu.abortAssociation();
        return Result(TransferOutcome::NodeUnusable,
                      messages.With(platform::Format("C-STORE to %s broke off: %s", Describe(node).c_str(), status.text())));
    }
    scu.releaseAssociation();
    // Warning statuses count as stored. The status prints as four lowercase hex digits with
    // DCMTK's text for it.
    if (response != STATUS_Success && !DICOM_WARNING_STATUS(response))
        return Result(TransferOutcome::FileRefused,
                      messages.With(platform::Format("%s refused %s: status 0x%04x (%s)", Describe(node).c_str(),
                                                     sopInstance.c_str(), response, DU_cstoreStatusString(response))));
    std::string done = platform::Format("stored %s on %s", sopInstance.c_str(), Describe(node).c_str());
    if (response != STATUS_Success)
        done += platform::Format(" with warning 0x%04x (%s)", response, DU_cstoreStatusString(response));
    return Result(TransferOutcome::Done, done);
}

// Proposes only the verification class in implicit little endian; every failure is NodeUnusable,
// since no file is involved.
TransferResult EchoNode(const StorageNode& node)
{
    MessageScope messages;
    DcmSCU scu;
    Configure(scu, node);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    scu.addPresentationContext(UID_VerificationSOPClass, syntaxes);
    std::string text;
    OFCondition status = Associate(scu, node, messages, &text);
    if (status.bad()) return Result(TransferOutcome::NodeUnusable, text);
    // Presentation context ID 0 leaves the choice of context to DcmSCU.
    status = scu.sendECHORequest(0);
    if (status.bad()) {
        scu.abortAssociation();
        return Result(TransferOutcome::NodeUnusable,
                      messages.With(platform::Format("C-ECHO to %s failed: %s", Describe(node).c_str(), status.text())));
    }
    scu.releaseAssociation();
    return Result(TransferOutcome::Done, platform::Format("%s answered the C-ECHO", Describe(node).c_str()));
}

}  // namespace tessari
