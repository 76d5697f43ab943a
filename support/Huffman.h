// Huffman code tables for deflate (RFC 1951): canonical codes from (symbol, code length) pairs
// and a nested lookup table read least significant bit first. Each table level is exactly as
// wide as the shortest code below it, so no slot is ever replicated.
#pragma once

#include <cstdint>

struct HuffmanEntry {
    uint32_t symbol;
    uint32_t code;   // after HuffmanBuild: the canonical code with its length bits reversed
    uint8_t length;
};

// A lookup slot. Leaf: base 0, bits = the code length, symbol. Link: base = first slot of the
// sub-table, bits = the number of input bits indexing it. Empty: base 0, bits 255.
struct HuffmanSlot {
    uint16_t base;
    uint8_t bits;
    uint8_t placed;
    uint32_t symbol;
};

struct HuffmanTable {
    int32_t count;           // entries added
    int32_t capacity;        // entries the entry array holds
    HuffmanEntry* entries;   // sorted by length, then symbol; only non-zero lengths
    HuffmanSlot* slots;      // size + 1 slots once built; slots[size] describes the root table
    int32_t size;
};

enum : int32_t {
    kHuffmanMaxCodeLength = 15,
    kHuffmanMaxSymbols = 1024,   // keeps every slot index inside the 16-bit base field
    kHuffmanEmptySlot = 255
};

// A table for symbolCount entries: 0; ZAMPDF_ERR_MEMORY with nothing allocated and *table left as
// it was; ZAMPDF_ERR_RANGE for a count outside 0..kHuffmanMaxSymbols.
int32_t HuffmanCreate(int32_t symbolCount, HuffmanTable** table);

// 0; a length of 0 is ignored; ZAMPDF_ERR_RANGE without a table, when the table is full, or for a
// length above 15.
int32_t HuffmanAddCode(HuffmanTable* table, uint32_t symbol, int32_t length);

// Assigns the canonical codes and builds the lookup slots: 0, or ZAMPDF_ERR_MEMORY when the slots
// cannot be allocated (the table stays unbuilt and decodes nothing). An alphabet without codes, and
// an over-subscribed one (RFC 1951 leaves it undefined), build into a table whose every code is
// invalid. An incomplete alphabet leaves the unused prefixes as empty slots.
int32_t HuffmanBuild(HuffmanTable* table);

// Decodes one symbol from bitBuffer (next bit in bit 0) holding validBits bits: 0 with the symbol
// and its code length (nothing is removed from the buffer: the caller drops length bits); a
// positive number of bits needed when validBits is too few; -1 for an invalid code.
int32_t HuffmanDecode(const HuffmanTable* table, uint32_t bitBuffer, int32_t validBits, uint32_t* symbol,
                      int32_t* length);

// Releases the table and sets the pointer to null; a null table is accepted.
void HuffmanFree(HuffmanTable** table);

// The low n bits of value in reverse order (0 for n = 0); n at most 32.
uint32_t ReverseBits(uint32_t value, int32_t n);

// For a fast decoder: resolves every value of the next `bits` input bits (bits <= 15) against the
// built table. lookup[i] gets (length << 16 | symbol) when the bits i decode to a symbol whose
// code is at most `bits` long, and 0 when more bits are needed or the code is invalid (the caller
// then decodes with HuffmanDecode). lookup holds 1 << bits values; symbols must be below 65536.
void HuffmanExpandLookup(const HuffmanTable* table, int32_t bits, uint32_t* lookup);
