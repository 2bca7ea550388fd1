#include "gui/builderpanel/SuperBuild.h"

#include "core/builder/FragmentLibrary.h"

CSuperBuild::CSuperBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    CFragmentLibrary::Instance().LoadSubstituentLibrary();
}

CFragment* CSuperBuild::CurrentFragment() const
{
    return nullptr;
}

void CSuperBuild::SuperTriggered(QAction*)
{
    emit fragmentChanged();
    emit clicked();
}

void CSuperBuild::cycleAttachment(const std::string& label)
{
    if (CFragment* pFragment = CurrentFragment(); pFragment == nullptr)
        return;
    emit attachmentCycled(label);
}
