#include "app/command_state.h"

#include "app/commands.h"

namespace app {

std::map<int, bool> ComputeCommandStates(const CommandInputs& in) {
    const bool hasRows = in.rowCount > 0;
    const bool focused = in.focusedRow >= 0 && in.focusedRow < in.rowCount;
    std::map<int, bool> s;
    // Files may be added at any time: rows added while a batch runs are
    // converted in the same batch.
    s[ID_FILE_ADD] = true;
    s[ID_FILE_PASTE] = in.clipboardHasFiles;
    s[ID_FILE_DELETE] = hasRows;
    s[ID_FILE_CLEARALL] = hasRows;
    s[ID_FILE_MOVEUP] = focused && in.focusedRow > 0;
    s[ID_FILE_MOVEDOWN] = focused && in.focusedRow < in.rowCount - 1;
    s[ID_CONVERT_PAUSE] = in.converting;
    if (in.busy) {
        s[ID_CONVERT_START] = false;
        s[ID_CONVERT_CANCEL] = true;
        for (int id : {ID_FILE_MOVEUP, ID_FILE_MOVEDOWN, ID_FILE_DELETE, ID_FILE_CLEARALL})
            s[id] = false;
    } else {
        s[ID_CONVERT_CANCEL] = false;
        s[ID_CONVERT_START] = hasRows;
    }
    return s;
}

}  // namespace app
