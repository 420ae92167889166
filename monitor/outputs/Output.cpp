// The output contract is an interface; this unit gives its signals a home.
#include "Output.h"
