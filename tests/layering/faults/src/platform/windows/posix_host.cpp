#include "platform/posix/host_errors_posix.h"
