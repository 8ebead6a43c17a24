// The DICOM storage node (the clinic's PACS) that captures are sent to: the
// section [DICOM Network] of the library's settings file.
//
//   key             meaning (default)
//   StoreAETitle    the node's application entity title (required)
//   StoreHost       its host name or address; empty or missing: no node
//   StorePort       its DICOM port, 1..65535 (104)
//   CallingAETitle  our own application entity title (KORDEX)
//   TimeoutSeconds  how long to wait for the connection and for every answer
//                   of the node, 1..3600 (30)
//
// An AE title is 1 to 16 characters of printable ASCII other than a
// backslash, not only blanks. The keys are only read, never written back.
#pragma once

#include <string>

#include "platform/profile_file.h"

namespace tessari {

inline constexpr const char* kNetworkSection = "DICOM Network";

struct StorageNode {
    std::string calledAeTitle;
    std::string host;
    int port = 104;
    std::string callingAeTitle = "KORDEX";
    int timeoutSeconds = 30;
};

struct NodeSettings {
    bool configured = false;  // StoreHost names a node
    StorageNode node;
    std::string problem;      // the first key that is wrong and why; empty when usable
};

// Reads [DICOM Network] of file (the file's current section changes).
NodeSettings ReadNodeSettings(platform::ProfileFile& file);

// "AE@host:port", the node as the log names it.
std::string Describe(const StorageNode& node);

}  // namespace tessari
