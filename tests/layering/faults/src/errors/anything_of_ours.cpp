#include "strings/strings.h"
