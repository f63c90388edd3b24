#include "platform/linux/code_set_linux.h"
