#include "gui/shell/MainWindowSeams.h"

bool AppendDocumentMolecules(CQuorDoc& /*document*/, const std::string& /*path*/)
{
    // TODO: the document's own append comes with import; until then nothing
    // is appended.
    return false;
}
