#include "platform/linux/session_calls_linux.h"
