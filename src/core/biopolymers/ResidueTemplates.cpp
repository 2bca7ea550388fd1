/*
 * Reads residue templates from a line-based text and turns them into fragments with atoms, links
 * and a peptide or nucleotide residue. ReadResidueTemplates works in two passes: CTemplateLines
 * feeds words to ParseTemplate, which fills and checks plain CTemplateText records, and only when
 * the whole text has passed does BuildTemplate make fragments of them. Building can therefore rely
 * on the checked indices, counts and names without testing them again. LoadResidueTemplates runs
 * this on the built-in texts and then prepares the fragments with segment numbers and ring
 * perception.
 */
#include "core/biopolymers/ResidueTemplates.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "platform/Assert.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

constexpr const char* kAssertSource = "VUZovu/FragmentLibrary";
// The upper limits of the counts in a template head; they are checked before the vectors are
// sized, so a mistyped count gives a message and not a huge allocation.
constexpr int kMaxAtoms = 999;
constexpr int kMaxLinks = 9999;
constexpr int kRingSize = 9; // largest ring the templates are searched for
// A nucleotide template of this name gets atoms and links but no residue, and so needs no O3* or
// O5*.
constexpr const char* kLinkerName = "-";
constexpr int kPeptideBackboneAtoms = 4;

struct CTemplateAtom
{
    std::string name;
    int element = 0;
    int hybrid = 0;
    int freeValence = 0;
    double xyz[3] = {0.0, 0.0, 0.0};
};

struct CTemplateLink
{
    // Indices into CTemplateText::atoms, counted from 0 in the order of the atom lines.
    int first = 0;
    int second = 0;
    int type = 0;
};

struct CTemplateText
{
    std::string residueName;
    std::vector<CTemplateAtom> atoms;
    std::vector<CTemplateLink> links;
};

// Lines of the text without blanks and comments, with their line numbers.
// Lines and words are cut straight from the text: no stream per line.
class CTemplateLines
{
public:
    // Keeps a reference to the text, which must outlive this object; the source name is copied and
    // serves only the messages.
    CTemplateLines(const std::string& text, std::string source)
        : m_text(text), m_source(std::move(source))
    {}

    // The next line's tokens; false at the end of the text.
    bool Next(std::vector<std::string>& tokens)
    {
        while (m_position < m_text.size()) {
            size_t end = m_text.find('\n', m_position);
            if (end == std::string::npos)
                end = m_text.size();
            // Skipped blank and comment lines count too, so that Fail names the line as an editor
            // shows it.
            ++m_lineNumber;
            SplitWords(end, tokens);
            m_position = end + 1;
            // Only a "#" that starts the first word makes a comment. After data it is an ordinary
            // word, and the additional tokens make the line fail its count check.
            if (!tokens.empty() && tokens.front()[0] != '#')
                return true;
        }
        return false;
    }

    // Answers false in every case, so that a caller can set the error and leave in one return
    // statement.
    bool Fail(const std::string& what, std::string& error) const
    {
        error = m_source + ":" + std::to_string(m_lineNumber) + ": " + what;
        return false;
    }

private:
    // isspace is defined only for unsigned char values and EOF, hence the cast. It also takes a
    // carriage return as a blank, so lines ending in CR LF read the same.
    static bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

    // The words of the line from m_position up to `end`, split at blanks.
    void SplitWords(size_t end, std::vector<std::string>& tokens) const
    {
        tokens.clear();
        size_t i = m_position;
        while (i < end) {
            while (i < end && IsBlank(m_text[i]))
                ++i;
            const size_t start = i;
            while (i < end && !IsBlank(m_text[i]))
                ++i;
            if (i > start)
                tokens.emplace_back(m_text, start, i - start);
        }
    }

    const std::string& m_text;
    std::string m_source;
    size_t m_position = 0;
    int m_lineNumber = 0;
};

