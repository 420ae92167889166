// SPDX-License-Identifier: GPL-3.0-or-later
// The application's icon: a thermometer, drawn so that no image file is needed.
#pragma once

#include <QIcon>

QIcon AppIcon();
