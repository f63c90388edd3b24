#include "screen/terminal_renderer.h"
