// The serial console's command history in the settings file.
#include "acquisition/serial_command_history.h"

#include <algorithm>

#include "platform/text.h"

namespace kordex {
namespace {

// Selects the history section for the lifetime of the object and then
// returns the accessor to the section it was on.
class HistorySection {
public:
    // The previous section is captured before switching, so the destructor can restore it.
    explicit HistorySection(platform::ProfileFile& profile) : profile_(profile), previous_(profile.Section())
    {
        profile_.SetSection(kSerialHistorySection);
    }
    ~HistorySection() { profile_.SetSection(previous_); }
    HistorySection(const HistorySection&) = delete;
    HistorySection& operator=(const HistorySection&) = delete;

private:
    platform::ProfileFile& profile_;
    std::string previous_;
};

std::string EntryKey(std::size_t index)
{
    return platform::Format("s%d", static_cast<int>(index));
}

}  // namespace

void LoadSerialHistory(platform::ProfileFile& profile, std::vector<std::string>& list)
{
    HistorySection section(profile);
    list.clear();
    // A missing or negative N counts as zero, and a larger N is capped, so N=20 reads only s0 to
    // s10.
    const int stored = profile.ReadInt("N", 0);
    const std::size_t count = std::min<std::size_t>(stored > 0 ? static_cast<std::size_t>(stored) : 0,
                                                    kSerialHistoryMaxEntries);
    for (std::size_t i = 0; i < count; ++i) {
        std::string entry = profile.ReadString(EntryKey(i), "");
        // Skipped empty entries leave no gap: later entries move up in the list.
        if (!entry.empty()) list.push_back(std::move(entry));
    }
}

void UseSerialCommand(std::vector<std::string>& list, std::string_view command)
{
    if (command.empty()) return;
    const auto found = std::find(list.begin(), list.end(), command);
    if (found != list.end()) {
        // rotate brings the found entry to the front and shifts the ones before it down, so
        // [a,b,c] with c gives [c,a,b] at unchanged size.
        std::rotate(list.begin(), found, found + 1);
        return;
    }
    while (list.size() > kSerialHistoryMaxEntries - 1) list.pop_back();
    list.insert(list.begin(), std::string(command));
}

void SaveSerialHistory(platform::ProfileFile& profile, std::vector<std::string>& list)
{
    HistorySection section(profile);
    profile.WriteInt("N", static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) profile.WriteString(EntryKey(i), list[i]);
    // The list is empty after saving, so further use needs a new load.
    list.clear();
}

}  // namespace kordex
