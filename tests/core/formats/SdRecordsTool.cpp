// Reads an SD file record by record as the document's SD import does (the
// record reader, then the molecule's MDL import of each record) and prints
// one JSON object per record: its number, whether it was read, and for a
// record read its title, its atoms' elements in file order and its data
// items.  The last line holds the reader's report.  The cross-check script
// judges the result with an established toolkit.
#include "core/formats/TextRecordReader.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/CellText.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string MoleculeJson(int number, CMolecule& molecule)
{
    std::string out = "{\"record\": " + std::to_string(number) +
                      ", \"read\": true, \"title\": " + JsonString(molecule.m_geometry.m_name) +
                      ", \"elements\": [";
    for (std::size_t i = 0; i < molecule.m_geometry.m_atoms.size(); ++i)
        out += (i == 0 ? "" : ", ") + std::to_string(molecule.m_geometry.m_atoms[i]->m_element);
    out += "], \"items\": {";
    for (int i = 0; i < molecule.m_rules.Count(); ++i) {
        const std::string rule = molecule.m_rules.GetRule(i);
        const auto value = RuleValue(rule);
        out += (i == 0 ? "" : ", ") + JsonString(molecule.m_rules.GetKey(i)) + ": " +
               JsonString(value ? *value : rule);
    }
    return out + "}}";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: sd_records_tool FILE.sdf\n";
        return 2;
    }
    CStream stream;
    if (!stream.OpenFile(argv[1], "r")) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 2;
    }
    CTextRecordReader records(stream, CTextRecordReader::Kind::Sd);
    for (;;) {
        CMolecule molecule("M", "M");
        const CTextRecordReader::Outcome outcome =
            records.ReadNext([&molecule](CStream& record, CMsgStack& problems) {
                int dimension = 3;
                return molecule.ReadMolfile(record, dimension, problems);
            });
        if (outcome == CTextRecordReader::Outcome::End)
            break;
        if (outcome == CTextRecordReader::Outcome::Read)
            std::cout << MoleculeJson(records.Number(), molecule) << "\n";
        else
            std::cout << "{\"record\": " << records.Number() << ", \"read\": false}\n";
    }
    std::cout << "{\"report\": " << JsonString(records.Report()) << "}\n";
    return 0;
}
