#include "app/CPELRINDoc.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

bool CPELRINDoc::OnNewDocument()
{
    return true;
}

QString CPELRINDoc::GetTitle() const
{
    return QString::fromUtf8(res::LoadString(res::IDS_UNTITLED));
}

bool CPELRINDoc::OnCmdMsg(int)
{
    return false;
}
