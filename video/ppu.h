// The picture unit's registers at $2000-$2007, the sprite-memory copy of
// $4014, and the 16 KB video address space behind them.
#pragma once

#include <cstdint>

#include "core/machine.h"

// The control register, $2000.
constexpr uint8_t CtrlStep32 = 0x04; // $2007 steps the address by 32, not 1
constexpr uint8_t CtrlSpriteTable = 0x08;
constexpr uint8_t CtrlBackgroundTable = 0x10;
constexpr uint8_t CtrlTallSprites = 0x20;
constexpr uint8_t CtrlNmi = 0x80;
// The mask register, $2001.
constexpr uint8_t MaskLeftBackground = 0x02;
constexpr uint8_t MaskLeftSprites = 0x04;
constexpr uint8_t MaskBackground = 0x08;
constexpr uint8_t MaskSprites = 0x10;
// The columns at the left edge that the two left-edge bits show or hide.
constexpr int LeftColumns = 8;
// The status register, $2002.
constexpr uint8_t StatusWrittenBits = 0x1F; // the low bits keep the last byte written to any register
constexpr uint8_t StatusSprite0 = 0x40;
constexpr uint8_t StatusVblank = 0x80;
// The video address and scroll (`vram_addr`, `temp_addr`): fine Y in bits
// 12-14, the nametable in bits 10-11, coarse Y in bits 5-9, coarse X in bits
// 0-4.
constexpr uint16_t ScrollMask = 0x7FFF;
constexpr uint16_t ScrollCoarseX = 0x001F;
constexpr uint16_t ScrollNametables = 0x0C00;
constexpr uint16_t ScrollHorizontalBits = 0x041F; // coarse X and the horizontal nametable bit
constexpr uint16_t ScrollVerticalBits = 0x7BE0;   // fine Y, coarse Y and the vertical nametable bit

uint8_t vram_read(uint32_t address, bool buffered);
void vram_write(uint32_t address, uint8_t value);
uint8_t ppu_read_register(uint32_t n);
void ppu_write_register(uint32_t n, uint8_t value);
void sprite_dma(uint8_t page);

// Cell of `nametable_ram` behind a video address in $2000-$3EFF. Inline
// because the background renderer fetches a nametable byte for every tile.
inline uint32_t ppu_nametable_index(uint32_t address) {
    if (machine.mirroring) return address & 0x7FF;
    return (address & 0x3FF) | ((address >> 1) & 0x400);
}
