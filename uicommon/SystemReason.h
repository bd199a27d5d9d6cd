#pragma once

#include <QString>

// A reason the system or one of our programs gave for a failure, in the interface's
// language: the errno texts of connecting, listening and opening ports and files (as
// strerror words them in the C locale, the only words our programs and the bridges
// report), the bridges' own fixed reasons, and "what: reason" with such a reason at its
// end (the bridge's "cannot open <path>" and "cannot listen on port <n>" in the interface's
// language as well; any other what, a path or a call's name, is data and stays). Any other
// text is shown as it came.
[[nodiscard]] QString SystemReason(const QString& reason);
