#pragma once

// Containers built by hand for the molecule-container tests: the directory
// arithmetic here is the test's own, independent of the reader and writer.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct CQmolTestSection
{
    const char* m_key;
    const char* m_begin;
    const char* m_end;
};

inline const std::vector<CQmolTestSection>& QmolTestSections()
{
    static const std::vector<CQmolTestSection> sections = {
        {"INPUT=", "BEGININPUT", "ENDINPUT"},
        {"ARCHIVE=", "BEGINARCHIVE", "ENDARCHIVE"},
        {"PROPARC=", "BEGINPROPARC", "ENDPROPARC"},
        {"PROPIN=", "BEGINPROPIN", "ENDPROPIN"},
        {"MOLSTATE=", "BEGINMOLSTATE", "ENDMOLSTATE"},
        {"VIBSTATE=", "BEGINVIBSTATE", "ENDVIBSTATE"},
        {"OUTPUT=", "BEGINOUTPUT", "ENDOUTPUT"},
        {"CELLS=", "BEGINCELLS", "ENDCELLS"},
        {"ISOD=", "BEGINISODATA", "ENDISODATA"},
        {"ISOE=", "BEGINISOENTITY", "ENDISOENTITY"},
        {"RETCODE=", "BEGINRETCODE", "ENDRETCODE"},
        {"VOUT=", "BEGINVOUTPUT", "ENDVOUTPUT"},
    };
    return sections;
}

// The directory entries as text ("KEY=offset~length~" for each key given).
inline std::string
QmolDirectory(const std::vector<std::pair<std::string, std::pair<long, long>>>& entries)
{
    std::string text;
    for (const auto& [key, place] : entries)
        text += key + std::to_string(place.first) + "~" + std::to_string(place.second) + "~";
    text.resize(255, ' ');
    return text + "\n";
}

// A container with the given section contents (by index, in that order in
// the file, each content ending with its own line end).
inline std::string MakeQmol(const std::vector<std::pair<int, std::string>>& contents)
{
    const auto& sections = QmolTestSections();
    std::map<int, std::pair<long, long>> places;
    std::string body;
    long offset = 256;
    for (const auto& [index, content] : contents) {
        const std::string framed =
            std::string(sections[index].m_begin) + "\n" + content + sections[index].m_end + "\n";
        places[index] = {offset, static_cast<long>(framed.size())};
        offset += static_cast<long>(framed.size());
        body += framed;
    }
    std::vector<std::pair<std::string, std::pair<long, long>>> entries;
    for (size_t i = 0; i < sections.size(); ++i) {
        const auto found = places.find(static_cast<int>(i));
        entries.push_back(
            {sections[i].m_key, found == places.end() ? std::make_pair(0L, 0L) : found->second});
    }
    return QmolDirectory(entries) + body;
}

// The smallest INPUT section: keyword line, title, charge line, one carbon.
inline std::string MinimalInput()
{
    return " OPT\nTitle\n0 1\n 6   0.000000000   0.000000000   0.000000000\nENDCART\n";
}
