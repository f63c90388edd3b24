#include "platform/linux/display_linux.h"
