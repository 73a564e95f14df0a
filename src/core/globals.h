// Library-wide state that outlives one command.
#pragma once

#include <cstdint>

extern int32_t ethernetInUse;   // 1 while the socket link is open
extern uint32_t g_RecLo;        // record expected in a Direct reply, low byte
extern uint32_t g_RecHi;        // and high byte
extern int32_t g_bLabelErase;   // set by label_er, cleared by labelw
