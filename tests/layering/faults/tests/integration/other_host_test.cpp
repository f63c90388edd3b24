#include "platform/windows/host_files_windows.h"
