// The serial console's command history: the commands an engineer typed,
// most recent first, kept in section [temp serial commands] of the settings
// file between sessions ("N" = the number of entries, "s0", "s1", ... = the
// entries).
//
// The history is a plain list of strings; the window that offers it (a combo
// box) loads it when it opens, records every command sent through it and
// saves it when it closes.
//
// A list holds at most 11 entries: loading reads at most that many, and
// recording a new command into a full list first drops the oldest one.
//
// The functions run in the caller's thread on the caller's accessor and list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_file.h"

namespace kordex {

inline constexpr const char* kSerialHistorySection = "temp serial commands";
inline constexpr std::size_t kSerialHistoryMaxEntries = 11;

// Fills list (emptied first) from "N" and the entries s0 to s(N-1) of the
// history section, at most kSerialHistoryMaxEntries of them; empty entries
// are skipped. The accessor's current section is kept.
void LoadSerialHistory(platform::ProfileFile& profile, std::vector<std::string>& list);

// Puts command at the top of list: moved there when the list holds it, else
// inserted, after dropping the last entry when the list already holds more
// than kSerialHistoryMaxEntries - 1. An empty command is not recorded (a
// load would skip it anyway).
void UseSerialCommand(std::vector<std::string>& list, std::string_view command);

// Writes "N" and every entry as "s%d", then empties list. The accessor's
// current section is kept. Write failures of the settings file are ignored,
// as everywhere in the library.
void SaveSerialHistory(platform::ProfileFile& profile, std::vector<std::string>& list);

}  // namespace kordex
