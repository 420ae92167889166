// SPDX-License-Identifier: LGPL-2.1-or-later
/* HID_Varnok device library: finds the USB thermometers (vendor 0x1130,
 * product 0x660C), keeps them in a table of 32 slots and exchanges commands
 * with the current one. Also built as the shared library libhidvarnok.so.
 * Single-threaded: call it from one thread only. */
#ifndef HIDVARNOK_DEVICE_H
#define HIDVARNOK_DEVICE_H

#include <stdbool.h>
#include <stdint.h>

#if defined(HIDVARNOK_BUILDING_MODULE)
#define HIDVARNOK_API __attribute__((visibility("default")))
#else
#define HIDVARNOK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the table and fills it with the thermometers present; returns how
 * many. They occupy slots 0 to count - 1. window is unused on Linux. */
HIDVARNOK_API int32_t EMyDetectDevice(void* window);
/* Closes the lowest slot in use; returns the count after closing. */
HIDVARNOK_API int32_t EMyCloseDevice(void);
/* Makes a slot current, without any check; returns index. */
HIDVARNOK_API int32_t EMySetCurrentDev(int32_t index);

/* Raw transfers on the current device: a transfer header, then the payload. */
HIDVARNOK_API bool EMyWriteHid(const uint8_t* buffer, uint8_t reportByte, int32_t length);
HIDVARNOK_API bool EMyReadHid(uint8_t* buffer, uint8_t reportByte, int32_t length);

/* Commands. EMyReadTemp returns degrees Celsius, or 888.0 (command not
 * sent), 999.0 (reply not read), 777.0 (reply bytes 0 and 1 both zero; the
 * shared library gives 0.0 instead). */
HIDVARNOK_API bool EMyInitConfig(bool flag);
HIDVARNOK_API bool EMyReadEP(uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5);
HIDVARNOK_API double EMyReadTemp(bool flag);
HIDVARNOK_API bool EMyWriteEP(const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, const uint8_t* p4,
                              const uint8_t* p5);
HIDVARNOK_API bool EMyWriteTempText(bool flag);

#ifdef __cplusplus
}
#endif

#endif
