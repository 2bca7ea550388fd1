#pragma once

// The program's style for dialog button boxes: Fusion, with the order of the
// dialog buttons taken from the dialog-buttons preference.
class QDialogButtonBox;

void ApplyButtonBoxStyle(QDialogButtonBox& buttons);
