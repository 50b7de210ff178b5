// Command numbers shared by menu items, buttons and keys.
#pragma once

namespace app {

inline constexpr int ID_FILE_ADD = 1010;
inline constexpr int ID_FILE_PASTE = 1011;
inline constexpr int ID_FILE_MOVEUP = 1012;
inline constexpr int ID_FILE_MOVEDOWN = 1013;
inline constexpr int ID_FILE_DELETE = 1014;
inline constexpr int ID_FILE_CLEARALL = 32781;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_CONVERT_START = 1015;
inline constexpr int ID_CONVERT_CANCEL = 1016;
inline constexpr int ID_CONVERT_OPTIONS = 1017;
inline constexpr int ID_CONVERT_PAUSE = 1019;  // Pause and resume the running file
inline constexpr int ID_HELP_CONTENTS = 32786;
inline constexpr int ID_HELP_WEBSITE = 32787;
inline constexpr int ID_HELP_ABOUT = 1018;
inline constexpr int ID_MENU_POPUP = 1021;
inline constexpr int ID_BROWSE_OUTPUT = 1045;
inline constexpr int SC_CLOSE = 0xF060;
inline constexpr int SC_MINIMIZE = 0xF020;

}  // namespace app
