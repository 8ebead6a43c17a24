// The outbox: DICOM files waiting for the storage node, in
// "<home>/BACKUP/outbox/".
//
// A file enters as a complete copy: written under a hidden temporary name in
// the outbox and renamed when flushed to the disk, so a listed file is never
// half-written (a full disk leaves nothing behind but the error). Names are
// the time of queueing in UTC to the microsecond and the process id
// ("20240131-094501-123456-4711.dcm"), so the name order is the age order.
//
// A send pass takes the waiting files oldest first and removes each one only
// after the node confirmed its store. A file the node refuses stays and the
// pass goes on; when the node cannot be reached (no association, time-out,
// a transfer that broke off) the pass stops, since every further file would
// wait just as long. A process killed during a transfer leaves the file in
// the outbox. One pass at a time works on an outbox: a second process that
// finds it busy leaves the files to the first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "network/storage_node.h"

namespace tessari {

inline constexpr const char* kOutboxFolderName = "outbox";

// One log line ("INFO: ...", "ERR: ...").
using NetworkLog = std::function<void(const std::string& line)>;

struct SendSummary {
    int stored = 0;           // files the node confirmed (and that left the outbox)
    int waiting = 0;          // files still in the outbox afterwards
    bool nodeUnusable = false;// the pass stopped because the node could not be used
    bool busy = false;        // another process was sending the outbox
    bool listFailed = false;  // the outbox could not be read
};

class Outbox {
public:
    // folder: the outbox folder (a trailing "/" is added when missing).
    explicit Outbox(std::string_view folder);

    const std::string& Folder() const { return folder_; }

    // Copies the file at source into the outbox (made when missing). True
    // with *queued (the new file's path); false with *error naming the file,
    // the outbox and the system's reason.
    bool Queue(const std::string& source, std::string* queued, std::string* error) const;

    // The waiting files' paths, oldest first. An outbox that does not exist
    // is empty; one that cannot be read gives false with *error.
    bool Waiting(std::vector<std::string>* files, std::string* error) const;

    // Sends the waiting files (see above), logging one line per file:
    // "INFO: stored <SOP instance> on <node> (<file>)" or "ERR: <file> waits
    // in the outbox: <reason>".
    SendSummary SendWaiting(const StorageNode& node, const NetworkLog& log) const;

private:
    std::string folder_;
};

// The outbox of an output folder (ending in "/").
std::string OutboxFolder(std::string_view outputFolder);

}  // namespace tessari
