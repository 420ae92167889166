// SPDX-License-Identifier: GPL-3.0-or-later
// The output contract is an interface; this unit gives its signals a home.
#include "Output.h"
