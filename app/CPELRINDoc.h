#pragma once

#include "app/CommandTarget.h"

#include <QString>

// The document: the framework's untitled document. It holds no data, so it is never
// modified and closing the window never asks to save.
class CPELRINDoc : public CommandTarget
{
public:
    CPELRINDoc() = default;

    bool OnNewDocument();
    [[nodiscard]] QString GetTitle() const;
    bool OnCmdMsg(int id) override;
};
