#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileHandle;
class CStream;

// One hit of a similarity search: which document and entry matched, how well,
// under which superposition, in which conformer and whether mirrored.
class CMatch
{
public:
    double m_score = 0.0;
    double m_secondScore = 0.0;
    double m_transform[16] = {}; // 4x4, as the similarity library returns it
    int32_t m_count = 0;
    double m_thirdValue = 0.0;
    int32_t m_status = 0;
    std::string m_message;
    int32_t m_rankKey = 0;
    uint32_t m_conformer = 0; // all ones: no index, the coordinates apply
    uint32_t m_mirrored = 0;
    int32_t m_reserved = 0;
    std::vector<double> m_coordinates; // used instead of the conformer when not empty
    std::string m_source;              // document or molecule the match was taken from
    std::string m_entry;               // name of the matched molecule there
    std::vector<std::string> m_firstLabels;
    std::vector<std::string> m_secondLabels;
};

// The similarity matches of a molecule, kept in its stream "MatchList".
class CMatchList
{
public:
    static constexpr uint32_t kStartId = 0xBD000390;
    static constexpr int kNotFound = 6;
    static constexpr uint32_t kMatchId = 0xBD000371;
    static constexpr uint32_t kEndId = 0xBD0002A0;

    // Appends a copy.
    void Add(const CMatch& match);
    void Clear();
    // Takes the first element equal to pMatch out of the list and hands it to the
    // caller; null when it is not in the list.
    std::unique_ptr<CMatch> Remove(const CMatch* pMatch);

    size_t Count() const { return m_matches.size(); }
    CMatch* GetAt(size_t index) const { return m_matches.at(index).get(); }

    // Replaces the list by the matches of a record stream.  False when a record
    // header is damaged; the matches read before it are kept.
    [[nodiscard]] bool Read(CStream& in);
    // Writes nothing for an empty list.
    [[nodiscard]] bool Write(CStream& out) const;
    // Writes the stream "MatchList" of the molecule's storage, or removes it when
    // the list is empty.
    [[nodiscard]] bool Save(CFileHandle& storage) const;

    // Keys: 0 source, 2 score, 3 count, 4 second score, 5 rank key; Sort puts the
    // source ascending and the numbers descending, SortReversed the opposite.
    // Any other key leaves the order unchanged.
    void Sort(int key);
    void SortReversed(int key);

    // The first match whose source and entry equal the names, ignoring case; null when none.
    const CMatch* Find(const std::string& source, const std::string& entry) const;
    // The score of that match: 0 with the value set to the number, or 6 with the value
    // cleared when none matches.  The value is anything with SetNumber(double) and Clear(),
    // such as a calculator value.
    template <class TValue>
    int GetScore(const std::string& source, const std::string& entry, TValue& value) const
    {
        const CMatch* pMatch = Find(source, entry);
        if (!pMatch) {
            value.Clear();
            return kNotFound;
        }
        value.SetNumber(pMatch->m_score);
        return 0;
    }

    // Exchanges the names a and b (compared ignoring case) in every first-label list.
    void SwapLabels(const std::string& a, const std::string& b);

private:
    void SortBy(int key, bool reversed);

    // Every molecule holds a list, most of them empty: an empty vector takes
    // no heap room, where a deque takes about 600 bytes at once (a molecule
    // read from a file of thousands would fault them in fresh).  The matches
    // themselves live apart, so a growth moves only their pointers.
    std::vector<std::unique_ptr<CMatch>> m_matches;
};
