#include "common/shell_state.h"

ShellStateRecord ShellState;
