// Reads SMILES lines (stdin, or the file named as the only argument) and
// prints one JSON object per line with what the program makes of each: the
// formula, the aromatic atoms, the 3-D placement as a V2000 molfile block and
// the written texts.  The cross-check script compares these with an
// established toolkit; the tool itself judges nothing.
#include "core/formats/Molfile.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Carbon, then hydrogen, then the rest alphabetically; without carbon every
// symbol alphabetically.  Dummy atoms are not counted.
std::string HillFormula(const CFragment& fragment)
{
    std::map<std::string, int> counts;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element > 0)
            ++counts[g_colorTable.ElementSymbol(pAtom->m_element)];
    std::string formula;
    auto take = [&counts, &formula](const std::string& symbol) {
        const auto it = counts.find(symbol);
        if (it == counts.end())
            return;
        formula += symbol + (it->second > 1 ? std::to_string(it->second) : "");
        counts.erase(it);
    };
    if (counts.count("C")) {
        take("C");
        take("H");
    }
    while (!counts.empty())
        take(counts.begin()->first);
    return formula;
}

// Atoms on a ring of aromatic bonds: an aromatic bond counts when its ends
// stay joined by other aromatic bonds, so the aromatic N-O bonds of a nitro
// group (a tree) do not.
int CountAromaticAtoms(const CFragment& fragment)
{
    std::map<const CCenter*, std::vector<const CLink*>> aromatic;
    for (const auto& pLink : fragment.m_links)
        if (pLink->m_bondType == CLink::kAromatic && pLink->AtomA() && pLink->AtomB()) {
            aromatic[pLink->AtomA()].push_back(pLink.get());
            aromatic[pLink->AtomB()].push_back(pLink.get());
        }
    std::set<const CCenter*> counted;
    for (const auto& pLink : fragment.m_links) {
        if (pLink->m_bondType != CLink::kAromatic || !pLink->AtomA() || !pLink->AtomB())
            continue;
        std::set<const CCenter*> seen = {pLink->AtomA()};
        std::vector<const CCenter*> stack = {pLink->AtomA()};
        bool joined = false;
        while (!stack.empty() && !joined) {
            const CCenter* pAtom = stack.back();
            stack.pop_back();
            for (const CLink* pNext : aromatic[pAtom]) {
                const CCenter* pOther = pNext->OtherAtom(pAtom);
                if (pNext == pLink.get() || !seen.insert(pOther).second)
                    continue;
                joined = joined || pOther == pLink->AtomB();
                stack.push_back(pOther);
            }
        }
        if (joined) {
            counted.insert(pLink->AtomA());
            counted.insert(pLink->AtomB());
        }
    }
    return static_cast<int>(counted.size());
}

std::string MolBlock(CFragment& fragment)
{
    CStream stream;
    if (!stream.OpenMemory())
        return std::string();
    stream.SetLineEnd(1);
    CMolfile writer;
    if (!writer.Write(stream, fragment, "smiles"))
        return std::string();
    return MemoryBytes(stream);
}

std::string CheckLine(const std::string& text)
{
    CFragment fragment;
    CSmilesReader reader;
    const int code = reader.ReadSmiles(fragment, text);
    std::string out = "{\"input\": " + JsonString(text);
    out += ", \"code\": " + std::to_string(code);
    out += ", \"error\": " + JsonString(reader.m_error);
    out += ", \"formula\": " + JsonString(HillFormula(fragment));
    out += ", \"aromatic_atoms\": " + std::to_string(CountAromaticAtoms(fragment));
    out += ", \"molblock\": " + JsonString(MolBlock(fragment));
    std::string canonical;
    std::string arrows;
    CSmilesWriter().WriteSmiles(fragment, canonical, arrows);
    out += ", \"canonical\": " + JsonString(canonical);
    std::string standard;
    CSmilesWriter(SmilesDialect::Standard).WriteSmiles(fragment, standard, arrows);
    out += ", \"standard\": " + JsonString(standard);
    return out + "}";
}

void CheckAll(std::istream& in)
{
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::cout << CheckLine(line) << '\n';
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: smiles_check_tool [file of SMILES lines]\n";
        return 2;
    }
    if (argc == 2) {
        std::ifstream file(argv[1]);
        if (!file) {
            std::cerr << "cannot open \"" << argv[1] << "\"\n";
            return 2;
        }
        CheckAll(file);
    } else {
        CheckAll(std::cin);
    }
    return 0;
}
