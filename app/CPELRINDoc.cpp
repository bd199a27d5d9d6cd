/*
 * Answers for an empty document: creation succeeds, and every command is declined for later
 * targets.
 */
#include "app/CPELRINDoc.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

bool CPELRINDoc::OnNewDocument()
{
    return true;
}

QString CPELRINDoc::GetTitle() const
{
    return res::LoadText(res::IDS_UNTITLED);
}

bool CPELRINDoc::OnCmdMsg(int)
{
    return false;
}
