#include "support/Huffman.h"

#include <cstring>

#include "support/Memory.h"
#include "support/Assert.h"
#include "zampdf.h"

namespace {

uint32_t LowBits(uint32_t value, int32_t n) { return n >= 32 ? value : value & ((1u << n) - 1); }

// Entries [begin, end) are the codes under one prefix of p bits (the low p bits of their
// reversed codes). Canonical codes that do not over-subscribe the code space are increasing in
// the sorted entry order, so the codes under any prefix form one run of entries, and the first
// of them is the shortest: it sets the width of the prefix's table.
int32_t EndOfPrefix(const HuffmanEntry* entries, int32_t begin, int32_t end, int32_t q) {
    uint32_t key = LowBits(entries[begin].code, q);
    int32_t next = begin + 1;
    while (next < end && LowBits(entries[next].code, q) == key) ++next;
    return next;
}

int32_t CountSlots(const HuffmanEntry* entries, int32_t begin, int32_t end, int32_t p) {
    int32_t width = entries[begin].length - p;
    int32_t q = p + width;
    int32_t total = 1 << width;
    for (int32_t i = begin; i < end;) {
        int32_t next = EndOfPrefix(entries, i, end, q);
        // A code as long as q is a whole code; a longer one (alone or shared) leads further.
        if (entries[i].length != q) total += CountSlots(entries, i, next, q);
        i = next;
    }
    return total;
}

void FillTable(HuffmanTable* table, int32_t begin, int32_t end, int32_t p, int32_t first, int32_t* nextFree) {
    const HuffmanEntry* entries = table->entries;
    HuffmanSlot* slots = table->slots + first;
    int32_t width = entries[begin].length - p;
    int32_t q = p + width;
    for (int32_t k = 0; k < (1 << width); ++k) slots[k] = HuffmanSlot{0, kHuffmanEmptySlot, 0, 0};
    for (int32_t i = begin; i < end;) {
        int32_t next = EndOfPrefix(entries, i, end, q);
        // The bits p..q-1 of a reversed code arrive first-bit-lowest: they index the table
        // directly, which is the input-bit order of its slots.
        HuffmanSlot& slot = slots[LowBits(entries[i].code, q) >> p];
        ZAM_ASSERT(slot.placed == 0);
        if (entries[i].length == q) {
            ZAM_ASSERT(next == i + 1);
            slot = HuffmanSlot{0, static_cast<uint8_t>(q), 1, entries[i].symbol};
        } else {
            int32_t sub = *nextFree;
            int32_t subWidth = entries[i].length - q;
            *nextFree += 1 << subWidth;
            slot = HuffmanSlot{static_cast<uint16_t>(sub), static_cast<uint8_t>(subWidth), 1, 0};
            FillTable(table, i, next, q, sub, nextFree);
        }
        i = next;
    }
}

// One empty slot and a root descriptor of width 0: every lookup reaches the empty slot.
int32_t BuildEmpty(HuffmanTable* table) {
    auto* slots = static_cast<HuffmanSlot*>(MemAlloc(2 * sizeof(HuffmanSlot), kMemZero));
    if (!slots) return ZAMPDF_ERR_MEMORY;
    slots[0] = HuffmanSlot{0, kHuffmanEmptySlot, 0, 0};
    slots[1] = HuffmanSlot{0, 0, 0, 0};
    table->slots = slots;
    table->size = 1;
    return 0;
}

}  // namespace

uint32_t ReverseBits(uint32_t value, int32_t n) {
    if (n <= 0) return 0;
    // All 32 bits reversed by swapping ever larger halves; the low n bits end up on top.
    value = (value >> 1 & 0x55555555u) | (value & 0x55555555u) << 1;
    value = (value >> 2 & 0x33333333u) | (value & 0x33333333u) << 2;
    value = (value >> 4 & 0x0F0F0F0Fu) | (value & 0x0F0F0F0Fu) << 4;
    value = (value >> 8 & 0x00FF00FFu) | (value & 0x00FF00FFu) << 8;
    value = value >> 16 | value << 16;
    return value >> (32 - n);
}

int32_t HuffmanCreate(int32_t symbolCount, HuffmanTable** table) {
    if (symbolCount < 0 || symbolCount > kHuffmanMaxSymbols) return ZAMPDF_ERR_RANGE;
    auto* created = static_cast<HuffmanTable*>(MemAlloc(sizeof(HuffmanTable), kMemZero));
    if (!created) return ZAMPDF_ERR_MEMORY;
    created->entries = static_cast<HuffmanEntry*>(MemAlloc(sizeof(HuffmanEntry) * symbolCount, kMemZero));
    if (!created->entries) {
        MemFree(created);
        return ZAMPDF_ERR_MEMORY;
    }
    created->capacity = symbolCount;
    *table = created;
    return 0;
}

