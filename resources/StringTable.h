#pragma once

// The string table: status-bar prompts (the text before "\n" is the prompt, the text
// after it the tooltip), the application name and the framework's strings. The table holds
// the source (Chinese) texts in UTF-8; the window shows them through the translation.
#include <QString>

namespace res {

// The source string, or nullptr when the table has no string of that id.
[[nodiscard]] const char* LoadString(int id);
// The string in the interface's language, or a null string when the table has none.
[[nodiscard]] QString LoadText(int id);

} // namespace res
