/*
 * Opens a file, lets DetectFileType choose among the molecule's PDB, molfile and XYZ readers, and
 * reduces their differing results to 1 or 0. Failures to open, to recognise the type or to find an
 * atom add a message.
 */
#include "core/formats/ImportFileStandIn.h"

#include "core/formats/ImportFile.h"
#include "core/model/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

int ImportFile(CMolecule& molecule, const std::string& path, std::string& title,
               CMsgStack& messages)
{
    title.clear();
    CStream stream;
    if (!stream.OpenFile(path, "r")) {
        messages.Add(kMsgFailure, "Unable to open " + path, __FILE__, __LINE__);
        return 0;
    }
    bool read = false;
    int kind = 0;
    // The detection leaves the stream at its start, which is where the chosen reader has to begin.
    switch (DetectFileType(stream)) {
    case kFileTypePdb:
        read = molecule.ReadPDB(stream, 0, messages) == 1;
        break;
    case kFileTypeMolfile:
        read = molecule.ReadMolfile(stream, kind, messages);
        break;
    default:
        // XYZ has no signature of its own: try it last.
        read = molecule.ReadXYZ(stream, messages);
        if (!read)
            messages.Add(kMsgFailure, "Unknown file type", __FILE__, __LINE__);
        break;
    }
    if (read && molecule.NumberOfAtoms() == 0) {
        // A reader that found no atom did not read a molecule.
        messages.Add(kMsgFailure, "Unknown file type", __FILE__, __LINE__);
        read = false;
    }
    return read ? 1 : 0;
}