int32_t HuffmanAddCode(HuffmanTable* table, uint32_t symbol, int32_t length) {
    if (!table) return ZAMPDF_ERR_RANGE;
    if (length == 0) return 0;
    if (length < 0 || length > kHuffmanMaxCodeLength || table->count >= table->capacity) return ZAMPDF_ERR_RANGE;
    // The place before the first entry with a greater length, or with the same length and a
    // symbol not smaller, found from the end: codes added in sorted order cost nothing to place.
    HuffmanEntry* entries = table->entries;
    int32_t at = table->count;
    while (at > 0 &&
           (entries[at - 1].length > length || (entries[at - 1].length == length && entries[at - 1].symbol >= symbol)))
        --at;
    std::memmove(entries + at + 1, entries + at, sizeof(HuffmanEntry) * (table->count - at));
    entries[at] = HuffmanEntry{symbol, 0, static_cast<uint8_t>(length)};
    ++table->count;
    return 0;
}

int32_t HuffmanBuild(HuffmanTable* table) {
    if (!table) return ZAMPDF_ERR_RANGE;
    MemFree(table->slots);
    table->slots = nullptr;
    table->size = 0;
    if (table->count == 0) return BuildEmpty(table);

    HuffmanEntry* entries = table->entries;
    int32_t maxLength = entries[table->count - 1].length;
    int32_t lengthCount[kHuffmanMaxCodeLength + 1] = {};
    for (int32_t i = 0; i < table->count; ++i) ++lengthCount[entries[i].length];

    // RFC 1951 3.2.2: the first code of each length. Codes that run past 2^length mean the
    // lengths over-subscribe the code space: no prefix code has them.
    uint32_t nextCode[kHuffmanMaxCodeLength + 2] = {};
    uint32_t code = 0;
    for (int32_t length = 1; length <= maxLength; ++length) {
        if (length > 1) code = (code + static_cast<uint32_t>(lengthCount[length - 1])) << 1;
        nextCode[length] = code;
        if (code + static_cast<uint32_t>(lengthCount[length]) > (1u << length)) return BuildEmpty(table);
    }
    for (int32_t i = 0; i < table->count; ++i)
        entries[i].code = ReverseBits(nextCode[entries[i].length]++, entries[i].length);

    int32_t size = CountSlots(entries, 0, table->count, 0);
    ZAM_ASSERT(size < 0xFFFF);
    auto* slots = static_cast<HuffmanSlot*>(MemAlloc(sizeof(HuffmanSlot) * (size + 1), kMemZero));
    if (!slots) return ZAMPDF_ERR_MEMORY;
    table->slots = slots;
    int32_t nextFree = 1 << entries[0].length;
    FillTable(table, 0, table->count, 0, 0, &nextFree);
    ZAM_ASSERT(nextFree == size);
    slots[size] = HuffmanSlot{0, entries[0].length, 0, 0};
    table->size = size;
    return 0;
}

int32_t HuffmanDecode(const HuffmanTable* table, uint32_t bitBuffer, int32_t validBits, uint32_t* symbol,
                      int32_t* length) {
    if (!table || !table->slots) return -1;
    const HuffmanSlot* slots = table->slots;
    const HuffmanSlot* slot = &slots[table->size];
    int32_t used = 0;
    for (;;) {
        used += slot->bits;
        if (used > validBits) return used;
        uint32_t index = slot->base + LowBits(bitBuffer, slot->bits);
        bitBuffer >>= slot->bits;
        slot = &slots[index];
        if (slot->base != 0) continue;
        if (slot->bits == kHuffmanEmptySlot) return -1;
        *symbol = slot->symbol;
        *length = slot->bits;
        return 0;
    }
}

void HuffmanFree(HuffmanTable** table) {
    if (!table || !*table) return;
    MemFree((*table)->entries);
    MemFree((*table)->slots);
    MemFree(*table);
    *table = nullptr;
}

namespace {

void ExpandTable(const HuffmanTable* table, const HuffmanSlot& link, int32_t used, uint32_t prefix, int32_t bits,
                 uint32_t* lookup) {
    int32_t q = used + link.bits;
    if (q > bits) return;   // these values stay 0: their codes need more than `bits` bits
    for (uint32_t k = 0; k < (1u << link.bits); ++k) {
        const HuffmanSlot& slot = table->slots[link.base + k];
        uint32_t value = prefix | (k << used);
        if (slot.base != 0) {
            ExpandTable(table, slot, q, value, bits, lookup);
        } else if (slot.bits != kHuffmanEmptySlot) {
            uint32_t leaf = (static_cast<uint32_t>(slot.bits) << 16) | slot.symbol;
            for (uint32_t i = value; i < (1u << bits); i += 1u << q) lookup[i] = leaf;
        }
    }
}

}  // namespace

void HuffmanExpandLookup(const HuffmanTable* table, int32_t bits, uint32_t* lookup) {
    ZAM_ASSERT(bits >= 0 && bits <= kHuffmanMaxCodeLength);
    std::memset(lookup, 0, sizeof(uint32_t) << bits);
    if (!table || !table->slots) return;
    ExpandTable(table, table->slots[table->size], 0, 0, bits, lookup);
}
