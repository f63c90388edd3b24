#include "screen/cell_grid.h"
