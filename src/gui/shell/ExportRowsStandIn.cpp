#include "gui/shell/ExportRowsStandIn.h"

#include "gui/shell/MsgBox.h"
#include "gui/shell/QuorDocImageExport.h"

int ExportByExtension(CQuorDoc& document, const std::string& extension, const std::string& stem,
                      const std::string& /*path*/)
{
    if (IsScreenImageExtension(extension))
        return ExportScreenImage(document, stem, extension);
    CMsgBox box;
    box.ShowMessage(kMsgFailure, "Unable to export molecule.", __FILE__, __LINE__);
    return 0;
}
