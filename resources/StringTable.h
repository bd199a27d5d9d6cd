#pragma once

// The string table: status-bar prompts (the text before "\n" is the prompt, the text
// after it the tooltip), the application name and the framework's strings. UTF-8.
namespace res {

// The string, or nullptr when the table has no string of that id.
[[nodiscard]] const char* LoadString(int id);

} // namespace res
