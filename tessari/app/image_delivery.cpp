/*
 * Sends DICOM images to the storage node through an outbox folder derived from the output folder.
 * SendEarlierFiles starts a thread that sends the files already waiting there. Deliver first joins
 * that thread, then queues the new image and sends the whole outbox; when the image cannot be
 * queued, it stores it directly instead. With a settings problem, images are only queued and
 * nothing is sent.
 */
#include "app/image_delivery.h"

#include <system_error>
#include <vector>

#include "network/store_client.h"
#include "platform/text.h"

namespace tessari {

ImageDelivery::ImageDelivery(const std::string& outputFolder, NodeSettings settings, NetworkLog log)
    : outbox_(OutboxFolder(outputFolder)), settings_(std::move(settings)), log_(std::move(log))
{
    if (settings_.configured && !settings_.problem.empty())
        log_(platform::Format("ERR: [%s] %s: nothing is sent to the storage node", kNetworkSection,
                              settings_.problem.c_str()));
}

ImageDelivery::~ImageDelivery()
{
    // The thread captures this, so joining here keeps it from outliving the outbox, settings and
    // log it uses.
    Wait();
}

void ImageDelivery::SendEarlierFiles()
{
    // A joinable thread means a pass was already started; assigning a new std::thread over it
    // would call std::terminate.
    if (!settings_.configured || !settings_.problem.empty() || earlier_.joinable()) return;
    std::vector<std::string> files;
    std::string error;
    if (!outbox_.Waiting(&files, &error)) {
        log_("ERR: " + error);
        return;
    }
    if (files.empty()) return;
    log_(platform::Format("INFO: %zu file(s) wait in the outbox %s: sending them to %s", files.size(),
                          outbox_.Folder().c_str(), Describe(settings_.node).c_str()));
    auto pass = [this] { outbox_.SendWaiting(settings_.node, log_); };
    try {
        earlier_ = std::thread(pass);
    } catch (const std::system_error& e) {
        // Without a thread, the pass runs here and blocks until it ends.
        log_(std::string("WRN: no thread for the outbox (") + e.what() + "): it is sent before the capture");
        pass();
    }
}

void ImageDelivery::Wait()
{
    if (earlier_.joinable()) earlier_.join();
}

void ImageDelivery::Deliver(const std::string& dicomPath)
{
    // Joining first keeps the earlier pass and this send from working on the outbox at the same
    // time.
    Wait();
    if (!settings_.configured) return;
    std::string queued, error;
    const bool inOutbox = outbox_.Queue(dicomPath, &queued, &error);
    if (!inOutbox) log_("ERR: " + error);
    if (!settings_.problem.empty()) {
        if (inOutbox) log_("INFO: " + dicomPath + " waits in the outbox as " + queued);
        return;
    }
    if (inOutbox) {
        outbox_.SendWaiting(settings_.node, log_);
        return;
    }
    // The image is not in the outbox, so this single direct store is its only attempt.
    const TransferResult result = StoreFile(settings_.node, dicomPath);
    if (result.outcome == TransferOutcome::Done)
        log_("INFO: " + result.text + " (" + dicomPath + ")");
    else
        log_("ERR: " + dicomPath + " was neither queued nor stored: " + result.text);
}

}  // namespace tessari
