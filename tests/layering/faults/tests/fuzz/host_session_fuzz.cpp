#include "platform/linux/session_linux.h"
