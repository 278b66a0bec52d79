#include "math/r3d/records.h"
