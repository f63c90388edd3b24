#include "comparison/comparison_run.h"
