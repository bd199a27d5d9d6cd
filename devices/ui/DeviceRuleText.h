#pragma once

#include "devices/DeviceRules.h"

#include <QString>
#include <span>

// The device core's refusals in the window's language, one line each.
namespace ruletext {

// "本地端口 70000：端口号应为 1 到 65535" for each refusal, joined by line ends.
[[nodiscard]] QString Refusals(std::span<const devrules::Refusal> refusals);

// Why a device name was refused.
[[nodiscard]] QString NameRefusal(devrules::TextRule rule);

} // namespace ruletext
