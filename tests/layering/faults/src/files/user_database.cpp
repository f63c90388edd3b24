#include <pwd.h>
