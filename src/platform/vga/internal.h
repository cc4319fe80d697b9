// What the VGA's chip blocks share among themselves and nobody else needs.
#pragma once

#include <cstdint>

#include "platform/hooks.h"
#include "platform/vga/vga.h"

// One access into the tests' I/O log, with the Map Mask in force.
void LogIo(EIoKind kind, uint32_t address, uint32_t value, uint32_t count = 0);

// Chip blocks' power-on and BIOS programming.
void ResetDac();
void ResetMemory();
void ResetRegistersToText();  // the registers and palette of text mode, without a mode set
void UpdateWriteMask();       // after the Map Mask or Memory Mode changed
uint8_t ReadDacData();
void WriteDacData(uint8_t value);
uint8_t ReadInputStatus1();
