/*
 * Answers any export request with a failure message and 0, without reading the document or the
 * other arguments.
 */
#include "gui/shell/ExportRowsStandIn.h"

#include "gui/shell/MsgBox.h"

int ExportByExtension(CQuorDoc& /*document*/, const std::string& /*extension*/,
                      const std::string& /*stem*/, const std::string& /*path*/)
{
    CMsgBox box;
    box.ShowMessage(kMsgFailure, "Unable to export molecule.", __FILE__, __LINE__);
    return 0;
}
