#include "common/shell_state.h"

// The shell's handles: the module, the main window and its command bar.
ShellStateRecord g_shellState;
