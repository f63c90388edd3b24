#include "unit/files/files_test_support.h"
