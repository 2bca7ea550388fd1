// The host editor: what each text in the host field makes of the protocol,
// the OK button and the returned host text.
#include "gui/preferences/NewEditHostDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

bool OkEnabled(const CNewEditHostDialog& dialog)
{
    // Asks the button itself, so the tests see what the user would see.
    return dialog.ButtonBox()->button(QDialogButtonBox::Ok)->isEnabled();
}

TEST(CNewEditHostDialog, EachTypedTextGivesItsProtocolAndOk)
{
    struct Case
    {
        const char* typed;
        const char* protocol; // shown and returned
        bool ok;
        const char* field; // the edit field afterwards
        const char* hostText;
    };
    // The local host is recognized in any letter case and with blanks around it, yet the text is
    // returned as typed: " localhost " keeps its blanks. Blank text and the "<enter new host>"
    // item, also with other case or blanks, empty the field, clear the protocol and switch OK off.
    const Case cases[] = {
        {" localhost ", "<local>", true, " localhost ", " localhost "},
        {"LocalHost", "<local>", true, "LocalHost", "LocalHost"},
        {"qvnode", "ssh/scp", true, "qvnode", "qvnode"},
        {"<enter new host>", "", false, "", ""},
        {" <ENTER New HOST> ", "", false, "", ""},
        {"   ", "", false, "", ""},
        {"", "", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new dialog for each case, starting from "far", which no case types. Thus every text is
        // a real change, the empty one included.
        CNewEditHostDialog dialog(nullptr, "far");
        dialog.HostCombo()->setEditText(c.typed);
        EXPECT_EQ(dialog.ProtocolLabel()->text().toStdString(), c.protocol);
        EXPECT_EQ(dialog.Protocol(), c.protocol);
        EXPECT_EQ(OkEnabled(dialog), c.ok);
        EXPECT_EQ(dialog.HostCombo()->currentText().toStdString(), c.field);
        EXPECT_EQ(dialog.HostText(), c.hostText);
    }
}

TEST(CNewEditHostDialog, TheInitialTextIsClassifiedAtOnce)
{
    struct Case
    {
        const char* initial;
        const char* protocol;
        bool ok;
    };
    const Case cases[] = {
        {"localhost", "<local>", true}, {"far", "ssh/scp", true}, {"", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        // No edit follows: protocol and OK must be right from the constructor on.
        CNewEditHostDialog dialog(nullptr, c.initial);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Hosts");
        EXPECT_EQ(dialog.HostText(), c.initial);
        EXPECT_EQ(dialog.Protocol(), c.protocol);
        EXPECT_EQ(dialog.ProtocolLabel()->text().toStdString(), c.protocol);
        EXPECT_EQ(OkEnabled(dialog), c.ok);
    }
}

TEST(CNewEditHostDialog, ChoosingTheEnterNewHostItemEmptiesTheField)
{
    CNewEditHostDialog dialog(nullptr, "far");
    // Item 1 is the "<enter new host>" entry. Picking it has the same effect as typing its text:
    // the field is emptied for the new name.
    dialog.HostCombo()->setCurrentIndex(1);
    EXPECT_EQ(dialog.HostCombo()->currentText(), QString());
    EXPECT_FALSE(OkEnabled(dialog));
    // Item 0 is the local host; choosing it brings protocol and OK back after the emptied field.
    dialog.HostCombo()->setCurrentIndex(0);
    EXPECT_EQ(dialog.Protocol(), "<local>");
    EXPECT_TRUE(OkEnabled(dialog));
}

} // namespace
