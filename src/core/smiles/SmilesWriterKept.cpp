#include "core/smiles/SmilesWriter.h"

#include "core/model/Fragment.h"

namespace {

// Larger structures are written by a writer of their own: the time of such a
// write dwarfs its allocations, and the kept storage would stay that large.
constexpr size_t kKeptWriterAtoms = 1000;

struct CKeptWriter
{
    explicit CKeptWriter(SmilesDialect dialect) : writer(dialect) {}
    CSmilesWriter writer;
    bool inUse = false;
};

} // namespace

void WriteCanonicalSmiles(CFragment& fragment, SmilesDialect dialect, std::string& smiles,
                          std::string& arrows)
{
    static thread_local CKeptWriter program(SmilesDialect::Program);
    static thread_local CKeptWriter standard(SmilesDialect::Standard);
    CKeptWriter& kept = dialect == SmilesDialect::Standard ? standard : program;
    if (kept.inUse || fragment.m_atoms.size() > kKeptWriterAtoms) {
        CSmilesWriter(dialect).WriteSmiles(fragment, smiles, arrows);
        return;
    }
    // A write that ends in an exception leaves the kept writer marked in
    // use: every later write of this thread takes a new writer.
    kept.inUse = true;
    kept.writer.WriteSmiles(fragment, smiles, arrows);
    kept.inUse = false;
}
