#pragma once

#include <memory>
#include <string>
#include <vector>

class CFragment;

// The builder's residue templates, kept as text in data/templates and
// compiled into the program.  Each template of a text is "template <residue
// name> <atom count> <link count>", one line per atom "<name> <hybrid> <free
// valence> <x> <y> <z>" and one line per link "<first> <second> <type>";
// blank lines and lines starting with '#' are skipped.  The element is the
// first letter of the atom name after any leading digits ("x..." a hydrogen).

enum class ResidueTemplateKind
{
    Peptide,   // every template has a CPeptide on atoms 0-3 (N, CA, C, O)
    Nucleotide // a CNucleotide on "O3*" and "O5*"; residue name "-" is a linker
};

// Parses `text` and appends its templates to `templates`: atoms, links and
// the residue, whose members are the atoms without the free-valence flag.
// Every count and index is checked before anything is built; on the first
// fault `error` reads "<source>:<line>: <what>" and `templates` is unchanged.
[[nodiscard]] bool ReadResidueTemplates(const std::string& text, const std::string& source,
                                        ResidueTemplateKind kind,
                                        std::vector<std::unique_ptr<CFragment>>& templates,
                                        std::string& error);

// The embedded texts of data/templates/peptides.tpl and nucleotides.tpl.
const char* PeptideTemplateText();
const char* NucleotideTemplateText();

// Fills an empty list: entry 0 an empty fragment, then the embedded
// templates, each numbered into segments and given its rings.  A damaged
// embedded text is an internal error.
void LoadResidueTemplates(ResidueTemplateKind kind,
                          std::vector<std::unique_ptr<CFragment>>& templates);
