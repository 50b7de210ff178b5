// Which commands are available, from the list, the clipboard and the busy
// flag. Recomputed whenever one of them changes.
#pragma once

#include <map>

namespace app {

struct CommandInputs {
    int rowCount = 0;
    int focusedRow = -1;          // -1: no row has the focus
    bool clipboardHasFiles = false;
    bool busy = false;
    bool converting = false;      // a batch runs (not a copy after it)
};

// Enabled flag of every command that can be disabled; commands missing from
// the map are always enabled.
std::map<int, bool> ComputeCommandStates(const CommandInputs& in);

}  // namespace app
