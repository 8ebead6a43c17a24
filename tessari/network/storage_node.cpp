/*
 * Reads the [DICOM Network] keys into a StorageNode and checks them. When StoreHost is empty
 * nothing else is read. Otherwise every key is read and checked, and the first bad key's reason
 * becomes settings.problem. A port or timeout that fails its check keeps the node's default.
 */
#include "network/storage_node.h"

#include <cerrno>
#include <cstdlib>

#include "platform/text.h"

namespace tessari {

namespace {

constexpr std::size_t kAeTitleCapacity = 16;

// Rejects empty titles, titles over 16 characters, control or non-ASCII characters, backslashes,
// and titles of blanks only such as "   ".
bool IsAeTitle(const std::string& title)
{
    if (title.empty() || title.size() > kAeTitleCapacity) return false;
    bool printable = false;
    for (const char c : title) {
        if (c < 0x20 || c > 0x7E || c == '\\') return false;
        printable = printable || c != ' ';
    }
    return printable;
}

// The whole number of text within low..high; false when it is anything else.
bool ParseWhole(const std::string& text, int low, int high, int* value)
{
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    const long number = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || number < low || number > high) return false;
    *value = static_cast<int>(number);
    return true;
}

}  // namespace

NodeSettings ReadNodeSettings(platform::ProfileFile& file)
{
    NodeSettings settings;
    file.SetSection(kNetworkSection);
    auto read = [&file](const char* key, const char* defaultText) {
        return std::string(platform::Trim(file.ReadString(key, defaultText)));
    };
    StorageNode& node = settings.node;
    node.host = read("StoreHost", "");
    settings.configured = !node.host.empty();
    // Without a host the result is not configured and carries no problem text.
    if (!settings.configured) return settings;
    auto refuse = [&settings](const std::string& problem) {
        // Only the first problem is kept, but later keys are still read and checked.
        if (settings.problem.empty()) settings.problem = problem;
    };
    node.calledAeTitle = read("StoreAETitle", "");
    if (node.calledAeTitle.empty())
        refuse("StoreAETitle is missing");
    else if (!IsAeTitle(node.calledAeTitle))
        refuse("StoreAETitle is not an AE title (1 to 16 printable characters, no backslash)");
    node.callingAeTitle = read("CallingAETitle", "KORDEX");
    if (!IsAeTitle(node.callingAeTitle))
        refuse("CallingAETitle is not an AE title (1 to 16 printable characters, no backslash)");
    if (!ParseWhole(read("StorePort", "104"), 1, 65535, &node.port)) refuse("StorePort is not a port 1..65535");
    if (!ParseWhole(read("TimeoutSeconds", "30"), 1, 3600, &node.timeoutSeconds))
        refuse("TimeoutSeconds is not a whole number of seconds 1..3600");
    return settings;
}

std::string Describe(const StorageNode& node)
{
    return platform::Format("%s@%s:%d", node.calledAeTitle.c_str(), node.host.c_str(), node.port);
}

}  // namespace tessari
