#include "platform/linux/terminal_linux.h"
