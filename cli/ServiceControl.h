#pragma once

#include "cli/Invocation.h"

// pelrinctl service enable|disable|status NAME: the port's bridge as the systemd user
// service pelrin-bridge@NAME.service, through systemctl --user (an argv, never a shell).
int ServiceCommand(const Invocation& call);