// Accepts a token only when it is a number as a whole and lies within low to high, both included:
// "12x" fails because strtol stops at the x. On failure `out` keeps its value.
bool ParseInt(const std::string& token, int low, int high, int& out)
{
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* pEnd = nullptr;
    const long value = std::strtol(token.c_str(), &pEnd, 10);
    if (errno != 0 || pEnd == token.c_str() || *pEnd != '\0' || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseCoordinate(const std::string& token, double& out)
{
    errno = 0;
    char* pEnd = nullptr;
    const double value = std::strtod(token.c_str(), &pEnd);
    // strtod also accepts words such as "inf" and "nan"; isfinite keeps them out of the
    // coordinates.
    if (errno != 0 || pEnd == token.c_str() || *pEnd != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Element number from the atom name: the first letter after leading digits.
int ElementOfName(const std::string& name)
{
    // Names with a leading lower-case x count as hydrogen whatever follows. Otherwise "1HB" gives
    // H, 1, and "CA" gives C, 6; 0 means no known element, which ParseAtom refuses.
    if (name[0] == 'x')
        return 1;
    const size_t first = name.find_first_not_of("0123456789");
    if (first == std::string::npos)
        return 0;
    switch (name[first]) {
    case 'H':
        return 1;
    case 'C':
        return 6;
    case 'N':
        return 7;
    case 'O':
        return 8;
    case 'P':
        return 15;
    case 'S':
        return 16;
    default:
        return 0;
    }
}

// Fills the atom from one line and, on failure, leaves the reason in `what`; ParseTemplate adds
// the source and line number to it through Fail.
bool ParseAtom(const std::vector<std::string>& tokens, CTemplateAtom& atom, std::string& what)
{
    if (tokens.size() != 6) {
        what = "an atom line needs name, hybrid, free valence, x, y and z";
        return false;
    }
    atom.name = tokens[0];
    atom.element = ElementOfName(atom.name);
    if (atom.element == 0) {
        what = "atom \"" + atom.name + "\" names no known element";
        return false;
    }
    if (!ParseInt(tokens[1], 1, 4, atom.hybrid) || !ParseInt(tokens[2], 0, 1, atom.freeValence)) {
        what = "atom \"" + atom.name + "\": hybrid 1-4 and free valence 0 or 1 expected";
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        if (!ParseCoordinate(tokens[3 + k], atom.xyz[k])) {
            what = "atom \"" + atom.name + "\": coordinate \"" + tokens[3 + k] +
                   "\" is not a finite number";
            return false;
        }
    }
    return true;
}

bool ParseLink(const std::vector<std::string>& tokens, int atomCount, CTemplateLink& link,
               std::string& what)
{
    // The size is tested first because the later terms index the tokens. In a template of one atom
    // both indices could only be 0, so such a template can have no links.
    if (tokens.size() != 3 || !ParseInt(tokens[0], 0, atomCount - 1, link.first) ||
        !ParseInt(tokens[1], 0, atomCount - 1, link.second) || link.first == link.second) {
        what = "a link needs two different atom indices below " + std::to_string(atomCount) +
               " and a type";
        return false;
    }
    if (!ParseInt(tokens[2], 1, 5, link.type)) {
        what = "link type \"" + tokens[2] + "\" is not 1 to 5";
        return false;
    }
    return true;
}

int FindAtom(const CTemplateText& entry, const std::string& name)
{
    for (size_t i = 0; i < entry.atoms.size(); ++i) {
        if (entry.atoms[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// What the residue needs of the atoms; empty when all is there.
std::string CheckResidueAtoms(const CTemplateText& entry, ResidueTemplateKind kind)
{
    std::set<std::string> names;
    for (const CTemplateAtom& atom : entry.atoms) {
        // Unique names make the answer of FindAtom unambiguous.
        if (!names.insert(atom.name).second)
            return "atom name \"" + atom.name + "\" is used twice";
    }
    if (kind == ResidueTemplateKind::Peptide) {
        // Only the number of atoms is tested. BuildTemplate takes N, CA, C and O by position, so
        // the text has to list them first and in that order.
        if (entry.atoms.size() < kPeptideBackboneAtoms)
            return "a peptide template needs its backbone atoms N, CA, C, O first";
    } else if (entry.residueName != kLinkerName) {
        if (FindAtom(entry, "O3*") < 0 || FindAtom(entry, "O5*") < 0)
            return "a nucleotide template needs the atoms \"O3*\" and \"O5*\"";
    }
    return {};
}

// Takes the head line the caller has already read and then consumes exactly as many lines as it
// announces: "template X 5 4" takes the next 5 as atoms and the 4 after them as links. A surplus
// line is then read as the next head and fails there.
bool ParseTemplate(CTemplateLines& lines, const std::vector<std::string>& head,
                   ResidueTemplateKind kind, CTemplateText& entry, std::string& error)
{
    int atomCount = 0;
    int linkCount = 0;
    if (head.size() != 4 || head[0] != "template" || !ParseInt(head[2], 1, kMaxAtoms, atomCount) ||
        !ParseInt(head[3], 0, kMaxLinks, linkCount))
        return lines.Fail("\"template <residue name> <atoms> <links>\" expected", error);
    entry.residueName = head[1];
    std::vector<std::string> tokens;
    std::string what;
    entry.atoms.resize(atomCount);
    for (CTemplateAtom& atom : entry.atoms) {
        if (!lines.Next(tokens))
            return lines.Fail("the text ends inside template " + entry.residueName, error);
        if (!ParseAtom(tokens, atom, what))
            return lines.Fail(what, error);
    }
    entry.links.resize(linkCount);
    for (CTemplateLink& link : entry.links) {
        if (!lines.Next(tokens))
            return lines.Fail("the text ends inside template " + entry.residueName, error);
        if (!ParseLink(tokens, atomCount, link, what))
            return lines.Fail(what, error);
    }
    // Runs after all lines are read, so a message from it carries the number of the template's
    // last line.
    what = CheckResidueAtoms(entry, kind);
    return what.empty() || lines.Fail(what, error);
}

void JoinMembers(CFragment& fragment, CResidue* pResidue)
{
    for (const auto& pAtom : fragment.m_atoms) {
        // Atoms with a free valence stay out of the residue.
        if (pAtom->m_freeValence == 0)
            pAtom->AddChild(pResidue);
    }
}

std::unique_ptr<CFragment> BuildTemplate(const CTemplateText& entry, ResidueTemplateKind kind)
{
    auto pFragment = std::make_unique<CFragment>();
    for (const CTemplateAtom& atom : entry.atoms)
        pFragment->AddNamedAtom(atom.name, atom.element, atom.hybrid, atom.freeValence,
                                atom.xyz[0], atom.xyz[1], atom.xyz[2]);
    // Links name their atoms by index, so all atoms must be in the fragment before the first link
    // is added.
    for (const CTemplateLink& link : entry.links)
        pFragment->AddLinkByIndex(link.first, link.second, link.type);
    if (kind == ResidueTemplateKind::Peptide) {
        CPeptide* pPeptide = pFragment->AddPeptide(entry.residueName);
        // The residue gets plain pointers to atoms that the fragment keeps owning.
        pPeptide->m_nitrogen = pFragment->m_atoms[0].get();
        pPeptide->m_alphaCarbon = pFragment->m_atoms[1].get();
        pPeptide->m_carbonylCarbon = pFragment->m_atoms[2].get();
        pPeptide->m_carbonylOxygen = pFragment->m_atoms[3].get();
        JoinMembers(*pFragment, pPeptide);
    } else if (entry.residueName != kLinkerName) {
        CNucleotide* pNucleotide = pFragment->AddNucleotide(entry.residueName);
        // FindAtom cannot answer -1 here, because CheckResidueAtoms has refused nucleotide
        // templates without these atoms.
        pNucleotide->m_threePrimeOxygen = pFragment->m_atoms[FindAtom(entry, "O3*")].get();
        pNucleotide->m_fivePrimeOxygen = pFragment->m_atoms[FindAtom(entry, "O5*")].get();
        JoinMembers(*pFragment, pNucleotide);
    }
    return pFragment;
}

} // namespace

// Appends the templates of the text in their order. On false, `error` holds source, line and
// reason, and `templates` is unchanged, since no fragment is built before the last line has been
// parsed. A text with no templates succeeds and adds nothing.
bool ReadResidueTemplates(const std::string& text, const std::string& source,
                          ResidueTemplateKind kind,
                          std::vector<std::unique_ptr<CFragment>>& templates, std::string& error)
{
    CTemplateLines lines(text, source);
    std::vector<CTemplateText> entries;
    std::vector<std::string> head;
    while (lines.Next(head)) {
        entries.emplace_back();
        if (!ParseTemplate(lines, head, kind, entries.back(), error))
            return false;
    }
    for (const CTemplateText& entry : entries)
        templates.push_back(BuildTemplate(entry, kind));
    return true;
}

void LoadResidueTemplates(ResidueTemplateKind kind,
                          std::vector<std::unique_ptr<CFragment>>& templates)
{
    // An empty fragment goes in ahead of the templates, so in a vector that was empty the first
    // template has index 1.
    templates.push_back(std::make_unique<CFragment>());
    const bool peptides = kind == ResidueTemplateKind::Peptide;
    std::string error;
    if (!ReadResidueTemplates(peptides ? PeptideTemplateText() : NucleotideTemplateText(),
                              peptides ? "peptides.tpl" : "nucleotides.tpl", kind, templates,
                              error))
        FailAssertion(kAssertSource, __LINE__, error.c_str());
    // Covers everything in the vector, including the empty fragment and any entries the caller
    // passed in.
    for (const auto& pTemplate : templates) {
        pTemplate->RenumberSegments();
        pTemplate->PerceiveCycles(kRingSize, true);
    }
}
