#pragma once

#include <array>
#include <cstdint>

class CEntity;

// The pick buffer the 3-D view fills before a pick is dispatched: words 0 to 3
// the click's y and x and the view's height and width (pixels, y from the
// top), word 4 the click flags, then the OpenGL selection buffer.  Each
// selection record is a name count n, the minimum and maximum depth and n
// names: 0, document, molecule, class word low and high, entity, part.
constexpr int kPickBufferWords = 32768;
constexpr int kPickHeaderWords = 5;
using PickBuffer = std::array<uint32_t, kPickBufferWords>;

// Click flags (word 4).
constexpr uint32_t kClickLeft = 0x1;
constexpr uint32_t kClickRight = 0x2;
constexpr uint32_t kClickShift = 0x4;
constexpr uint32_t kClickControl = 0x8;
constexpr uint32_t kClickMiddle = 0x10;
constexpr uint32_t kClickAlt = 0x20;
constexpr uint32_t kClickDelete = 0x100;
constexpr uint32_t kClickForceAdd = 0x200;

// What the hit test reports: the buffer's words 0 to 3, a 0, then names 0 to
// 7 of the chosen record (word 6 the document, 7 the molecule, 8 and 9 the
// class word, 10 the entity, 11 the part).
constexpr int kHitRecordWords = 13;
constexpr int kHitEntityWord = 10;
using HitRecord = std::array<uint32_t, kHitRecordWords>;

// The word offset of the nearest record (least minimum depth, the first one
// on a tie) whose class names meet the mask (lo, hi), or -1.  The hit record
// holds the header words and, on a hit, the record's names.  A negative hit
// count (the selection buffer overflowed) means the buffer is full.  Records
// with fewer than five names carry no class and are skipped; the walk never
// reads beyond the buffer whatever the name counts say.
int FindNearestHit(const PickBuffer& buffer, int hitCount, uint32_t lo, uint32_t hi,
                   HitRecord& hit);
// The word offset of record `index` (0-based), filling the hit record as
// above; -1 with only the header words for an index outside the records.
int HitRecordAt(const PickBuffer& buffer, int hitCount, int index, HitRecord& hit);
// The live entity named by a hit record (word 10), or null.
CEntity* HitEntity(const HitRecord& hit);
