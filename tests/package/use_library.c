// SPDX-License-Identifier: GPL-3.0-or-later
/* A program of someone else's that links libhidvarnok through pkg-config:
 * finds the thermometers and reads the first one. */
#include <hidvarnok_device.h>

#include <stdio.h>

int main(void)
{
    const int32_t count = EMyDetectDevice(NULL);
    printf("%d thermometer(s)\n", (int)count);
    if (count < 1)
        return 1;
    EMySetCurrentDev(0);
    const double t = EMyReadTemp(true);
    printf("%.2f C\n", t);
    /* 888 and 999: command not sent, reply not read. */
    return t == 888.0 || t == 999.0 ? 1 : 0;
}
