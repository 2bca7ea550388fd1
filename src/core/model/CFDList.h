#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CCFD;

// One feature point of a pharmacophore, whatever entity it came from.
struct CCFDRecord
{
    CCFDRecord(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
               double secondValue, int32_t alignState, int32_t similarityState);

    // The feature sphere, its type text and its highlight rings, inside the
    // owning entity's selection names.
    void Draw(uint32_t highlight, uint32_t displayLo, uint32_t displayHi, bool picked) const;

    uint32_t m_kind = 0;
    double m_position[3] = {0, 0, 0};
    double m_radius = 0;
    double m_secondValue = 0;
    int32_t m_attribute = 0;
    int32_t m_alignState = 5;
    int32_t m_similarityState = 5;
};

// The flat form of a molecule's pharmacophore: built, read by index, dropped.
// Getters answer 0 (or "") for an index outside 0..Count-1 and setters then
// do nothing.
class CCFDList
{
public:
    void Add(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
             double secondValue, int32_t alignState, int32_t similarityState);
    void AddFromCFD(const CCFD& feature);
    // Removes the records; the counter stays.
    void Clear() { m_records.clear(); }
    int IncrementCounter() { return ++m_counter; }
    void ResetCounter() { m_counter = 0; }

    int Count() const { return static_cast<int>(m_records.size()); }
    uint32_t GetKind(int i) const;
    void SetKind(int i, uint32_t kind);
    // Copies record i's position; 1, or 0 out of range.
    int GetPosition(int i, double xyz[3]) const;
    double GetRadius(int i) const;
    double GetSecondReal(int i) const;
    int32_t GetAttribute(int i) const;
    int32_t GetAlignMark(int i) const;
    int32_t GetSimilarityMark(int i) const;
    // Selector 0 the align mark, 1 the similarity mark.
    int32_t GetMark(int i, int selector) const;
    void SetAlignMark(int i, int32_t value);
    std::string GetTypeText(int i) const;
    void DrawRecord(int i, uint32_t highlight, uint32_t displayLo, uint32_t displayHi,
                    bool picked) const;

    bool HasAlignMarks() const;
    // Records of exactly this kind; those of similarity mark 4 don't count.
    int CountExactKind(uint32_t kind) const;
    // Records sharing a bit with the mask, the kind bit left out; those of
    // similarity mark 4 don't count.
    int CountMatchingKind(uint32_t mask) const;
    // The first run of consecutive records of exactly this kind: its first
    // and last index, and its length (0, and both indices 0, when none).
    int FindKindRange(uint32_t kind, int* pFirst, int* pLast) const;
    int CollectKinds(std::set<int>& kinds) const;
    int CollectAttributes(std::set<int>& attributes) const;
    // Whether this list offers at least as many features of each class as
    // the template asks for; the keyword of the first class short in `text`.
    bool CheckCoverage(const CCFDList& templateList, std::string& text) const;
    // Drops the lone-pair and empty-ring records lying inside a record of
    // the other list.
    void PruneNear(const CCFDList& other);
    // Ordered by x, ties by y, ties by z.
    void SortByPosition();
    void SortByKind();
    // One line per record; a path that cannot be opened writes nothing.
    void WriteFile(const std::string& path) const;

private:
    const CCFDRecord* Record(int i) const;
    CCFDRecord* Record(int i);

    std::vector<CCFDRecord> m_records;
    int m_counter = 0;
};
