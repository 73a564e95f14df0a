/*
 * Defines the words shared across the library; all start at zero.
 */
#include "core/globals.h"

int32_t ethernetInUse = 0;
uint32_t g_RecLo = 0;
uint32_t g_RecHi = 0;
int32_t g_bLabelErase = 0;
