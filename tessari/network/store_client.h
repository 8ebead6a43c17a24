// Talking to the storage node with DCMTK's DcmSCU: C-STORE of one DICOM
// file and the C-ECHO check of the node.
//
// Every call opens its own association (the file's SOP class with its
// transfer syntax and the uncompressed ones, or the verification class),
// waits at most the node's time-out for the connection and for every answer,
// and releases the association when done. DCMTK's own messages of the
// association (a rejection's reason, for example) are added to the result
// text instead of being printed. Nothing throws.
#pragma once

#include <string>

#include "network/storage_node.h"

namespace tessari {

enum class TransferOutcome {
    Done,          // the node confirmed (a store with a warning status counts)
    NodeUnusable,  // no association or it broke off: unreachable, refused, timed out;
                   // the same would happen to any other file now
    FileRefused,   // the node refused this file: its SOP class or a failure status
    FileUnreadable // the file cannot be read as DICOM
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::NodeUnusable;
    std::string text;  // what happened, with DCMTK's text on failure
};

// Sends the DICOM file at path by C-STORE.
TransferResult StoreFile(const StorageNode& node, const std::string& path);

// Asks the node for a C-ECHO.
TransferResult EchoNode(const StorageNode& node);

}  // namespace tessari
