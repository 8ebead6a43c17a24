// The capture's way to the storage node of [DICOM Network].
//
// At the start of a run the files that wait in the outbox from earlier runs
// are sent on a thread of their own, beside the capture, so a node that is
// slow to answer never delays the radiograph. After a successful run the new
// DICOM image is copied into the outbox and the outbox is sent, oldest
// first; the image leaves it only when the node confirmed the store. An
// image that cannot be queued (a full disk) is sent from the output folder
// once. Nothing of it changes the run's result: the outcome is logged
// ("INFO: stored ... on ...", or "ERR: " with the reason and DCMTK's text).
// Without a node nothing is queued or sent; with a node whose settings are
// wrong the image is queued and nothing is sent, so it goes once they are
// mended (kordex-dicom send, or the next run).
#pragma once

#include <string>
#include <thread>

#include "network/outbox.h"
#include "network/storage_node.h"

namespace tessari {

class ImageDelivery {
public:
    // outputFolder ends in "/"; log must accept lines from another thread.
    ImageDelivery(const std::string& outputFolder, NodeSettings settings, NetworkLog log);
    ~ImageDelivery();  // waits for the pass of the earlier files
    ImageDelivery(const ImageDelivery&) = delete;
    ImageDelivery& operator=(const ImageDelivery&) = delete;

    // Starts sending the files of earlier runs (nothing without a usable node
    // or without waiting files).
    void SendEarlierFiles();

    // Queues the image at dicomPath and sends the outbox, after the pass of
    // the earlier files has ended.
    void Deliver(const std::string& dicomPath);

    // Waits for the pass of the earlier files.
    void Wait();

private:
    Outbox outbox_;
    NodeSettings settings_;
    NetworkLog log_;
    std::thread earlier_;
};

}  // namespace tessari
