#include "platform/linux/host_linux.h"
