#pragma once

#include <cstdint>
#include <vector>

class CCFD;

// One feature point of a pharmacophore, whatever entity it came from.
struct CCFDRecord
{
    CCFDRecord(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
               double secondValue, int32_t alignState, int32_t similarityState);

    uint32_t m_kind = 0;
    double m_position[3] = {0, 0, 0};
    double m_radius = 0;
    double m_secondValue = 0;
    int32_t m_attribute = 0;
    int32_t m_alignState = 5;
    int32_t m_similarityState = 5;
};

// The flat form of a molecule's pharmacophore: built, read by index, dropped.
// Getters answer 0 for an index outside 0..Count-1.
class CCFDList
{
public:
    void Add(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
             double secondValue, int32_t alignState, int32_t similarityState);
    void AddFromCFD(const CCFD& feature);
    void Clear() { m_records.clear(); }

    int Count() const { return static_cast<int>(m_records.size()); }
    uint32_t GetKind(int i) const;
    // Copies record i's position; 1, or 0 out of range.
    int GetPosition(int i, double xyz[3]) const;

private:
    const CCFDRecord* Record(int i) const;

    std::vector<CCFDRecord> m_records;
};
