#pragma once

#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

// Cuts a text file of many molecules into its records before any reader sees
// one, so that a record its reader refuses costs that record alone: an SD
// record ends with its line starting "$$$$", a MOL2 molecule starts at a line
// starting "@<TRIPOS>MOLECULE" (lines before the first belong to it).  It
// keeps, by record, what was left out and why, for one message.
class CTextRecordReader
{
public:
    enum class Kind
    {
        Sd,
        Mol2
    };

    enum class Outcome
    {
        Read,    // the reader took the record
        Refused, // the reader refused it: it is noted and passed over
        End      // nothing but blank lines is left
    };

    CTextRecordReader(CStream& stream, Kind kind) : m_stream(stream), m_kind(kind) {}

    // The one reading step of every caller: the next record goes to
    // read(record stream, messages), which answers whether it took it; its
    // messages are noted under the record (Keep), or its refusal (Refuse).
    template <class TRead> Outcome ReadNext(TRead read)
    {
        if (!Next(m_record))
            return Outcome::End;
        CMsgStack problems;
        if (!read(m_record, problems)) {
            Refuse(problems);
            return Outcome::Refused;
        }
        Keep(problems);
        return Outcome::Read;
    }

    // The next record's lines in `record`, opened afresh as a memory stream
    // and read from its start.  A line holding a NUL byte is cut there, and
    // the cut is noted.  False when nothing but blank lines is left.
    [[nodiscard]] bool Next(CStream& record);
    // The number of the record Next gave last, from 1.
    int Number() const { return m_number; }
    // Its title: an SD record's first line, a MOL2 molecule's name line.
    const std::string& Title() const { return m_title; }

    // The record Next gave last was not read: the reader's first failure (else
    // its first message) is noted as the reason.
    void Refuse(const CMsgStack& messages);
    // The record was read: the reader's messages are noted under it.
    void Keep(const CMsgStack& messages);
    int Refused() const { return m_refused; }

    // Empty when every record was read without a word; else one line per
    // note, record by record: what was left out and why.  The line numbers
    // a reader gave within its record become lines of the file.
    std::string Report() const;

private:
    bool NextLine(std::string& line);
    bool StartsRecord(const std::string& line) const;
    void Note(const std::string& text, int32_t recordLine);

    CStream& m_stream;
    Kind m_kind;
    CStream m_record;
    std::string m_pending; // a MOL2 molecule line read ahead
    bool m_hasPending = false;
    bool m_ended = false;
    std::vector<char> m_buffer;
    std::size_t m_bufferPos = 0;
    int32_t m_lineNumber = 0; // lines of the file taken so far
    int32_t m_firstLine = 0;  // the file line of the current record's first line
    int m_number = 0;
    int m_refused = 0;
    std::string m_title;
    std::vector<int32_t> m_cutLines; // lines of the current record cut at a NUL
    std::vector<std::string> m_notes;
};
